#include "Framework/Shaper.h"

#include "Framework/BooleanOpText.h"
#include "Framework/SignatureText.h"

#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/QuotedText.h"
#include "Runtime/Translation.h"

namespace Kv
{

namespace
{

// The argument texts of one call and the raw pieces they were cut from.
class CCallArguments
{
public:
    explicit CCallArguments(const YCommand& oCommand) : m_oCommand(oCommand) {}

    int nCount() const { return int(m_oCommand.astrArguments().size()); }
    bool bHas(int k) const { return k >= 0 && k < nCount(); }
    const QString& strAt(int k) const { return m_oCommand.astrArguments().at(k); }
    // The raw pieces from argument k's first one on (empty when there are none).
    QStringList astrRawFrom(int k) const { return m_oCommand.astrRawArgumentsFrom(k); }

private:
    const YCommand& m_oCommand;
};

bool bIsObjectOrValueType(const QString& strType)
{
    return bIsOneOfWords(strType, {"string", "int", "float", "vector", "lattice", "assembly", "geometry",
                                   "density", "operand", "map", "pointcloud"});
}

class CBinder
{
public:
    CBinder(YEnvironment& oEnvironment, const YCommand& oCommand)
        : m_oEnvironment(oEnvironment), m_oArguments(oCommand), m_strCommand(oCommand.strCommand())
    {
    }

    bool bBind(const YCommand& oCommand, const QString& strReturnTypes, const QString& strSignature)
    {
        const QStringList astrReturns = astrSignatureEntries(strReturnTypes);
        const QStringList& astrResults = oCommand.astrResultNames();
        for (int i = 0; i < astrReturns.size() && i < astrResults.size(); ++i)
            m_oEnvironment.AddVariable(std::make_shared<YVariable>(
                QStringLiteral("__return") + QString::number(i), astrResults[i].trimmed()));

        // A nested pattern call names its pattern shaper first; the parameters start after it.
        m_k = m_strCommand.compare(QLatin1String("pattern"), Qt::CaseInsensitive) == 0 ? 1 : 0;
        m_n = 1;
        for (const QString& strEntry : astrSignatureEntries(strSignature))
        {
            if (!bBindParameter(oParseSignatureEntry(strEntry)))
                return false;
            ++m_n;
            ++m_k;
        }
        if (m_oArguments.bHas(m_k))
            return bFail(YTr(": Too many arguments for shaper. "));
        return true;
    }

private:
    bool bBindParameter(const SSignatureEntry& oEntry)
    {
        if (!oEntry.bWellFormed)
            return bFailInSignature();
        QString strText;
        if (m_oArguments.bHas(m_k))
            strText = m_oArguments.strAt(m_k).isEmpty() && oEntry.bHasDefault ? oEntry.strDefault
                                                                              : m_oArguments.strAt(m_k);
        else if (oEntry.bHasDefault)
            strText = oEntry.strDefault;
        else
            return bFail(YTr(": Not enough arguments for shaper. "));
        auto poVariable = std::make_shared<YVariable>(oEntry.strName, strText);

        const QString& strType = oEntry.strType;
        if (strType.compare(QLatin1String("bool"), Qt::CaseInsensitive) == 0)
        {
            for (const YVariable::SValue& oValue : poVariable->vecValues())
                if (!bIsBoolArgumentText(oValue.strText))
                    return bFail(YTr(": Could not convert argument ") + QString::number(m_n) +
                                 YTr(" to 'bool'."));
        }
        else if (bIsObjectOrValueType(strType))
        {
            if (m_oArguments.bHas(m_k) && m_oArguments.strAt(m_k).startsWith(QLatin1Char('"')) &&
                !bUnquote(oEntry.strName, poVariable))
                return false;
        }
        else if (strType.compare(QLatin1String("Kv.BooleanOp"), Qt::CaseInsensitive) == 0)
        {
            // A missing argument is union whatever default the signature shows.
            const int iCode =
                m_oArguments.bHas(m_k) ? iBooleanOpFromText(m_oArguments.strAt(m_k).trimmed()) : 0;
            poVariable = std::make_shared<YVariable>(oEntry.strName, double(iCode));
        }
        else if (strType.compare(QLatin1String("pattern"), Qt::CaseInsensitive) == 0)
        {
            if (m_oArguments.bHas(m_k) && !m_oArguments.strAt(m_k).isEmpty() &&
                !bJoinPattern(oEntry.strName, poVariable))
                return false;
        }
        else
            return bFailInSignature();
        m_oEnvironment.AddVariable(poVariable);
        return true;
    }

    // The statement parser keeps a quoted argument whole, as written: bind the text between its
    // quotes.
    bool bUnquote(const QString& strName, std::shared_ptr<YVariable>& poVariable)
    {
        const QString strQuoted = m_oArguments.strAt(m_k).trimmed();
        if (!bYIsClosedQuotedText(strQuoted))
            return bFail(YTr(": Unterminated string argument."));
        poVariable = std::make_shared<YVariable>(strName, strQuoted.mid(1, strQuoted.size() - 2));
        return true;
    }

    // A nested pattern call: rebuilt from its own raw pieces up to the piece that closes its
    // parenthesis. The count goes per piece, so a parenthesised argument inside it (a vector)
    // leaves it open; parentheses inside quoted text do not count.
    bool bJoinPattern(const QString& strName, std::shared_ptr<YVariable>& poVariable)
    {
        const QString& strArgument = m_oArguments.strAt(m_k);
        if (!bStartsPatternCall(strArgument))
            return bFail(YTr(": Could not convert argument ") + QString::number(m_n) + YTr(" to a ") +
                         QLatin1String("pattern") + YTr(" definition."));
        const QStringList astrPieces = m_oArguments.astrRawFrom(m_k);
        if (astrPieces.isEmpty())
        {
            // Not parsed from text: the argument is the whole call already.
            poVariable = std::make_shared<YVariable>(strName, strArgument);
            return true;
        }
        QString strJoined;
        int iOpen = 0;
        for (int n = 0; n < astrPieces.size(); ++n)
        {
            const QString& strPiece = astrPieces[n];
            if (n > 0)
                strJoined += QLatin1Char(',');
            strJoined += strPiece;
            if (bYHasOutsideQuotes(strPiece, QLatin1Char('(')))
                ++iOpen;
            // Blanks after the closing parenthesis (before the next comma) still close it.
            if (strPiece.trimmed().endsWith(QLatin1Char(')')))
                --iOpen;
            if (iOpen == 0)
                break;
        }
        if (iOpen != 0)
            return bFail(YTr(": Unterminated ") + QLatin1String("pattern") + QLatin1String("() statement."));
        poVariable = std::make_shared<YVariable>(strName, strJoined.trimmed());
        return true;
    }

    bool bFailInSignature()
    {
        return bFail(YTr(": Error in signature near argument ") + QString::number(m_n) +
                     YTr("(internal error)."));
    }

    bool bFail(const QString& strMessage)
    {
        YSetError(m_strCommand + strMessage);
        return false;
    }

    YEnvironment& m_oEnvironment;
    CCallArguments m_oArguments;
    const QString m_strCommand;
    // The argument being bound and the parameter's position in the signature, from 1.
    int m_k = 0;
    int m_n = 1;
};

} // namespace

bool IShaper::bBindCallArguments(YEnvironment& oEnvironment, const YCommand& oCommand,
                                 const QString& strReturnTypes, const QString& strSignature)
{
    return CBinder(oEnvironment, oCommand).bBind(oCommand, strReturnTypes, strSignature);
}

} // namespace Kv
