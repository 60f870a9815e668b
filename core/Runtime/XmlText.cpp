/*
 * Decides which keys and values XML can store. The key check first rejects characters XML cannot
 * carry, then has Qt's reader parse a tiny element with the key as its attribute name; the
 * combined check turns a failure into an error text.
 */
#include "Runtime/XmlText.h"

#include "Runtime/Translation.h"

#include <QXmlStreamReader>

bool bYIsXmlName(const QString& str)
{
    if (str.isEmpty() || iYFirstNonXmlCharacter(str) >= 0)
        return false;
    // The reader decides, as it will when the file is read back: one attribute of exactly
    // this name, no namespace declaration, no prefix, nothing else.
    QXmlStreamReader oReader(QStringLiteral("<x ") + str + QStringLiteral("=\"\"/>"));
    if (!oReader.readNextStartElement())
        return false;
    const QXmlStreamAttributes oAttributes = oReader.attributes();
    // Text that brings markup of its own fails here: a="" b would parse as two attributes, and
    // xmlns as a namespace declaration.
    const bool bOne = oAttributes.size() == 1 && oAttributes[0].qualifiedName() == str &&
                      oAttributes[0].namespaceUri().isEmpty() && oReader.namespaceDeclarations().isEmpty();
    // Reading on to the end of the element lets an error behind the start tag show in hasError.
    oReader.skipCurrentElement();
    return bOne && !oReader.hasError();
}

int iYFirstNonXmlCharacter(const QString& str)
{
    for (int i = 0; i < str.size(); ++i)
    {
        const char16_t c = str[i].unicode();
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            return i;
        if (c == 0xFFFE || c == 0xFFFF)
            return i;
        if (QChar::isHighSurrogate(c))
        {
            // U+1F600 is held as D83D DE00: the pair is accepted whole, and the extra step keeps
            // its low half from being taken for a lone one.
            if (i + 1 < str.size() && QChar::isLowSurrogate(str[i + 1].unicode()))
            {
                ++i;
                continue;
            }
            return i;
        }
        if (QChar::isLowSurrogate(c))
            return i;
    }
    return -1;
}

QString strYXmlKeyValueError(const char* szCaller, const QString& strKey, const QString& strValue)
{
    // Keys are stored lower-cased.
    if (!bYIsXmlName(strKey.toLower()))
        return QLatin1String(szCaller) + YTr(": \"%1\" cannot be a key: a key begins with a letter or \"_\" "
                                             "and holds only letters, digits, "
                                             "\".\", \"-\" and \"_\"")
                                             .arg(strKey);
    // The code is padded to four digits, so a character with code 1 is reported as U+0001.
    const int i = iYFirstNonXmlCharacter(strValue);
    if (i >= 0)
        return QLatin1String(szCaller) +
               YTr(": the value of \"%1\" holds the character U+%2, which a project file cannot store")
                   .arg(strKey, QString::number(strValue[i].unicode(), 16)
                                    .toUpper()
                                    .rightJustified(4, QLatin1Char('0')));
    return QString();
}
