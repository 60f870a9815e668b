#pragma once

// One call of the engine's command language:
//     results = receiver.command(arguments)[i,j]
// with the splitting of scripts into statements, comment removal, "$" argument resolution,
// the text form and the argument type key. Arguments are cut at commas outside quoted text
// (Runtime/QuotedText.h), so a quoted argument is one argument, quotes included, as written.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class YEnvironment;

class YCommand
{
public:
    YCommand(const QString& strReceiver, const QString& strCommand, const QStringList& astrArguments = {},
             const QStringList& astrResultNames = {});
    YCommand(const YCommand&) = default;
    YCommand& operator=(const YCommand&) = default;
    ~YCommand() = default;

    // The command of one statement, or an empty pointer when it is not one. A statement
    // without a receiver gets strDefaultReceiver.
    static std::shared_ptr<YCommand> poParse(const QString& strStatement, const QString& strDefaultReceiver);
    // The commands of a script in order; a statement that does not parse is reported with
    // YSetError and skipped. Statements end at every ";", also inside quoted text. A script file
    // (bScriptFile) is read more strictly, for the person who wrote it: each command knows the line and
    // column its statement starts at, a syntax error names them, and a statement with text after its call's
    // closing parenthesis (a missing ";") is an error too.
    static std::vector<std::shared_ptr<YCommand>>
    oParseScript(const QString& strScript, const QString& strDefaultReceiver, bool bScriptFile = false);

    // A new command whose "$name" arguments hold the text of value 0 of that variable, looked
    // up in poEnvironment (when given) and then in the global environment; unknown
    // variables give an empty argument. The new command has no range.
    std::shared_ptr<YCommand> poResolve(const YEnvironment* poEnvironment) const;
    // One line: "r1, r2 = receiver.command(arguments)[i,j]".
    QString strToString() const;
    // "int", "float" or "string" per argument, joined by ",".
    QString strArgumentTypes() const;
    // Estimated bytes the command takes.
    int64_t lnApproxRAMUsage() const;

    bool bHasRange() const { return m_bHasRange; }
    int iRangeFirst() const { return m_iRangeFirst; }
    int iRangeLast() const { return m_iRangeLast; }
    void SetRange(int i, int j);
    // Where the statement starts in its script file, counted from 1; 0 when the command
    // does not come from one. Copies and resolved commands keep it.
    int iLine() const { return m_iLine; }
    int iColumn() const { return m_iColumn; }
    void SetPosition(int iLine, int iColumn);
    const QString& strReceiver() const { return m_strReceiver; }
    const QString& strCommand() const { return m_strCommand; }
    const QStringList& astrResultNames() const { return m_astrResultNames; }
    const QStringList& astrArguments() const { return m_astrArguments; }
    const QStringList& astrRawArguments() const { return m_astrRawArguments; }
    // The raw pieces from the first one of argument k on; empty when the command was not parsed
    // from text or has no argument k. Resolved commands keep where each argument starts, also
    // when a "$" argument became a text with commas.
    QStringList astrRawArgumentsFrom(int k) const;

private:
    bool m_bHasRange = false;
    int m_iRangeFirst = 0;
    int m_iRangeLast = 0;
    int m_iLine = 0;
    int m_iColumn = 0;
    QString m_strReceiver;
    QString m_strCommand;
    QStringList m_astrResultNames;
    QStringList m_astrArguments;
    // The argument text cut at every comma outside quoted text, untrimmed; empty unless parsed
    // from text.
    QStringList m_astrRawArguments;
    // For each argument, the index of its first raw piece.
    std::vector<int> m_aiFirstRawPiece;
};

// The script without "//" comments (outside double quotes, at a line start or after white
// space, ";", ")", "]" or ",").
QString strYStripScriptComments(const QString& strScript);

// "i" or "i,j", optionally inside "vector(...)"; false when it is neither.
bool bY2IntVectorFromString(const QString& strText, int& i, int& j);
