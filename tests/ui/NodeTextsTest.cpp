// The node editor's texts: display names, display values, documentation lines and the
// attribute escaping, each against a table.

#include "NodeEditor/NodeTexts.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace
{

// One table row. Both texts are read as UTF-8 and compared exactly, and szIn also labels a failed
// row.
struct STextCase
{
    const char* szIn;
    const char* szOut;
};

} // namespace

TEST(NodeTexts, PrettyNamesDropTypePrefixesAndSplitWords)
{
    // A lower-case prefix goes only when a capital follows it: "fRadius" loses its f, "density"
    // keeps its d. A run of capitals stays together ("AB"), and a split comes before a group of
    // digits but not after it, so "a12b" gives "A 12b".
    const STextCase aCases[] = {{"fRadius", "Radius"},        {"nIterations2", "Iterations 2"}, {"density", "Density"},
                                {"strFileName", "File Name"}, {"vecAB", "AB"},                  {"fObject", "Object"},
                                {"x", "X"},                   {"", ""},                         {"a12b", "A 12b"}};
    for (const STextCase& o : aCases)
        EXPECT_EQ(Kv::strPrettyName(QString::fromUtf8(o.szIn)), QString::fromUtf8(o.szOut)) << o.szIn;
}

TEST(NodeTexts, DisplayValuesShortenNumbersVectorsAndEnumerations)
{
    // The vector call is matched in any letter case and each part is trimmed and shortened by
    // itself. 123456789.5 stays as given because six digits would turn it into 1.23457e+08.
    // "name.Value" stays whole, unlike "Type.Name.VALUE_2", whose tail is all capitals, digits and
    // underscores.
    const STextCase aCases[] = {
        {"2.500000", "2.5"},
        {" 2.500000 ", "2.5"},
        {"vector(1.0,2.5,3)", "1, 2.5, 3"},
        {"VECTOR( 1.000000 , -2.25 ,3)", "1, -2.25, 3"},
        {"Type.Name.VALUE_2", "VALUE_2"},
        {"Kv.BooleanOp.BOOLEAN_UNION", "BOOLEAN_UNION"},
        {"0.000001", "0.000001"},   // its 6-digit form needs an exponent
        {"123456789.5", "123456789.5"},
        {"7", "7"},
        {"file.stl", "file.stl"},   // not a number, tail not an enumeration name
        {".5", "0.5"},
        {"name.Value", "name.Value"},
    };
    for (const STextCase& o : aCases)
        EXPECT_EQ(Kv::strDisplayValue(QString::fromUtf8(o.szIn)), QString::fromUtf8(o.szOut)) << o.szIn;
}

TEST(NodeTexts, DocumentationLinesComeFromBackquotedWholeWords)
{
    // fRadiusScale stands before fRadius on purpose: a search that matched only the start of a
    // name would return the wrong line for fRadius.
    const QString strDescription = QStringLiteral("Makes a sphere.\n"
                                                  "`fRadiusScale` scales the radius\n"
                                                  "  `fRadius`: radius of the sphere  \n"
                                                  "`nCount`.)\n"
                                                  "`nCount` number of spheres");
    EXPECT_EQ(Kv::strParameterDoc(strDescription, QStringLiteral("fRadius")), QStringLiteral("fRadius: radius of the sphere"));
    EXPECT_EQ(Kv::strParameterDoc(strDescription, QStringLiteral("fRadiusScale")),
              QStringLiteral("fRadiusScale scales the radius"));
    // The first line leaves nothing after its point and parenthesis; the next line documents it.
    EXPECT_EQ(Kv::strParameterDoc(strDescription, QStringLiteral("nCount")), QStringLiteral("nCount number of spheres"));
    EXPECT_EQ(Kv::strParameterDoc(QStringLiteral("`nOnly`.)"), QStringLiteral("nOnly")), QString());
    // Part of a quoted name is no match.
    EXPECT_EQ(Kv::strParameterDoc(strDescription, QStringLiteral("Radius")), QString());
    EXPECT_EQ(Kv::strParameterDoc(strDescription, QString()), QString());
    EXPECT_EQ(Kv::strParameterDoc(QStringLiteral("fRadius: no quotes here"), QStringLiteral("fRadius")), QString());
}

TEST(NodeTexts, EscapedTextReadsBackLiterallyFromEitherQuote)
{
    // Holds both kinds of quote, so one of them always equals the delimiter. The line break must
    // be escaped too, since an XML reader turns a raw one inside an attribute into a space.
    const QString strHostile = QStringLiteral("x' onClick='CSharp.Evil()\" <Panel/> & \n end");
    for (const char* szQuote : {"'", "\""})
    {
        const QString strQuote = QString::fromLatin1(szQuote);
        const QString strXml =
            QStringLiteral("<E a=") + strQuote + Kv::strXmlEscape(strHostile) + strQuote + QStringLiteral("/>");
        QXmlStreamReader oReader(strXml);
        ASSERT_TRUE(oReader.readNextStartElement()) << szQuote;
        // A quote that ended the value early would let onClick through as a second attribute.
        EXPECT_EQ(oReader.attributes().size(), 1);
        EXPECT_EQ(oReader.attributes().value(QStringLiteral("a")).toString(), strHostile);
        // An empty element is reported as a start and then an end, so anything else here means
        // that markup leaked out of the value.
        oReader.readNext();
        EXPECT_TRUE(oReader.isEndElement());
        EXPECT_FALSE(oReader.hasError());
    }
}
