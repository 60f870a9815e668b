#pragma once

// Parameters of plain values, each with its panel: a toggle, integer and float edit boxes
// and sliders, and a text edit box. Their values use the base's one variable.

#include "Framework/ShaperParameter.h"

#include <utility>

namespace Kv
{

// Type "bool".
class CBooleanToggleParameter : public CShaperParameter
{
public:
    CBooleanToggleParameter(const QString& strName, const QString& strText, bool bDefault);
    virtual ~CBooleanToggleParameter();

    QString strPanelXML() override;
    int nPanelHeight() override;
    QString strDefault() override;

    const QString strInitialState; // "true" or "false": how the panel's toggle starts
    const QString strDefaultState;
};

// Type "int".
class CIntEditBoxParameter : public CShaperParameter
{
public:
    CIntEditBoxParameter(const QString& strName, const QString& strText, int nDefault,
                         const QString& strPostfix);
    virtual ~CIntEditBoxParameter();

    QString strPanelXML() override;
    int nPanelHeight() override;
    QString strDefault() override;

    const int nDefault;
    const QString strPostfix; // shown after the number, such as a unit
};

// Type "int".
class CIntSliderParameter : public CShaperParameter
{
public:
    CIntSliderParameter(const QString& strName, const QString& strText, int nDefault, int nMin, int nMax,
                        const QString& strUnit);
    virtual ~CIntSliderParameter();

    QString strPanelXML() override;
    int nPanelHeight() override;
    QString strDefault() override;

    const int nDefault;
    const int nMin;
    const int nMax;
    const QString strUnit;
};

// Bounds of a float edit box as shapers write them: the flags go only into the C# bounds
// attribute, whose reader gives them their meaning.
struct SFloatBounds
{
    bool bMaxFlag = false;
    bool bMinFlag = false;
    float fMax = 0.0f;
    float fMin = 0.0f;
};

// Type "float".
class CFloatEditBoxParameter : public CShaperParameter
{
public:
    // Without bounds.
    CFloatEditBoxParameter(const QString& strName, const QString& strText, float fDefault, int nPrecision,
                           const QString& strPostfix);
    // pairRange holds the upper bound first, the lower second; both flags clear.
    CFloatEditBoxParameter(const QString& strName, const QString& strText, std::pair<float, float> pairRange,
                           float fDefault, int nPrecision, const QString& strPostfix);
    CFloatEditBoxParameter(const QString& strName, const QString& strText, const SFloatBounds& oBounds,
                           float fDefault, int nPrecision, const QString& strPostfix);
    virtual ~CFloatEditBoxParameter();

    QString strPanelXML() override;
    int nPanelHeight() override;
    QString strDefault() override;
    // The C# bounds attribute; empty without bounds.
    QString strAttribute() override;

    const float fDefault;
    const int nPrecision; // decimals the edit box shows
    const QString strPostfix;
    const bool bHasBounds;
    const float fMin; // -FLT_MAX without bounds
    const float fMax; // FLT_MAX without bounds
    const bool bMinFlag;
    const bool bMaxFlag;
};

// Type "float".
class CFloatSliderParameter : public CShaperParameter
{
public:
    CFloatSliderParameter(const QString& strName, const QString& strText, float fDefault, float fMin,
                          float fMax, int nPrecision, const QString& strUnit);
    virtual ~CFloatSliderParameter();

    QString strPanelXML() override;
    int nPanelHeight() override;
    QString strDefault() override;

    // The slider bound to "Project." + strVariablePart (panels of other parameters bind
    // their own variables).
    QString strSliderXML(const QString& strVariablePart) const;

    const float fDefault;
    const float fMin;
    const float fMax;
    const int nPrecision; // decimals the slider shows
    const QString strUnit;
};

// Type "string".
class CStringEditBoxParameter : public CShaperParameter
{
public:
    // Optional when bOptional is set or the default is not empty.
    CStringEditBoxParameter(const QString& strName, const QString& strText, const QString& strDefaultText,
                            const QString& strPostfix, bool bOptional);
    virtual ~CStringEditBoxParameter();

    QString strPanelXML() override;
    int nPanelHeight() override;
    QString strDefault() override;
    bool bIsOptional() override;

    const QString strDefaultText;
    const QString strPostfix;
    const bool bOptional;
};

} // namespace Kv
