/*
 * Turns command text into YCommand objects and back. oParseScript removes comments, cuts the text
 * at semicolons and gives each piece to poParse, which separates result names, receiver, command,
 * arguments and range. Arguments are kept twice, as trimmed, regrouped values and as raw pieces,
 * with an index list that links the two; poResolve fills in variables in copies of both. The comma
 * and parenthesis helpers leave quoted parts alone through bYScanOutsideQuotes.
 */
#include "Runtime/Command.h"

#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/QuotedText.h"
#include "Runtime/Translation.h"

#include <utility>

namespace
{

// Bytes of a text's character buffer as the memory estimate counts them.
int64_t lnTextBytes(const QString& str)
{
    const int64_t n = str.capacity();
    return n > 0 ? 2 * (n - 1) : 0;
}

bool bIsCommentLead(QChar c)
{
    return c.isSpace() || c == QLatin1Char(';') || c == QLatin1Char(')') || c == QLatin1Char(']') ||
           c == QLatin1Char(',');
}

// The private environment is asked first, so its variable hides a global one of the same name. The
// value is inserted as it stands and not resolved again: a value that is itself "$x" stays "$x".
QString strResolved(const QString& strArgument, const YEnvironment* poEnvironment)
{
    if (!strArgument.startsWith(QLatin1Char('$')))
        return strArgument;
    const QString strName = strArgument.mid(1);
    std::shared_ptr<YVariable> po;
    if (poEnvironment)
        po = poEnvironment->poFindVariable(strName);
    if (!po)
        po = YEnvironment::oGlobal().poFindVariable(strName);
    return po ? po->strValue(0) : QString();
}

// Line and column (from 1) of position n of the text.
std::pair<int, int> oLineAndColumn(const QString& strText, int n)
{
    const int iLineStart = n > 0 ? int(strText.lastIndexOf(QLatin1Char('\n'), n - 1)) + 1 : 0;
    return {int(QStringView(strText).left(n).count(QLatin1Char('\n'))) + 1, n - iLineStart + 1};
}

// Where the call that starts with the statement's first "(" ends: the index of its closing
// ")" (parentheses inside quoted text do not count), or -1 when it never closes.
int iCallEnd(const QString& strStatement)
{
    const int iOpen = int(strStatement.indexOf(QLatin1Char('(')));
    if (iOpen < 0)
        return -1;
    int iDepth = 0;
    int iEnd = -1;
    // The scan sees only the text from the opening parenthesis on, so its positions are shifted
    // back by iOpen. For a.b(c(1)) the depth goes 1, 2, 1, 0 and the result is 8; returning false
    // then ends the scan.
    bYScanOutsideQuotes(QStringView(strStatement).mid(iOpen),
                        [&](int n)
                        {
                            const QChar c = strStatement[iOpen + n];
                            if (c == QLatin1Char('('))
                                ++iDepth;
                            else if (c == QLatin1Char(')') && --iDepth == 0)
                                iEnd = iOpen + n;
                            return iEnd < 0;
                        });
    return iEnd;
}

// The argument text cut at every comma outside quoted text, empty pieces kept, untrimmed.
QStringList astrCutAtCommas(const QString& strText)
{
    QStringList astrPieces;
    int iStart = 0;
    bYScanOutsideQuotes(strText,
                        [&](int n)
                        {
                            if (strText[n] == QLatin1Char(','))
                            {
                                astrPieces << strText.mid(iStart, n - iStart);
                                iStart = n + 1;
                            }
                            return true;
                        });
    astrPieces << strText.mid(iStart);
    return astrPieces;
}

// The "(" and ")" of a piece outside quoted text: whether it has an opening one, and how many
// more open than close.
struct SParentheses
{
    bool bOpens = false;
    int iBalance = 0;
};

SParentheses oParentheses(const QString& strPiece)
{
    SParentheses o;
    bYScanOutsideQuotes(strPiece,
                        [&](int n)
                        {
                            if (strPiece[n] == QLatin1Char('('))
                            {
                                o.bOpens = true;
                                ++o.iBalance;
                            }
                            else if (strPiece[n] == QLatin1Char(')'))
                                --o.iBalance;
                            return true;
                        });
    return o;
}

// What stands after the call of a script file's statement, when it is more than an index
// range: the position where that text starts, else -1.
int iTextAfterCall(const QString& strStatement)
{
    const int iEnd = iCallEnd(strStatement);
    if (iEnd < 0)
        return -1;
    int n = iEnd + 1;
    while (n < strStatement.size() && strStatement[n].isSpace())
        ++n;
    if (n == strStatement.size())
        return -1;
    const QString strRest = strStatement.mid(n).trimmed();
    // One bracket pair alone is accepted as a range whatever it holds. The counts matter for a
    // text like "[1] c.d(2)[3]", which also starts and ends with brackets but contains a second
    // call.
    if (strRest.startsWith(QLatin1Char('[')) && strRest.endsWith(QLatin1Char(']')) &&
        strRest.count(QLatin1Char('[')) == 1 && strRest.count(QLatin1Char(']')) == 1)
        return -1;
    return n;
}

} // namespace

