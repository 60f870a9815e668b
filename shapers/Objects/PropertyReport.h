#pragma once

// The shapers that measure one item of an operand: CalculateProperties hands the item's
// figures to the build report as "Kind.Key:=value" lines and has the report written to a JSON
// file; AdjustPrintVolume sets the print volume of the project's printer to the item's extent
// times a factor. Run once per item of a list, both measure the item of the call's "__index".

#include "Framework/TypedParameters.h"

#include <cfloat>

namespace Kv
{

class CCalculateProperties : public TTypedShaper<CCalculateProperties, IOutputShaper>
{
public:
    void ApplyTypeRestrictions(TShaperParameterList& apoParameters,
                               TShaperParameterList& apoReturns) override;
    QString strDescription() override;

protected:
    // Unknown operands and kinds without figures give a warning in the report; a report that
    // cannot be written fails the call (the former file stays).
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    // The message names the shaper "Return", as scripts have always matched it.
    TParam<QString> m_strOperand{
        this,
        SOperandName{QStringLiteral("opInput"),
                     QStringLiteral("Return: Missing or invalid value for parameter 'opInput'.")},
        SDocLine{YTr("the operand to calculate the properties for.")}};
    TParam<QString> m_strPath{
        this,
        SFile{QStringLiteral("strFileName"), QStringLiteral("Output path"), QString(), QString(), QString()},
        SDocLine{YTr("name of the file that will be written.")}};
    TParam<bool> m_bVerbose{
        this, SToggle{QStringLiteral("bVerbose"), QStringLiteral("Verbose"), true},
        SDocLine{YTr("if set to false the Json file will only contain information about the operand.")}};
};

class CAdjustPrintVolume : public TTypedShaper<CAdjustPrintVolume, IOutputShaper>
{
public:
    void ApplyTypeRestrictions(TShaperParameterList& apoParameters,
                               TShaperParameterList& apoReturns) override;
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<QString> m_strOperand{
        this, SOperandName{QStringLiteral("op"),
                           QStringLiteral("Return: Missing or invalid value for parameter 'op'.")}};
    TParam<float> m_fScaleFactor{this,
                                 SFloatEdit{QStringLiteral("fScaleFactor"), QStringLiteral("Scale factor"),
                                            0.0f, 1, QString(), 0.000001f, FLT_MAX}};
};

} // namespace Kv
