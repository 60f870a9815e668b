#pragma once

// Parameters that offer a fixed list of options. Each option has a value (what scripts and
// the stored variable use) and a display item (what the combo box shows). The combo box
// takes its lists from its creator; nine subclasses fix the lists of choices several
// shapers share; the boolean operation also takes the C# enumerator names as values.

#include "Framework/ShaperParameter.h"

#include <QStringList>

namespace Kv
{

// Type "string".
class CComboBoxParameter : public CShaperParameter
{
public:
    // An empty default becomes the first display item. A non-empty strBrowseLabel adds a
    // browse button whose click runs a script call with strBrowseArgument; a non-empty
    // strEnumType declares the parameter to C# as a string enumeration of that type.
    CComboBoxParameter(const QString& strName, const QString& strText, const QStringList& astrItems,
                       const QStringList& astrValues, const QString& strDefault,
                       const QString& strBrowseLabel, const QString& strBrowseArgument,
                       const QString& strEnumType);
    virtual ~CComboBoxParameter();

    QString strPanelXML() override;
    int nPanelHeight() override;
    QString strDisplayVariable() override;
    // The display item of the current value; an unlisted value shows as it is.
    QString strDisplayValue() override;
    QString strDefault() override;
    QString strAttribute() override;

    // The panel with the combo box bound to "Project." + strVariablePart (temporary combo
    // boxes of other parameters' panels bind their owners' variables).
    QString strComboBoxXML(const QString& strVariablePart) const;

    // Display item i of the value equal to astrValues[i] (exact), else the value itself.
    static QString strDisplayItem(const QString& strValue, const QStringList& astrValues,
                                  const QStringList& astrItems);

    const QString strDefaultValue;
    const QStringList astrItems;
    const QStringList astrValues;
    const QString strBrowseLabel;
    const QString strBrowseArgument;
    const QString strEnumType;
};

// The shared choices: each is built with (name, text, default) and its own option lists.
#define KV_DECLARE_CHOICE_PARAMETER(Class)                                                                   \
    class Class : public CComboBoxParameter                                                                  \
    {                                                                                                        \
    public:                                                                                                  \
        Class(const QString& strName, const QString& strText, const QString& strDefault);                    \
        virtual ~Class();                                                                                    \
    };

KV_DECLARE_CHOICE_PARAMETER(CAlignmentParameter)
KV_DECLARE_CHOICE_PARAMETER(CAxisParameter)
KV_DECLARE_CHOICE_PARAMETER(CSignedAxisParameter)
KV_DECLARE_CHOICE_PARAMETER(CChannelParameter)
KV_DECLARE_CHOICE_PARAMETER(CCavityPolicyParameter)
KV_DECLARE_CHOICE_PARAMETER(CNonManifoldMeshPolicyParameter)
KV_DECLARE_CHOICE_PARAMETER(COpenMeshPolicyParameter)
KV_DECLARE_CHOICE_PARAMETER(CWeldingModeParameter)
KV_DECLARE_CHOICE_PARAMETER(CEasingFunctionParameter)

#undef KV_DECLARE_CHOICE_PARAMETER

// Base of enumerations, type "int"; never built by itself.
class CEnumParameter : public CShaperParameter
{
public:
    virtual ~CEnumParameter();

    QString strDefault() override;

    const int nDefault;

protected:
    CEnumParameter(const QString& strName, const QString& strText, int nDefault);
};

// The boolean operation (type "Kv.BooleanOp"): values, display labels and C# enumerator
// names in the order of the operation codes.
class CBooleanEnumParameter : public CEnumParameter
{
public:
    // The integer is ignored (shapers pass 0); the default is always "union".
    CBooleanEnumParameter(const QString& strName, const QString& strText, int nIgnored);
    virtual ~CBooleanEnumParameter();

    QString strPanelXML() override;
    int nPanelHeight() override;
    // A C# enumerator name (trimmed) stores its value; any other text is stored as given.
    void SetValue(const QString& strValue) override;
    QString strDisplayVariable() override;
    QString strDisplayValue() override;
    QString strDefault() override;
    // The C# enumerator of the default.
    QString strCSharpDefault() override;

    const QStringList astrLabels;
    const QStringList astrValues;
    const QStringList astrCSharpNames;
};

} // namespace Kv
