/*
 * Keeps a named variable as three parallel lists: values, temporary values and initial values,
 * each entry holding a text and its number. Setting the values as a whole decides the length, and
 * ResizeSideLists brings the other two into line. Single-entry setters go through SetEntry, which
 * changes one entry under the mutex and broadcasts after releasing it. Readers get copies, so they
 * never hold a reference into a list that another thread may change.
 */
#include "Runtime/Variable.h"

#include "Runtime/QuotedText.h"
#include "Runtime/ValueText.h"

#include <cmath>

namespace
{

// One list element: trimmed, and one pair of enclosing double quotes removed.
QString strListElement(const QString& strText)
{
    QString str = strText.trimmed();
    // The size test keeps a lone quote from being taken as both ends of a pair. Blanks inside the
    // quotes survive, since trimming came first.
    if (str.size() >= 2 && str.startsWith(QLatin1Char('"')) && str.endsWith(QLatin1Char('"')))
        str = str.mid(1, str.size() - 2);
    return str;
}

void SetEntryFrom(YVariable::SValue& oEntry, const QString& strText)
{
    // Equal text keeps the entry's number, which may be finer than its text: 0.12345678901 is
    // shown with 10 digits as "0.123456789", and setting that text again loses nothing.
    if (oEntry.strText == strText)
        return;
    oEntry = YVariable::oValueFromText(strText);
}

void SetEntryFrom(YVariable::SValue& oEntry, double dValue)
{
    // A number within 1e-12 leaves the text as it was written: an entry "5.0" set to 5 stays "5.0"
    // instead of becoming "5".
    if (oEntry.bNumeric && std::fabs(oEntry.dNumber - dValue) < 1e-12)
        return;
    oEntry = YVariable::oValueFromNumber(dValue);
}

} // namespace

YVariable::SValue YVariable::oValueFromText(const QString& strText)
{
    SValue o;
    o.strText = strText;
    bool bOk = false;
    double d = strText.toDouble(&bOk);
    o.bNumeric = bOk;
    // Text that is no number gets 0.0, so bNumeric must be asked to tell it from a real zero.
    o.dNumber = bOk ? d : 0.0;
    return o;
}

YVariable::SValue YVariable::oValueFromNumber(double dValue)
{
    SValue o;
    o.strText = strYFormatNumber(dValue);
    o.dNumber = dValue;
    o.bNumeric = true;
    return o;
}

YVariable::YVariable(const QString& strName, const QString& strText) : m_strName(strName)
{
    SetValues(strText, false);
}

YVariable::YVariable(const QString& strName, const QStringList& astrValues) : m_strName(strName)
{
    SetValues(astrValues, false);
}

YVariable::YVariable(const QString& strName, double dValue) : m_strName(strName)
{
    // Unlike the text constructors, which put their text into the values alone, this one starts
    // the temporary and initial lists with the value too.
    SValue o = oValueFromNumber(dValue);
    m_vecValues = {o};
    m_vecTempValues = {o};
    m_vecInitialValues = {o};
}

void YVariable::ResizeSideLists()
{
    // Entries that remain keep their content, added ones are default-built and surplus ones are
    // dropped. The caller holds m_oMutex.
    m_vecTempValues.resize(m_vecValues.size());
    m_vecInitialValues.resize(m_vecValues.size());
}

void YVariable::SetValues(const QString& strText, bool bNotify)
{
    {
        std::lock_guard oLock(m_oMutex);
        m_vecValues.clear();
        const QString strTrimmed = strText.trimmed();
        // A text in brackets is a list, split at commas outside parentheses: "[a, f(b,c)]" gives
        // "a" and "f(b,c)", because the comma at index 7 is met at depth 1.
        if (strTrimmed.size() >= 2 && strTrimmed.startsWith(QLatin1Char('[')) &&
            strTrimmed.endsWith(QLatin1Char(']')))
        {
            const int nEnd = strTrimmed.size() - 1; // the closing bracket
            int nStart = 1;
            int iDepth = 0;
            bYScanOutsideQuotes(QStringView(strTrimmed).mid(1, nEnd - 1),
                                [&](int nInside)
                                {
                                    // The scanned view starts after the opening bracket, so its
                                    // index 1 is index 2 of strTrimmed.
                                    const int n = 1 + nInside;
                                    const QChar c = strTrimmed[n];
                                    if (c == QLatin1Char('('))
                                        ++iDepth;
                                    else if (c == QLatin1Char(')'))
                                        --iDepth;
                                    else if (c == QLatin1Char(',') && iDepth == 0)
                                    {
                                        m_vecValues.push_back(oValueFromText(
                                            strListElement(strTrimmed.mid(nStart, n - nStart))));
                                        nStart = n + 1;
                                    }
                                    return true;
                                });
            // The element after the last comma has no comma to end it. It is added even when
            // empty, so "[]" gives one empty value and "[a,]" gives two.
            m_vecValues.push_back(oValueFromText(strListElement(strTrimmed.mid(nStart, nEnd - nStart))));
        }
        else
        {
            // Plain text is stored with its outer blanks; trimming served the bracket test.
            m_vecValues.push_back(oValueFromText(strText));
        }
        ResizeSideLists();
    }
    // Sent after the lock is released, so that no receiver runs under it.
    if (bNotify)
        Broadcast(eValueChanged, this);
}

