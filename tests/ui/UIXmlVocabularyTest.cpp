// docs/ui-xml.md, the UI XML vocabulary an app author reads, against the program: its
// elements are exactly those the engine's element factories make (each one made from its
// tag), and every attribute it names is one the toolkit's sources read.

#include "UIHarness.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

using namespace UITest;

namespace
{

class UIXmlVocabulary : public CRootTest
{
};

QString strReadSource(const QString& strPath)
{
    QFile oFile(QStringLiteral(PLEXA_TEST_DATA_DIR "/../../") + strPath);
    EXPECT_TRUE(oFile.open(QIODevice::ReadOnly)) << strPath.toStdString();
    return QString::fromUtf8(oFile.readAll());
}

// The names in backticks of a text.
QStringList astrQuoted(const QString& str)
{
    QStringList astr;
    for (auto it = QRegularExpression(QStringLiteral("`([A-Za-z]+)`")).globalMatch(str); it.hasNext();)
        astr << it.next().captured(1);
    return astr;
}

// The page's sections by their "## " heading.
QMap<QString, QString> mapSections(const QString& strPage)
{
    QMap<QString, QString> map;
    QString strHeading;
    for (const QString& strLine : strPage.split('\n'))
    {
        if (strLine.startsWith(QLatin1String("## ")))
            strHeading = strLine.mid(3);
        else if (!strHeading.isEmpty())
            map[strHeading] += strLine + '\n';
    }
    return map;
}

// Column n (from 0) of each row of the section's tables, header and rule skipped.
QStringList astrColumn(const QString& strSection, int n)
{
    QStringList astr;
    for (const QString& strLine : strSection.split('\n'))
    {
        const QStringList astrCells = strLine.split('|');
        if (!strLine.startsWith('|') || astrCells.size() < n + 3 || strLine.startsWith(QLatin1String("|---")))
            continue;
        astr << astrCells[n + 1];
    }
    return astr.mid(1); // the header
}

} // namespace

TEST_F(UIXmlVocabulary, PageMatchesTheFactoriesAndTheSources)
{
    const QMap<QString, QString> mapPage = mapSections(strReadSource("docs/ui-xml.md"));
    ASSERT_TRUE(mapPage.contains("Elements") && mapPage.contains("Attributes of every element") &&
                mapPage.contains("Resources (children of `UI`)"));

    // The engine's factories, as their one list defines them: a tag in quotes, or the
    // element class's own factory, whose tag is the class's name.
    const QString strList = strReadSource("LibYUI/Source/ElementFactoryList.cpp");
    QStringList astrFactories;
    for (auto it = QRegularExpression(QStringLiteral("CFactory s_o\\w+Factory\\(\"(\\w+)\"\\);"))
                       .globalMatch(strList);
         it.hasNext();)
        astrFactories << it.next().captured(1);
    for (auto it =
             QRegularExpression(QStringLiteral("::C(\\w+)::CFactory s_o\\w+Factory;")).globalMatch(strList);
         it.hasNext();)
        astrFactories << it.next().captured(1);
    ASSERT_GE(astrFactories.size(), 17);

    QStringList astrElements;
    for (const QString& strCell : astrColumn(mapPage["Elements"], 0))
        astrElements << astrQuoted(strCell);
    EXPECT_EQ(QSet<QString>(astrElements.begin(), astrElements.end()),
              QSet<QString>(astrFactories.begin(), astrFactories.end()));

    // Each element is made from its tag, as its class.
    YRootElement& oRoot = oMakeRoot(400, 300);
    for (const QString& strTag : astrElements)
    {
        const std::shared_ptr<YElement> po =
            YElement::CFactory::poCreateFromXml(QStringLiteral("<%1 name=\"Probe\"/>").arg(strTag), &oRoot);
        ASSERT_TRUE(po) << strTag.toStdString();
        EXPECT_EQ(po->strClassName(), strTag);
    }

    // Every attribute the page names is a text the toolkit reads.
    QSet<QString> aLiterals;
    for (QDirIterator it(QStringLiteral(PLEXA_TEST_DATA_DIR "/../../LibYUI/Source"), {"*.cpp", "*.h"},
                         QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
    {
        QFile oFile(it.next());
        ASSERT_TRUE(oFile.open(QIODevice::ReadOnly));
        for (auto m = QRegularExpression(QStringLiteral("\"([A-Za-z]+)\""))
                          .globalMatch(QString::fromUtf8(oFile.readAll()));
             m.hasNext();)
            aLiterals.insert(m.next().captured(1));
    }
    QStringList astrAttributes;
    for (const QString& strCell : astrColumn(mapPage["Elements"], 1))
        astrAttributes << astrQuoted(strCell.section(QStringLiteral("as `"), 0, 0) +
                                     strCell.section(QStringLiteral("`, and "), 1));
    for (const QString& strCell : astrColumn(mapPage["Attributes of every element"], 0))
        astrAttributes << astrQuoted(strCell);
    for (const QString& strCell : astrColumn(mapPage["Resources (children of `UI`)"], 1))
        astrAttributes << astrQuoted(strCell);
    for (const QString& strCell : astrColumn(mapPage["Resources (children of `UI`)"], 0))
        astrAttributes << astrQuoted(strCell);
    ASSERT_GT(astrAttributes.size(), 150);
    for (const QString& str : astrAttributes)
        EXPECT_TRUE(aLiterals.contains(str)) << str.toStdString();
}