YCommand::YCommand(const QString& strReceiver, const QString& strCommand, const QStringList& astrArguments,
                   const QStringList& astrResultNames)
    : m_strReceiver(strReceiver), m_strCommand(strCommand), m_astrResultNames(astrResultNames),
      m_astrArguments(astrArguments)
{
}

void YCommand::SetRange(int i, int j)
{
    m_bHasRange = true;
    m_iRangeFirst = i;
    m_iRangeLast = j;
}

void YCommand::SetPosition(int iLine, int iColumn)
{
    m_iLine = iLine;
    m_iColumn = iColumn;
}

// Splits at the first "(", the first "=" before it and the last "." before it: "r = a.b.c(1)[2]"
// has the result r, the receiver a.b, the command c and the range 2 to 2. The argument text runs
// to the statement's last ")", so oParseScript checks script files separately for text after the
// call.
std::shared_ptr<YCommand> YCommand::poParse(const QString& strStatement, const QString& strDefaultReceiver)
{
    const int p = strStatement.indexOf(QLatin1Char('('));
    if (p < 0)
        return nullptr;
    QString strHead = strStatement.left(p).trimmed();
    QString strResults;
    const int nEquals = strHead.indexOf(QLatin1Char('='));
    if (nEquals >= 0)
    {
        strResults = strHead.left(nEquals).trimmed();
        strHead = strHead.mid(nEquals + 1).trimmed();
    }
    const QString strTail = strStatement.mid(p + 1);
    const int q = strTail.lastIndexOf(QLatin1Char(')'));
    if (q < 0)
        return nullptr;
    int d = strHead.lastIndexOf(QLatin1Char('.'));
    // A dot that is absent (-1) or comes first (0) leaves no receiver name, so the default is put
    // in front; without a default the statement is refused.
    if (d < 1 && !strDefaultReceiver.isEmpty())
    {
        strHead = strDefaultReceiver + QLatin1Char('.') + strHead;
        d = strDefaultReceiver.size();
    }
    if (d < 1)
        return nullptr;
    auto po = std::make_shared<YCommand>(strHead.left(d), strHead.mid(d + 1));

    const int r = strStatement.lastIndexOf(QLatin1Char(']'));
    const int l = strStatement.lastIndexOf(QLatin1Char('['));
    const int c = strStatement.lastIndexOf(QLatin1Char(')'));
    // The range must stand after the last ")", so brackets inside the arguments are not taken for
    // it, and the "[]" that strToString writes for no range reads back as none. A range that does
    // not parse is dropped and the command kept.
    if (c < l && r - l > 1)
    {
        int i = 0, j = 0;
        if (bY2IntVectorFromString(strStatement.mid(l + 1, r - l - 1), i, j))
            po->SetRange(i, j);
    }

    const QString strArguments = strTail.left(q);
    if (!strArguments.isEmpty())
    {
        // Quoted text stays whole: its commas do not cut, its parentheses do not count.
        const QStringList astrPieces = astrCutAtCommas(strArguments);
        po->m_astrRawArguments = astrPieces;
        for (int n = 0; n < astrPieces.size(); ++n)
        {
            // Stored before the loops below move n on, so it names the piece the argument starts
            // with. For "1,[2,3],4" the arguments are "1", "[2, 3]" and "4", and the stored
            // indexes are 0, 1 and 3.
            po->m_aiFirstRawPiece.push_back(n);
            QString strArgument = astrPieces[n].trimmed();
            if (strArgument.startsWith(QLatin1Char('[')))
            {
                QString strLast = strArgument;
                while (!strLast.endsWith(QLatin1Char(']')) && n + 1 < astrPieces.size())
                {
                    strLast = astrPieces[++n].trimmed();
                    strArgument += QStringLiteral(", ") + strLast;
                }
            }
            else if (const SParentheses oFirst = oParentheses(strArgument); oFirst.bOpens)
            {
                // For "f(1,2),3" the first piece leaves one parenthesis open and "2)" closes it,
                // so the argument becomes "f(1, 2)" and "3" stays separate.
                int iOpen = oFirst.iBalance;
                while (iOpen != 0 && n + 1 < astrPieces.size())
                {
                    const QString strNext = astrPieces[++n].trimmed();
                    iOpen += oParentheses(strNext).iBalance;
                    strArgument += QStringLiteral(", ") + strNext;
                }
            }
            po->m_astrArguments << strArgument;
        }
    }
    if (!strResults.isEmpty())
        for (const QString& str : strResults.split(QLatin1Char(',')))
            po->m_astrResultNames << str.trimmed();
    return po;
}

