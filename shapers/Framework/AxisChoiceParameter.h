#pragma once

// An axis chosen on the axis panel ("X", "Y", "Z") or the signed-axis panel ("X+" ... "Z-"),
// kept as the call writes it and read as a signed axis only when the body asks:
//
//     TParam<CAxisChoice> m_oAxis{this, SAxisChoice{"strAxis", YTr("Axis"), "Z", false}};
//     ...
//     EYSignedAxis eAxis;
//     if (!oCall[m_oAxis].bAxis(QStringLiteral("Shell Boundary"), &eAxis))
//         return false;
//
// So a shaper that needs no axis on some course (an empty input, a zero thickness) reports
// nothing about it, and the name its messages start with is the body's to give.

#include "Framework/TypedParameters.h"
#include "Math/Axis.h"

namespace Kv
{

struct SAxisChoice
{
    QString strName;
    QString strText;
    QString strDefault;
    // The signed-axis panel ("X+" ... "Z-") rather than the axis panel.
    bool bSigned = false;
};

// What a TParam<CAxisChoice> binds: the parameter's name and the first value's text.
class CAxisChoice
{
public:
    CAxisChoice() = default;
    CAxisChoice(QString strName, QString strText)
        : m_strName(std::move(strName)), m_strText(std::move(strText))
    {
    }
    // The choice of parameter strName as the call writes it (empty when the call has none).
    static CAxisChoice oFrom(const YEnvironment& oArguments, const QString& strName);

    // The signed axis the text names (any case, a missing sign is +). False after the message
    // "<strShaper>: missing or invalid value for parameter '<name>'." when the text is missing
    // or empty, or "<strShaper>: Invalid value for parameter '<name>'." when it names no axis.
    bool bAxis(const QString& strShaper, EYSignedAxis* peAxis) const;

private:
    QString m_strName;
    QString m_strText;
};

template <> class TParam<CAxisChoice> : public TParamOf<CAxisChoice>
{
public:
    TParam(CParameterList* poOwner, SAxisChoice oDescription, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    // Never fails: the text is checked when the body asks for the axis.
    bool bRead(CCall& oCall) const override;

private:
    SAxisChoice m_o;
};

} // namespace Kv
