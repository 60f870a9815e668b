/*
 * Reads the description of one shaper parameter or return through its handle and can set its
 * value. Every body hands the handle and a small lambda to a helper that finds the
 * CShaperParameter and runs the lambda on it. Texts leave as char*, flags as bool, and nothing is
 * kept between calls.
 */
#include "Utilities/ShaperParameter.h"
#include "Utilities/Handle.h"

using namespace Kv;
using namespace Kv::FlatInterface;

namespace ShaperParameterBodies
{
namespace
{

char* strName(const char* szExport, void* hParameter)
{
    // Name, text and type are plain fields of the object, whereas value, default and attribute are
    // asked of it by a call.
    return szCallTextOn<CShaperParameter>(szExport, hParameter,
                                          [](CShaperParameter& o) { return o.strName; });
}

char* strText(const char* szExport, void* hParameter)
{
    return szCallTextOn<CShaperParameter>(szExport, hParameter,
                                          [](CShaperParameter& o) { return o.strText; });
}

char* strType(const char* szExport, void* hParameter)
{
    return szCallTextOn<CShaperParameter>(szExport, hParameter,
                                          [](CShaperParameter& o) { return o.strType; });
}

char* strValue(const char* szExport, void* hParameter)
{
    return szCallTextOn<CShaperParameter>(szExport, hParameter,
                                          [](CShaperParameter& o) { return o.strValue(); });
}

void SetValue(const char* szExport, void* hParameter, const char* szValue)
{
    // The value comes in as text whatever the parameter's type, and no outcome is passed back. An
    // app that needs to know what was kept can read it again through strValue.
    CallOn<CShaperParameter>(szExport, hParameter,
                             [&](CShaperParameter& o) { o.SetValue(strFromApi(szValue)); });
}

char* strDefault(const char* szExport, void* hParameter)
{
    return szCallTextOn<CShaperParameter>(szExport, hParameter,
                                          [](CShaperParameter& o) { return o.strDefault(); });
}

bool bIsOptional(const char* szExport, void* hParameter)
{
    // False also stands for a handle that gave no parameter, so it does not prove that the
    // parameter is required.
    return tCallOn<CShaperParameter>(szExport, hParameter, false,
                                     [](CShaperParameter& o) { return o.bIsOptional(); });
}

bool bIsOperand(const char* szExport, void* hParameter)
{
    return tCallOn<CShaperParameter>(szExport, hParameter, false,
                                     [](CShaperParameter& o) { return o.bIsOperand(); });
}

char* strAttribute(const char* szExport, void* hParameter)
{
    return szCallTextOn<CShaperParameter>(szExport, hParameter,
                                          [](CShaperParameter& o) { return o.strAttribute(); });
}

} // namespace
} // namespace ShaperParameterBodies

#define KV_FLAT_LIST "Utilities/ShaperParameterExports.inc"
#define KV_FLAT_BODIES ShaperParameterBodies
#include "Utilities/FlatDefine.inc"
