#pragma once

// A named list of values shared between the user interface, scripts, shapers and apps.
// Each value is kept both as text and as number.

#include "Runtime/Broadcaster.h"

#include <QString>
#include <QStringList>

#include <mutex>
#include <vector>

class YVariable : public YBroadcaster
{
public:
    struct SValue
    {
        QString strText;
        double dNumber = 0.0;
        // True when the text converted to a number without error.
        bool bNumeric = false;
    };

    // From a text in list syntax ("[a, b]") or one plain value; sends no message.
    YVariable(const QString& strName, const QString& strText);
    YVariable(const QString& strName, const QStringList& astrValues);
    // One numeric entry in each of the three lists.
    YVariable(const QString& strName, double dValue);

    const QString& strName() const { return m_strName; }

    // Replace all values from list syntax or one plain value (see the list rules in
    // Variable.cpp); message eValueChanged when bNotify.
    void SetValues(const QString& strText, bool bNotify = true);
    // One entry per element, taken as it is (not trimmed).
    void SetValues(const QStringList& astrValues, bool bNotify = true);

    // Set values[nIndex] / temporary values[nIndex]; they never grow a list. The message
    // goes out when bNotify, changed or not; an index past the list changes nothing and
    // sends nothing.
    void SetValue(const QString& strValue, bool bNotify = true, unsigned nIndex = 0);
    void SetValue(double dValue, bool bNotify = true, unsigned nIndex = 0);
    void SetTempValue(const QString& strValue, bool bNotify = true, unsigned nIndex = 0);
    void SetTempValue(double dValue, bool bNotify = true, unsigned nIndex = 0);
    // The initial value at nIndex, which resets restore (widgets record what they seed their
    // variable with): from a text (number and flag from reading it), or from a number (its
    // text with 10 significant digits). Never grows the list; sends no message.
    void SetInitialValue(const QString& strValue, unsigned nIndex = 0);
    void SetInitialValue(double dValue, unsigned nIndex = 0);

    // Copies taken under the variable's mutex.
    std::vector<SValue> vecValues() const;
    std::vector<SValue> vecTempValues() const;
    std::vector<SValue> vecInitialValues() const;
    size_t nValueCount() const;
    // values[nIndex], or an empty entry when there is none.
    SValue oValue(unsigned nIndex = 0) const;
    QString strValue(unsigned nIndex = 0) const { return oValue(nIndex).strText; }

    // For readers that need several lists consistent with each other, and for the
    // environment's reset of project values.
    std::recursive_mutex& oMutex() const { return m_oMutex; }
    // Copies initial value 0 into value 0 (nothing when either list is empty); no message.
    void ResetToInitialValue();

    static SValue oValueFromText(const QString& strText);
    static SValue oValueFromNumber(double dValue);

private:
    void ResizeSideLists();
    template <class TValue>
    void SetEntry(std::vector<SValue> YVariable::*pList, const TValue& oValue, bool bNotify, unsigned nIndex,
                  EMessage eMessage);

    const QString m_strName;
    // Guards the three lists; released before any broadcast.
    mutable std::recursive_mutex m_oMutex;
    std::vector<SValue> m_vecValues;
    std::vector<SValue> m_vecTempValues;
    std::vector<SValue> m_vecInitialValues;
};

// Numeric entries compare by number, others by upper-cased text.
bool bYValueLess(const YVariable::SValue& a, const YVariable::SValue& b);