std::vector<std::shared_ptr<YCommand>>
YCommand::oParseScript(const QString& strScript, const QString& strDefaultReceiver, bool bScriptFile)
{
    std::vector<std::shared_ptr<YCommand>> vec;
    // Comments leave the lines where they were, so positions in the stripped text are
    // positions in the script.
    const QString strText = strYStripScriptComments(strScript);
    // The bound includes the text's size; a last statement without ";" sets iEnd to that size, so
    // iStart becomes size + 1 and the loop ends.
    for (int iStart = 0; iStart <= strText.size();)
    {
        int iEnd = int(strText.indexOf(QLatin1Char(';'), iStart));
        if (iEnd < 0)
            iEnd = int(strText.size());
        const QString strPiece = strText.mid(iStart, iEnd - iStart);
        int nLeading = 0;
        while (nLeading < strPiece.size() && strPiece[nLeading].isSpace())
            ++nLeading;
        const int iFirst = iStart + nLeading;
        iStart = iEnd + 1;
        const QString strStatement = strPiece.trimmed();
        if (strStatement.isEmpty() || strStatement.startsWith(QLatin1String("//")))
            continue;
        auto po = poParse(strStatement, strDefaultReceiver);
        // Outside script files a statement counts as soon as poParse accepts it: text after the
        // call is not checked and the position stays 0.
        if (!bScriptFile)
        {
            if (po)
                vec.push_back(po);
            else
                YSetError(YTr("Script syntax error: ") + strStatement);
            continue;
        }
        const auto [iLine, iColumn] = oLineAndColumn(strText, iFirst);
        const QString strWhere = QStringLiteral(" (line %1, column %2)").arg(iLine).arg(iColumn);
        const int iAfter = po ? iTextAfterCall(strStatement) : -1;
        if (!po)
            YSetError(YTr("Script syntax error: ") + strStatement.simplified() + strWhere);
        else if (iAfter >= 0)
        {
            const auto [iAfterLine, iAfterColumn] = oLineAndColumn(strText, iFirst + iAfter);
            YSetError(YTr("Script syntax error: ") + strStatement.simplified() + strWhere +
                      YTr(": text follows the call at line %1, column %2; is a \";\" missing before it?")
                          .arg(iAfterLine)
                          .arg(iAfterColumn));
        }
        else
        {
            po->SetPosition(iLine, iColumn);
            vec.push_back(po);
        }
    }
    return vec;
}

// Each line is scanned by itself, so a quote left open on one line does not affect the next. Only
// line ends are cut and the join restores the breaks, which keeps positions valid for
// oParseScript.
QString strYStripScriptComments(const QString& strScript)
{
    QStringList astrLines = strScript.split(QLatin1Char('\n'));
    for (QString& strLine : astrLines)
    {
        int iComment = -1;
        bYScanOutsideQuotes(strLine,
                            [&](int n)
                            {
                                if (strLine[n] == QLatin1Char('/') && n + 1 < strLine.size() &&
                                    strLine[n + 1] == QLatin1Char('/') &&
                                    (n == 0 || bIsCommentLead(strLine[n - 1])))
                                    iComment = n;
                                return iComment < 0;
                            });
        if (iComment >= 0)
            strLine.truncate(iComment);
    }
    return astrLines.join(QLatin1Char('\n'));
}

