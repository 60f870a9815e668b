#pragma once

// What a shaper says about one argument or one return slot: its name, display text, type
// text, the object types it accepts and its default. The value a user edits is not kept
// here but in the global variable "Project." + strId, where panels, the node editor and
// apps read and write it. Parameter objects are built with std::make_shared of their class.

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Kv
{

class CShaperParameter
{
public:
    CShaperParameter(const QString& strName, const QString& strText, const QString& strType);
    CShaperParameter(const CShaperParameter&) = delete;
    CShaperParameter& operator=(const CShaperParameter&) = delete;

    // The UI XML of the panel that edits the value; empty: no panel.
    virtual QString strPanelXML();
    // Room in UI units the node editor gives the panel.
    virtual int nPanelHeight();
    // The command of the panel's element named "Button".
    virtual void OnPanelButton();
    // The value being edited, as script text; empty when never stored.
    virtual QString strValue();
    // Stores a value text unchecked; conversion happens where it is used.
    virtual void SetValue(const QString& strValue);
    // True for parameters that take objects (geometry, fields, maps) rather than values.
    virtual bool bIsOperand();
    // The variable whose text shows the value as it is; empty when there is none.
    virtual QString strDisplayVariable();
    // The value as a user reads it.
    virtual QString strDisplayValue();
    // The default as script text.
    virtual QString strDefault();
    // The default as the C# wrapper writes it.
    virtual QString strCSharpDefault();
    // A C# attribute written before the parameter, or empty.
    virtual QString strAttribute();
    virtual bool bIsOptional();
    // Follows the slot order of the operations above.
    virtual ~CShaperParameter();

    // Makes this parameter's type follow poSource's (a return slot bound to a parameter),
    // replacing an earlier binding.
    void BindTypeTo(std::shared_ptr<CShaperParameter> poSource);

    // "Project." + strId: the variable holding the value; vectors and patterns add suffixes.
    QString strVariableName() const;

    // Process-wide; every parameter object takes the next number for its identifier, and so
    // do the temporary objects panels build.
    static std::atomic<uint32_t> nParameterCounter;

    QString strName;
    // strName followed by the counter's value when the object was built.
    QString strId;
    QString strText;
    QString strType;
    // Type texts of the objects an operand parameter accepts; empty for values.
    std::vector<QString> astrAllowedTypes;
    std::shared_ptr<CShaperParameter> poTypeSource;

    // Value 0 of a global variable: read (empty when absent), and set from a text or a number
    // with notification, creating the variable when absent.
    static QString strGlobalText(const QString& strVariable);
    static void SetGlobalText(const QString& strVariable, const QString& strValue);
    static void SetGlobalNumber(const QString& strVariable, double dValue);
};

} // namespace Kv