void YVariable::SetValues(const QStringList& astrValues, bool bNotify)
{
    {
        std::lock_guard oLock(m_oMutex);
        m_vecValues.clear();
        // Elements are taken as they are, without trimming or removing quotes. An empty list
        // leaves the variable with no values.
        for (const QString& str : astrValues)
            m_vecValues.push_back(oValueFromText(str));
        ResizeSideLists();
    }
    if (bNotify)
        Broadcast(eValueChanged, this);
}

template <class TValue>
void YVariable::SetEntry(std::vector<SValue> YVariable::*pList, const TValue& oValue, bool bNotify,
                         unsigned nIndex, EMessage eMessage)
{
    {
        std::lock_guard oLock(m_oMutex);
        // The member pointer picks the list, so one body serves values and temporary values; the
        // type of oValue picks the SetEntryFrom overload.
        std::vector<SValue>& vec = this->*pList;
        // An index past the list would write outside it: nothing is set and nobody told.
        if (nIndex >= vec.size())
            return;
        SetEntryFrom(vec[nIndex], oValue);
    }
    // Receivers are told even when the entry already held this value.
    if (bNotify)
        Broadcast(eMessage, this);
}

void YVariable::SetValue(const QString& strValue, bool bNotify, unsigned nIndex)
{
    SetEntry(&YVariable::m_vecValues, strValue, bNotify, nIndex, eValueChanged);
}

void YVariable::SetValue(double dValue, bool bNotify, unsigned nIndex)
{
    SetEntry(&YVariable::m_vecValues, dValue, bNotify, nIndex, eValueChanged);
}

void YVariable::SetTempValue(const QString& strValue, bool bNotify, unsigned nIndex)
{
    SetEntry(&YVariable::m_vecTempValues, strValue, bNotify, nIndex, eTempValueChanged);
}

void YVariable::SetTempValue(double dValue, bool bNotify, unsigned nIndex)
{
    SetEntry(&YVariable::m_vecTempValues, dValue, bNotify, nIndex, eTempValueChanged);
}

void YVariable::SetInitialValue(const QString& strValue, unsigned nIndex)
{
    // Initial values change without a message, and an index past the list is ignored.
    std::lock_guard oLock(m_oMutex);
    if (nIndex < m_vecInitialValues.size())
        m_vecInitialValues[nIndex] = oValueFromText(strValue);
}

void YVariable::SetInitialValue(double dValue, unsigned nIndex)
{
    std::lock_guard oLock(m_oMutex);
    if (nIndex < m_vecInitialValues.size())
        m_vecInitialValues[nIndex] = oValueFromNumber(dValue);
}

std::vector<YVariable::SValue> YVariable::vecValues() const
{
    std::lock_guard oLock(m_oMutex);
    return m_vecValues;
}

std::vector<YVariable::SValue> YVariable::vecTempValues() const
{
    std::lock_guard oLock(m_oMutex);
    return m_vecTempValues;
}

std::vector<YVariable::SValue> YVariable::vecInitialValues() const
{
    std::lock_guard oLock(m_oMutex);
    return m_vecInitialValues;
}

size_t YVariable::nValueCount() const
{
    std::lock_guard oLock(m_oMutex);
    return m_vecValues.size();
}

YVariable::SValue YVariable::oValue(unsigned nIndex) const
{
    std::lock_guard oLock(m_oMutex);
    // An index past the list gives a default-built value, not an error.
    if (nIndex >= m_vecValues.size())
        return {};
    return m_vecValues[nIndex];
}

void YVariable::ResetToInitialValue()
{
    std::lock_guard oLock(m_oMutex);
    if (m_vecValues.empty() || m_vecInitialValues.empty())
        return;
    // Resets the first entry alone, and sends no message.
    m_vecValues[0] = m_vecInitialValues[0];
}

bool bYValueLess(const YVariable::SValue& a, const YVariable::SValue& b)
{
    // Numbers compare by size, so 9 comes before 10. If either side is not numeric both compare as
    // upper-case text, where "10" comes before "9a".
    if (a.bNumeric && b.bNumeric)
        return a.dNumber < b.dNumber;
    return a.strText.toUpper() < b.strText.toUpper();
}