// The piece indexes can be copied unchanged because each raw piece is replaced by exactly one
// text: a variable holding "1,2" still fills a single piece.
std::shared_ptr<YCommand> YCommand::poResolve(const YEnvironment* poEnvironment) const
{
    auto po = std::make_shared<YCommand>(m_strReceiver, m_strCommand, QStringList(), m_astrResultNames);
    po->SetPosition(m_iLine, m_iColumn);
    po->m_aiFirstRawPiece = m_aiFirstRawPiece;
    for (const QString& str : m_astrArguments)
        po->m_astrArguments << strResolved(str, poEnvironment);
    for (const QString& str : m_astrRawArguments)
        po->m_astrRawArguments << strResolved(str, poEnvironment);
    return po;
}

QStringList YCommand::astrRawArgumentsFrom(int k) const
{
    if (k < 0 || k >= int(m_aiFirstRawPiece.size()))
        return {};
    // With the pieces "1", "[2", "3]", "4" and the indexes 0, 1, 3, k = 1 gives the last three
    // pieces and k = 2 only "4".
    return m_astrRawArguments.mid(m_aiFirstRawPiece[std::size_t(k)]);
}

QString YCommand::strToString() const
{
    QString str;
    if (!m_astrResultNames.isEmpty())
        str = m_astrResultNames.join(QStringLiteral(", ")) + QStringLiteral(" = ");
    str += m_strReceiver + QLatin1Char('.') + m_strCommand + QLatin1Char('(');
    str += m_astrRawArguments.isEmpty() ? m_astrArguments.join(QStringLiteral(", "))
                                        : m_astrRawArguments.join(QLatin1Char(','));
    str += QStringLiteral(")[");
    if (m_bHasRange)
        str += QString::number(m_iRangeFirst) + QLatin1Char(',') + QString::number(m_iRangeLast);
    return str + QLatin1Char(']');
}

QString YCommand::strArgumentTypes() const
{
    QStringList astr;
    for (const QString& str : m_astrArguments)
    {
        bool bOk = false;
        // The integer test comes first because "3" would also pass as a float. "3000000000" does
        // not fit an int and counts as float; an empty argument counts as string.
        str.toInt(&bOk, 10);
        if (bOk)
        {
            astr << QStringLiteral("int");
            continue;
        }
        str.toFloat(&bOk);
        astr << (bOk ? QStringLiteral("float") : QStringLiteral("string"));
    }
    return astr.join(QLatin1Char(','));
}

int64_t YCommand::lnApproxRAMUsage() const
{
    // Both argument lists count 8 bytes per entry: two arguments with two raw pieces give 104 + 32
    // = 136 before the texts. Result names and piece indexes are not counted.
    int64_t ln = 104 + 8 * (int64_t(m_astrArguments.size()) + int64_t(m_astrRawArguments.size()));
    ln += lnTextBytes(m_strReceiver) + lnTextBytes(m_strCommand);
    for (const QString& str : m_astrArguments)
        ln += lnTextBytes(str);
    for (const QString& str : m_astrRawArguments)
        ln += lnTextBytes(str);
    return ln;
}

// Writes i and j only on success, so the caller's values survive a failed read. "7" sets both to
// 7, and "Vector(2, 5)" sets 2 and 5; the closing parenthesis may be absent.
bool bY2IntVectorFromString(const QString& strText, int& i, int& j)
{
    QString str = strText.trimmed();
    if (str.startsWith(QLatin1String("vector("), Qt::CaseInsensitive))
    {
        str.remove(0, 7);
        if (str.endsWith(QLatin1Char(')')))
            str.chop(1);
    }
    const QStringList astr = str.split(QLatin1Char(','));
    if (astr.size() != 1 && astr.size() != 2)
        return false;
    bool bOk1 = false, bOk2 = false;
    const int i1 = astr[0].trimmed().toInt(&bOk1, 10);
    if (astr.size() == 1)
    {
        if (!bOk1)
            return false;
        i = j = i1;
        return true;
    }
    const int i2 = astr[1].trimmed().toInt(&bOk2, 10);
    if (!bOk1 || !bOk2)
        return false;
    i = i1;
    j = i2;
    return true;
}
