#pragma once

// Double quotes in the command language, one rule for every reader of it (statements, comment
// removal, value lists): a double quote opens or closes quoted text unless a backslash stands
// right before it. The backslash stays in the text; nothing is unescaped. Inside quoted text
// commas, parentheses, brackets and comment marks are plain characters.

#include <QString>
#include <QStringView>

// Whether character n of the text is a double quote that opens or closes quoted text.
inline bool bYIsQuoteMark(QStringView str, qsizetype n)
{
    return str[n] == QLatin1Char('"') && (n == 0 || str[n - 1] != QLatin1Char('\\'));
}

// Calls fnVisit(n) for every character n of the text that stands outside quoted text (the
// quote marks themselves are not visited) until fnVisit answers false. Answers whether the text
// ends inside quoted text; a scan that fnVisit stopped answers false.
template <class TFnVisit> bool bYScanOutsideQuotes(QStringView str, TFnVisit&& fnVisit)
{
    bool bInQuotes = false;
    for (qsizetype n = 0; n < str.size(); ++n)
    {
        if (bYIsQuoteMark(str, n))
            bInQuotes = !bInQuotes;
        else if (!bInQuotes && !fnVisit(int(n)))
            return false;
    }
    return bInQuotes;
}

// Whether the text, read from its start, ends inside quoted text (its last quote is open).
inline bool bYEndsInQuotes(QStringView str)
{
    return bYScanOutsideQuotes(str, [](int) { return true; });
}

// Whether the character stands in the text outside quoted text.
inline bool bYHasOutsideQuotes(QStringView str, QChar c)
{
    bool bFound = false;
    bYScanOutsideQuotes(str,
                        [&](int n)
                        {
                            bFound = str[n] == c;
                            return !bFound;
                        });
    return bFound;
}

// A text that is quoted text from its first character to its last: it opens with a quote and
// its last character is the quote that closes. Between them it may hold more quoted pieces
// ("a" "b"), as long as none is left open.
inline bool bYIsClosedQuotedText(QStringView str)
{
    return str.size() >= 2 && str.front() == QLatin1Char('"') && bYIsQuoteMark(str, str.size() - 1) &&
           !bYEndsInQuotes(str);
}
