/*
 * Checks the panel markup that shaper parameters generate, in part as exact strings and in part
 * through a small parser built on QXmlStreamReader. Exact comparison pins down tabs, attribute
 * order and number formatting, while parsed comparison looks at decoded attribute values.
 * Identifiers end in a number drawn from the shared counter CShaperParameter::nParameterCounter,
 * so expected strings are put together from the object's strId or from the counter as read just
 * before construction. The closing test sends a table of parameters with markup characters in
 * their texts through the parser.
 */
#include "Framework/ChoiceParameters.h"
#include "Framework/FileParameter.h"
#include "Framework/OperandParameters.h"
#include "Framework/PatternParameter.h"
#include "Framework/ValueParameters.h"
#include "Framework/VectorParameters.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>

using namespace Kv;

namespace
{

// One element of a parsed fragment: its name and attributes, in document order.
struct SElement
{
    QString strName;
    // Keyed by local attribute name and sorted by it, so the order in which attributes were
    // written is lost here; the exact string comparisons cover that order.
    std::map<QString, QString> mapAttributes;
};

// Parses a fragment with Qt's XML reader; fails the test unless it is one well-formed
// element tree.
std::vector<SElement> aParse(const QString& strXML)
{
    std::vector<SElement> aElements;
    QXmlStreamReader oReader(strXML);
    // atEnd() also turns true once the reader meets an error, so malformed markup ends the loop
    // instead of hanging it. The error itself is examined after the loop.
    while (!oReader.atEnd())
    {
        // End tags, text and comments are passed over, which flattens the tree: a child follows
        // its parent in the list, with nothing to tell the depth.
        if (oReader.readNext() != QXmlStreamReader::StartElement)
            continue;
        SElement o{oReader.name().toString(), {}};
        // The reader has already decoded entities in the values, so an escaped text compares equal
        // to the text the parameter was given. toString() makes copies that outlive the reader.
        for (const QXmlStreamAttribute& oAttribute : oReader.attributes())
            o.mapAttributes[oAttribute.name().toString()] = oAttribute.value().toString();
        aElements.push_back(o);
    }
    // A non-fatal EXPECT is needed because gtest's ASSERT macros work only in functions returning
    // void. Elements read before the error are still returned to the caller.
    EXPECT_FALSE(oReader.hasError()) << oReader.errorString().toStdString() << "\n" << strXML.toStdString();
    return aElements;
}

// The attribute of the first element named strElement.
QString strAttribute(const std::vector<SElement>& aElements, const QString& strElement,
                     const QString& strName)
{
    // The search stops at the first element of that name, even if a later one has the attribute.
    // The two marker texts tell a missing attribute from a missing element in a failure message.
    for (const SElement& o : aElements)
        if (o.strName == strElement)
        {
            const auto it = o.mapAttributes.find(strName);
            return it == o.mapAttributes.end() ? QStringLiteral("<absent>") : it->second;
        }
    return QStringLiteral("<no element>");
}

} // namespace

TEST(PanelXML, ToggleIsByteExact)
{
    // Read before construction, the counter holds the number that the toggle is about to take: at
    // 7, strId becomes bInvert7. Creating another parameter between this line and the next would
    // break the expected text.
    const uint32_t nId = CShaperParameter::nParameterCounter.load();
    CBooleanToggleParameter oToggle("bInvert", "Invert", false);
    const QString strId = QString("bInvert%1").arg(nId);
    // The number appears in the bound variable alone; the panel and label names use the plain
    // parameter name.
    EXPECT_EQ(
        "<Panel name='bInvert' height='32' width='100%' top='0'>"
        "\t\t<Toggle centerv='50%' left='0' on='false' style='Toggle' variable='Project." +
            strId +
            "'/>"
            "\t\t<Label alignv='center' left='32' name='bInvertLabel' style='RightPanelText' text='Invert' "
            "top='16'/>"
            "</Panel>",
        oToggle.strPanelXML());
}

