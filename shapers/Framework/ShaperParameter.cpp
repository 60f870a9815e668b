/*
 * Supplies the base behaviour of a shaper parameter: a required value without a panel, whose text
 * lives in a variable of the current run report. Several defaults are built on other virtual
 * methods, so overriding one, such as strDefault or strValue, also changes those that call it.
 */
#include "Framework/ShaperParameter.h"

#include "Runtime/Environment.h"
#include "Runtime/RunReport.h"

namespace Kv
{

std::atomic<uint32_t> CShaperParameter::nParameterCounter{0};

CShaperParameter::CShaperParameter(const QString& strName, const QString& strText, const QString& strType)
    : strName(strName), strId(strName + QString::number(nParameterCounter.fetch_add(1))), strText(strText),
      strType(strType)
{
}

CShaperParameter::~CShaperParameter() = default;

QString CShaperParameter::strPanelXML()
{
    return {};
}

int CShaperParameter::nPanelHeight()
{
    return 56;
}

void CShaperParameter::OnPanelButton() {}

QString CShaperParameter::strValue()
{
    return strGlobalText(strVariableName());
}

void CShaperParameter::SetValue(const QString& strValue)
{
    SetGlobalText(strVariableName(), strValue);
}

bool CShaperParameter::bIsOperand()
{
    return false;
}

QString CShaperParameter::strDisplayVariable()
{
    return strVariableName();
}

QString CShaperParameter::strDisplayValue()
{
    return strValue();
}

QString CShaperParameter::strDefault()
{
    return {};
}

QString CShaperParameter::strCSharpDefault()
{
    return strDefault();
}

QString CShaperParameter::strAttribute()
{
    return {};
}

bool CShaperParameter::bIsOptional()
{
    // A subclass becomes optional just by returning a default; one whose default is the empty text
    // still counts as required.
    return !strDefault().isEmpty();
}

void CShaperParameter::BindTypeTo(std::shared_ptr<CShaperParameter> poSource)
{
    // The binding shares ownership, so the source lives at least as long as it is bound here.
    poTypeSource = std::move(poSource);
}

QString CShaperParameter::strVariableName() const
{
    return QLatin1String("Project.") + strId;
}

QString CShaperParameter::strGlobalText(const QString& strVariable)
{
    return YRunReport::oCurrent().oVariables().strGetVariable(strVariable, QString());
}

void CShaperParameter::SetGlobalText(const QString& strVariable, const QString& strValue)
{
    YRunReport::oCurrent().oVariables().poVariable(strVariable, true)->SetValue(strValue);
}

void CShaperParameter::SetGlobalNumber(const QString& strVariable, double dValue)
{
    YRunReport::oCurrent().oVariables().poVariable(strVariable, true)->SetValue(dValue);
}

} // namespace Kv
