#include "Utilities/ShaperParameter.h"
#include "Utilities/Handle.h"

using namespace Kv;
using namespace Kv::FlatInterface;

char* ShaperParameter_strName(void* hParameter)
{
    return szCallTextOn<CShaperParameter>("ShaperParameter_strName", hParameter,
                                          [](CShaperParameter& o) { return o.strName; });
}

char* ShaperParameter_strText(void* hParameter)
{
    return szCallTextOn<CShaperParameter>("ShaperParameter_strText", hParameter,
                                          [](CShaperParameter& o) { return o.strText; });
}

char* ShaperParameter_strType(void* hParameter)
{
    return szCallTextOn<CShaperParameter>("ShaperParameter_strType", hParameter,
                                          [](CShaperParameter& o) { return o.strType; });
}

char* ShaperParameter_strValue(void* hParameter)
{
    return szCallTextOn<CShaperParameter>("ShaperParameter_strValue", hParameter,
                                          [](CShaperParameter& o) { return o.strValue(); });
}

void ShaperParameter_SetValue(void* hParameter, const char* szValue)
{
    CallOn<CShaperParameter>("ShaperParameter_SetValue", hParameter,
                             [&](CShaperParameter& o) { o.SetValue(strFromApi(szValue)); });
}

char* ShaperParameter_strDefault(void* hParameter)
{
    return szCallTextOn<CShaperParameter>("ShaperParameter_strDefault", hParameter,
                                          [](CShaperParameter& o) { return o.strDefault(); });
}

bool ShaperParameter_bIsOptional(void* hParameter)
{
    return tCallOn<CShaperParameter>("ShaperParameter_bIsOptional", hParameter, false,
                                     [](CShaperParameter& o) { return o.bIsOptional(); });
}

bool ShaperParameter_bIsOperand(void* hParameter)
{
    return tCallOn<CShaperParameter>("ShaperParameter_bIsOperand", hParameter, false,
                                     [](CShaperParameter& o) { return o.bIsOperand(); });
}

char* ShaperParameter_strAttribute(void* hParameter)
{
    return szCallTextOn<CShaperParameter>("ShaperParameter_strAttribute", hParameter,
                                          [](CShaperParameter& o) { return o.strAttribute(); });
}