TEST(PanelXML, EditBoxesAreByteExact)
{
    CIntEditBoxParameter oInt("iCount", "Count", 3, "x");
    EXPECT_EQ("<EditBox\tname='iCount'\tlabel='Count'\ttext='3'\tnumeric='true'\tprecision='0'\tpostfix='x'"
              "\tvariable='Project." +
                  oInt.strId + "'\tstyle='LabelEditBox' width='64'/>",
              oInt.strPanelXML());
    // Unlike the integer box, the float box comes wrapped in a panel 48 high. The text is the
    // short form 0.1, not the longer digits that a float widened to double would show.
    CFloatEditBoxParameter oFloat("fStep", "Step", 0.1f, 2, "mm");
    EXPECT_EQ(
        "<Panel style='TopLeft' height='48' width='100%'><EditBox\tname='fStep'\tlabel='Step'\ttext='0.1'"
        "\tnumeric='true'\tprecision='2'\tpostfix='mm'\tvariable='Project." +
            oFloat.strId + "'\tstyle='LabelEditBox' width='64'/></Panel>",
        oFloat.strPanelXML());
    // The precision of 3 goes into its own attribute and does not round the text: 1e-7 would
    // become 0.000 if it did, yet 1e-07 is expected. The text is read through the parser, as
    // nothing else in this markup matters here.
    CFloatEditBoxParameter oTiny("fTiny", "Tiny", std::make_pair(1.0f, 0.0f), 1e-7f, 3, "");
    EXPECT_EQ(QString("1e-07"), strAttribute(aParse(oTiny.strPanelXML()), "EditBox", "text"));
    // A string box carries neither the numeric nor the precision attribute.
    CStringEditBoxParameter oText("strLabel", "Label", "abc", "px", false);
    EXPECT_EQ("<EditBox\tname='strLabel'\tlabel='Label'\ttext='abc'\tpostfix='px'\tvariable='Project." +
                  oText.strId + "'\tstyle='LabelEditBox' width='64'/>",
              oText.strPanelXML());
}

TEST(PanelXML, SlidersAreByteExact)
{
    // The constructor takes the minimum before the maximum, whereas the markup writes max first,
    // so swapped bounds would show up here.
    CFloatSliderParameter oFloat("fBias", "Bias", 0.0f, -1.0f, 1.0f, 1, "");
    EXPECT_EQ("<Slider name='fBias' text='Bias' default='0'\t\tmax='1' min='-1' unit='' precision='1'"
              "\t\tstyle='Slider' variable='Project." +
                  oFloat.strId + "' width='100%'/>",
              oFloat.strPanelXML());
    // An integer slider uses the same markup with precision 0. The default of 15 equals the
    // maximum, which shows that the upper bound itself can be a default.
    CIntSliderParameter oInt("iSides", "Sides", 15, 0, 15, "n");
    EXPECT_EQ("<Slider name='iSides' text='Sides' default='15'\t\tmax='15' min='0' unit='n' precision='0'"
              "\t\tstyle='Slider' variable='Project." +
                  oInt.strId + "' width='100%'/>",
              oInt.strPanelXML());
}

TEST(PanelXML, VectorPanels)
{
    CIntVector3Parameter oInt("vecN", "Count", "", TY3IntVector<int>(1, 2, 3));
    // The part that the three boxes share stops inside the variable attribute, so that each box
    // can add its own .x, .y or .z and close the quote.
    const QString strIntBox = "\tnumeric='true'\tprecision='0'\tpostfix=''\tvariable='Project." + oInt.strId;
    EXPECT_EQ("<Panel height='72' style='TopLeft' width='100%'>\t<TextBox style='TopLeft,RightPanelText' "
              "text='Count'/>\t<Grid cellSpacing='16' rows='1' style='TopLeft' top='24' width='100%'>"
              "<EditBox\tlabel='X'\ttext='1'" +
                  strIntBox + ".x'\tstyle='LabelEditBox' width='64'/><EditBox\tlabel='Y'\ttext='2'" +
                  strIntBox + ".y'\tstyle='LabelEditBox' width='64'/><EditBox\tlabel='Z'\ttext='3'" +
                  strIntBox + ".z'\tstyle='LabelEditBox' width='64'/>\t</Grid></Panel>",
              oInt.strPanelXML());

    // Values with a fraction, a sign and a very small size check the number format of each
    // component; the surrounding layout is not compared again.
    CFloatVector3Parameter oFloat("vecP", "Point", "mm", TY3Vector<float>(0.5f, -2.0f, 1e-7f));
    const std::vector<SElement> aElements = aParse(oFloat.strPanelXML());
    std::vector<QString> astrTexts;
    for (const SElement& o : aElements)
        if (o.strName == "EditBox")
        {
            // No precision is passed to the constructor, so 3 is the class's own choice for float
            // vectors. The boxes have no name of their own and are told apart by label and
            // variable.
            EXPECT_EQ(QString("3"), o.mapAttributes.at("precision"));
            EXPECT_EQ(QString("mm"), o.mapAttributes.at("postfix"));
            EXPECT_EQ(0u, o.mapAttributes.count("name"));
            astrTexts.push_back(o.mapAttributes.at("text"));
        }
    // Elements are collected in document order, so this also proves that the boxes come as x, y,
    // z.
    EXPECT_EQ((std::vector<QString>{"0.5", "-2", "1e-07"}), astrTexts);
}

TEST(PanelXML, FilePanelIsByteExact)
{
    // The text box binds to the .DisplayName variable, not to the path itself. The two file dialog
    // texts passed here do not appear in the markup.
    CFileParameter oFile("strFileName", "Open 3MF", "", "3MF format (3MF)", "*.3mf", false);
    EXPECT_EQ("<Grid name='strFileName' columns='2' cellSpacing='8,8' style='TopLeft'>"
              "\t<Grid cellSpacing='0,0' columns='1' width='100%' top='0'>"
              "\t\t<Button name='Button' style='SmallPrimaryButton' width='192' text='Open 3MF'/>"
              "\t\t<TextBox name='TextBox' textColor='MapNameColor' style='RightPanelText' width='192' "
              "variable='Project." +
                  oFile.strId +
                  ".DisplayName'/>"
                  "\t</Grid>"
                  "\t<Button name='TrashIcon' enabled='false' style='IconButton' top='-4' icon='IconDelete' "
                  "onClick='$Parent.Button.Show(); $Parent.TextBox.Hide(); Disable();'/>"
                  "</Grid>",
              oFile.strPanelXML());
}

TEST(PanelXML, ComboBoxPanels)
{
    // With no browse button the grid holds the combo box directly. The next case adds a button,
    // which puts the combo box and the button together inside a panel.
    CAxisParameter oAxis("strAxis", "Axis", "Z");
    EXPECT_EQ("<Grid columns='1'><TextBox style='RightPanelText' left='8' height='24' text='Axis'/>"
              "<ComboBox name='strAxis' style='SmallComboButton' width='100%'\t\titems='X,Y,Z' values='X,Y,Z'"
              "\t\tvariable='Project." +
                  oAxis.strId + "' text='Z'/></Grid>",
              oAxis.strPanelXML());

    // The empty default shows the first display item, Steel, rather than its value steel. The
    // click handler names the control by the plain parameter name, while the bound variable uses
    // the numbered strId.
    CComboBoxParameter oBrowse("strMaterial", "Material", {"Steel", "Brass"}, {"steel", "brass"}, "", "File",
                               "materials", "");
    EXPECT_EQ(
        "<Grid columns='1'><TextBox style='RightPanelText' left='8' height='24' text='Material'/>"
        "<Panel style='TopLeft,FullSize'>"
        "<ComboBox name='strMaterial' style='SmallComboButton' width='100%'\t\titems='Steel,Brass' "
        "values='steel,brass'\t\tvariable='Project." +
            oBrowse.strId +
            "' text='Steel'/>"
            "<Button top='32' name='strMaterialButton'\t\tonClick='CSharp.ComboBoxBrowse(strMaterial, File, "
            "materials);'\t\tstyle='SmallPrimaryButton' text='Browse File' width='100%'/></Panel></Grid>",
        oBrowse.strPanelXML());
}

TEST(PanelXML, BooleanOperationTakesOneNumber)
{
    CBooleanEnumParameter oOp("eBooleanOp", "BooleanType", 0);
    // Read after construction, so the difference measures what building the markup takes from the
    // counter. The markup is kept in a string because a second call would take another number.
    const uint32_t nBefore = CShaperParameter::nParameterCounter.load();
    const QString strXML = oOp.strPanelXML();
    EXPECT_EQ(nBefore + 1, CShaperParameter::nParameterCounter.load());
    // The number taken during the call does not surface: the variable is still the one of the
    // parameter itself.
    EXPECT_EQ("<Grid columns='1'><TextBox style='RightPanelText' left='8' height='24' text='BooleanType'/>"
              "<ComboBox name='eBooleanOp' style='SmallComboButton' width='100%'"
              "\t\titems='Union,Difference,Intersection,Exclusion,Difference Smooth' "
              "values='union,difference,intersection,exclusion,differenceSmooth'"
              "\t\tvariable='Project." +
                  oOp.strId + "' text='Union'/></Grid>",
              strXML);
}

TEST(PanelXML, PatternPanelTakesThreeNumbersAndRepeats)
{
    CPatternParameter oPattern("pat", "Pattern");
    const uint32_t nBefore = CShaperParameter::nParameterCounter.load();
    const QString strFirst = oPattern.strPanelXML();
    // The second call happens inside this comparison, so the counter has advanced by two calls of
    // three numbers each, six in all, when it is checked below. The texts match because they are
    // built on the pattern's own strId.
    EXPECT_EQ(strFirst, oPattern.strPanelXML());
    EXPECT_EQ(nBefore + 6, CShaperParameter::nParameterCounter.load());
    const QString strVar = "Project." + oPattern.strId;
    EXPECT_EQ("<Grid columns='1' cellSpacing='8' width='100%'>"
              "<Grid columns='1'><TextBox style='RightPanelText' left='8' height='24' text='Pattern'/>"
              "<ComboBox name='pat.strPattern' style='SmallComboButton' width='100%'"
              "\t\titems='Gyroid,Lidinoid,SchwarzD,SchwarzP' values='Gyroid,Lidinoid,SchwarzD,SchwarzP'"
              "\t\tvariable='" +
                  strVar +
                  ".strPattern' text='Gyroid'/></Grid>"
                  "<Slider name='pat.fPeriod' text='Period' default='6.5'\t\tmax='20' min='3' unit='' "
                  "precision='1'\t\tstyle='Slider' variable='" +
                  strVar +
                  ".fPeriod' width='100%'/>"
                  "<Slider name='pat.fThickness' text='Wall thickness' default='0.5'\t\tmax='1.5' min='0.1' "
                  "unit='' "
                  "precision='1'\t\tstyle='Slider' variable='" +
                  strVar + ".fThickness' width='100%'/></Grid>",
              strFirst);
}

TEST(PanelXML, EveryPanelParsesAndEscapesItsTexts)
{
    // Texts with every character that would break single-quoted markup.
    const QString strNasty = "a'b&c<d>\"e";
    // The text serves as name, label, unit, default and option wherever the constructor takes one,
    // so an attribute that is written unescaped makes the parser report an error.
    const std::shared_ptr<CShaperParameter> apo[] = {
        std::make_shared<CBooleanToggleParameter>(strNasty, strNasty, true),
        std::make_shared<CIntEditBoxParameter>(strNasty, strNasty, 1, strNasty),
        std::make_shared<CIntSliderParameter>(strNasty, strNasty, 1, 0, 2, strNasty),
        std::make_shared<CFloatEditBoxParameter>(strNasty, strNasty, 1.0f, 1, strNasty),
        std::make_shared<CFloatSliderParameter>(strNasty, strNasty, 1.0f, 0.0f, 2.0f, 1, strNasty),
        std::make_shared<CFloatVector3Parameter>(strNasty, strNasty, strNasty, TY3Vector<float>()),
        std::make_shared<CIntVector3Parameter>(strNasty, strNasty, strNasty, TY3IntVector<int>()),
        std::make_shared<CStringEditBoxParameter>(strNasty, strNasty, strNasty, strNasty, false),
        std::make_shared<CFileParameter>(strNasty, strNasty, strNasty, strNasty, strNasty, false),
        std::make_shared<CComboBoxParameter>(strNasty, strNasty, QStringList{strNasty}, QStringList{strNasty},
                                             "", strNasty, strNasty, ""),
        std::make_shared<CAlignmentParameter>(strNasty, strNasty, strNasty),
        std::make_shared<CBooleanEnumParameter>(strNasty, strNasty, 0),
        std::make_shared<CPatternParameter>(strNasty, strNasty),
    };
    for (const std::shared_ptr<CShaperParameter>& po : apo)
    {
        const QString strXML = po->strPanelXML();
        const std::vector<SElement> aElements = aParse(strXML);
        // Stops the whole test here, as an empty list would leave the loops below with nothing to
        // examine.
        ASSERT_FALSE(aElements.empty()) << strXML.toStdString();
        // Every element binding a variable binds one of this parameter's, and the texts read
        // back as they were given.
        bool bTextSeen = false;
        for (const SElement& o : aElements)
            for (const auto& [strAttribute, strValue] : o.mapAttributes)
            {
                // A prefix comparison is needed since vector, pattern and file panels add a
                // component such as .x, .fPeriod or .DisplayName to the variable name.
                if (strAttribute == "variable")
                {
                    EXPECT_TRUE(strValue.startsWith(po->strVariableName())) << strXML.toStdString();
                }
                // One matching attribute is enough for a parameter. A prefix is compared because
                // some names get a suffix, as in the toggle's Label.
                bTextSeen |= strValue.startsWith(strNasty);
            }
        EXPECT_TRUE(bTextSeen) << strXML.toStdString();
    }
    // Both pointers are converted to the base type so that the braced list has a single element
    // type. The empty markup is compared directly, since the XML reader reports an empty document
    // as an error.
    for (const auto& po :
         {std::shared_ptr<CShaperParameter>(std::make_shared<COperandParameter>("op", false)),
          std::shared_ptr<CShaperParameter>(std::make_shared<CVectorReturnParameter>())})
        EXPECT_EQ(QString(), po->strPanelXML());
}
