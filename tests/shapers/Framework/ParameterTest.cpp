/*
 * Checks how parameter objects describe themselves and how they store values: type names,
 * defaults, C# attributes, panel heights, accepted text and display text. Values live in the
 * global YEnvironment under names built from the numbered strId, so results are read back both
 * through the object and from the environment. Several tests are sequences in which refused text
 * must leave the value set by the step before, so their rows cannot be reordered freely. Two
 * helpers, one capturing log lines and one answering file dialogs, take effect globally for as
 * long as their objects live.
 */
#include "Framework/ChoiceParameters.h"
#include "Framework/FileParameter.h"
#include "Framework/OperandParameters.h"
#include "Framework/PatternParameter.h"
#include "Framework/ValueParameters.h"
#include "Framework/VectorParameters.h"

#include "Math/Easing.h"
#include "Runtime/Environment.h"
#include "Runtime/LogFile.h"

#include "UserInteractable.h"

#include <gtest/gtest.h>

#include <cfloat>

using namespace Kv;

namespace
{

QString strGlobal(const QString& strVariable)
{
    // The marker tells a variable that was never stored from one that holds an empty string.
    return YEnvironment::oGlobal().strGetVariable(strVariable, QStringLiteral("<absent>"));
}

// Collects the log lines written while it lives.
class CLogCapture
{
public:
    CLogCapture()
    {
        // The lines are static and survive the previous capture, so they are cleared here;
        // otherwise counts would add up from one capture to the next.
        s_astrLines.clear();
        // The lambda captures nothing and therefore writes to the static list rather than to a
        // member of this object.
        YLogFile::poGlobal()->SetCallback([](const char* sz) { s_astrLines.append(QString::fromUtf8(sz)); });
    }
    // Removes the callback instead of restoring an earlier one, so captures must not be nested:
    // the end of the inner one would also silence the outer one.
    ~CLogCapture() { YLogFile::poGlobal()->SetCallback(nullptr); }
    static inline QStringList s_astrLines;
};

} // namespace

TEST(ShaperParameter, IdentifiersValuesAndBaseBehaviour)
{
    // The starting number is read rather than assumed, since parameters made by other tests in the
    // same process move the counter too.
    const uint32_t nFirst = CShaperParameter::nParameterCounter.load();
    auto poA = std::make_shared<CFloatSliderParameter>("fValue", "Value", 0.5f, 0.0f, 1.0f, 2, "");
    // The same name is used twice on purpose. The number appended to it keeps the two variables
    // apart, which is why setting poA further down leaves poB empty.
    auto poB = std::make_shared<CFloatSliderParameter>("fValue", "Value", 0.5f, 0.0f, 1.0f, 2, "");
    EXPECT_EQ(QString("fValue%1").arg(nFirst), poA->strId);
    EXPECT_EQ(QString("fValue%1").arg(nFirst + 1), poB->strId);
    EXPECT_EQ(nFirst + 2, CShaperParameter::nParameterCounter.load());

    // Never stored: empty, not the default. Values are not checked.
    EXPECT_EQ(QString(), poA->strValue());
    poA->SetValue("abc");
    EXPECT_EQ(QString("abc"), poA->strValue());
    // The variable is found under the prefix PROJECT. although strDisplayVariable spells it
    // Project. just below.
    EXPECT_EQ(QString("abc"), strGlobal("PROJECT." + poA->strId));
    EXPECT_EQ(QString(), poB->strValue());
    EXPECT_EQ("Project." + poA->strId, poA->strDisplayVariable());
    EXPECT_EQ(QString("abc"), poA->strDisplayValue());
    EXPECT_FALSE(poA->bIsOperand());
    EXPECT_TRUE(poA->astrAllowedTypes.empty());
}

TEST(ShaperParameter, ValueClassesDescribeThemselves)
{
    struct SCase
    {
        std::shared_ptr<CShaperParameter> po;
        const char* szType;
        const char* szDefault;
        // In these rows a parameter is optional when its default text is not empty. The exception
        // is strB, whose last constructor argument makes it optional with an empty default.
        bool bOptional;
        int nHeight;
        const char* szAttribute;
    };
    // The float bounds change order on their way into the attribute: SFloatBounds lists the
    // maximum's flag and value before the minimum's, the attribute the minimum's first. For fD,
    // {true, false, 10, -0.5} turns into (-0.5, 10, false, true). A plain pair also gives the
    // maximum first and leaves both flags false. Float vector defaults print six decimals, unlike
    // the short form of single floats.
    const SCase aCases[] = {
        {std::make_shared<CBooleanToggleParameter>("bInvert", "Invert", false), "bool", "false", true, 36,
         ""},
        {std::make_shared<CBooleanToggleParameter>("bOn", "On", true), "bool", "true", true, 36, ""},
        {std::make_shared<CIntEditBoxParameter>("iCount", "Count", -3, "x"), "int", "-3", true, 56, ""},
        {std::make_shared<CIntSliderParameter>("iSides", "Sides", 15, 0, 15, ""), "int", "15", true, 64, ""},
        {std::make_shared<CFloatEditBoxParameter>("fA", "A", 0.1f, 2, "mm"), "float", "0.1", true, 56, ""},
        {std::make_shared<CFloatEditBoxParameter>("fB", "B", std::make_pair(FLT_MAX, 0.0f), 1e-7f, 2, "mm"),
         "float", "1e-07", true, 56, "[Attributes.FloatBounds((float)0, (float)3.40282e+38, false, false)]"},
        {std::make_shared<CFloatEditBoxParameter>("fC", "C", SFloatBounds{false, true, FLT_MAX, 0.0f}, 20.0f,
                                                  2, ""),
         "float", "20", true, 56, "[Attributes.FloatBounds((float)0, (float)3.40282e+38, true, false)]"},
        {std::make_shared<CFloatEditBoxParameter>("fD", "D", SFloatBounds{true, false, 10.0f, -0.5f}, 6.5f, 1,
                                                  ""),
         "float", "6.5", true, 56, "[Attributes.FloatBounds((float)-0.5, (float)10, false, true)]"},
        {std::make_shared<CFloatSliderParameter>("fBias", "Bias", 0.0f, -1.0f, 1.0f, 1, ""), "float", "0",
         true, 64, ""},
        {std::make_shared<CFloatVector3Parameter>("vecP", "P", "mm", TY3Vector<float>(0, 0, 1)), "vector",
         "vector(0.000000,0.000000,1.000000)", true, 84, ""},
        {std::make_shared<CIntVector3Parameter>("vecN", "N", "", TY3IntVector<int>(1, -2, 3)), "vector",
         "vector(1,-2,3)", true, 84, ""},
        {std::make_shared<CStringEditBoxParameter>("strA", "A", "", "", false), "string", "", false, 56, ""},
        {std::make_shared<CStringEditBoxParameter>("strB", "B", "", "", true), "string", "", true, 56, ""},
        {std::make_shared<CStringEditBoxParameter>("strC", "C", "x", "", false), "string", "x", true, 56, ""},
        {std::make_shared<CFileParameter>("strFileName", "File", "", "3MF format (3MF)", "*.3mf", false),
         "string", "", false, 72, "[Attributes.Parameter(typeof(Attributes.FileParameter))]"},
        {std::make_shared<CFileParameter>("strFile2", "File", "a.stl", "", "", false), "string", "a.stl",
         true, 72, "[Attributes.Parameter(typeof(Attributes.FileParameter))]"},
    };
    for (const SCase& o : aCases)
    {
        // Adds the parameter name to each failure message, because the checks below are shared by
        // all the rows.
        SCOPED_TRACE(o.po->strName.toStdString());
        EXPECT_EQ(QString(o.szType), o.po->strType);
        EXPECT_EQ(QString(o.szDefault), o.po->strDefault());
        // The C# default equals the plain default for these classes; the boolean operation, tested
        // further down, is a case where the two differ.
        EXPECT_EQ(QString(o.szDefault), o.po->strCSharpDefault());
        EXPECT_EQ(o.bOptional, o.po->bIsOptional());
        EXPECT_EQ(o.nHeight, o.po->nPanelHeight());
        EXPECT_EQ(QString(o.szAttribute), o.po->strAttribute());
        EXPECT_FALSE(o.po->bIsOperand());
    }
}

TEST(ShaperParameter, VectorValuesLiveInThreeVariables)
{
    CFloatVector3Parameter oFloat("vecP", "P", "", TY3Vector<float>());
    // Each component is a variable of its own, and one that was never stored reads as empty, which
    // leaves just the commas. With no single variable to show, the display variable is empty.
    EXPECT_EQ(QString("vector(,,)"), oFloat.strValue());
    EXPECT_EQ(QString(), oFloat.strDisplayVariable());
    const QString strVar = oFloat.strVariableName();
    struct SCase
    {
        const char* szText;
        const char* szValue; // after setting; unchanged when the text does not read
    };
    // Each row starts from the value left by the row before. Z gives the unit vector (0,0,1), and
    // 1,2 is refused for its missing component, so (0,0,1) stays. A single number fills all three
    // components: 2.5 gives (2.5,2.5,2.5), which the incomplete vector(1,2) then leaves alone.
    const SCase aFloatCases[] = {
        {"vector(1,2,3)", "vector(1,2,3)"}, {"Z", "vector(0,0,1)"},
        {"1,2", "vector(0,0,1)"},           {"-x", "vector(-1,0,0)"},
        {"2.5", "vector(2.5,2.5,2.5)"},     {"vector(1,2)", "vector(2.5,2.5,2.5)"},
    };
    for (const SCase& o : aFloatCases)
    {
        oFloat.SetValue(o.szText);
        EXPECT_EQ(QString(o.szValue), oFloat.strValue()) << o.szText;
    }
    // Reads one component directly as a number, showing that the name is the parameter's variable
    // followed by .z.
    EXPECT_EQ(2.5, YEnvironment::oGlobal().dGetVariable(strVar + ".z", 0.0));

    CIntVector3Parameter oInt("vecN", "N", "", TY3IntVector<int>());
    // Integer vectors refuse fractions and axis names, which the float class accepts in part: 1.5
    // and Z both leave (1,2,3). The text 1,x,3 fails as a whole, so no component is written before
    // all three have been read.
    const SCase aIntCases[] = {{"7", "vector(7,7,7)"},
                               {"vector(1, 2, 3)", "vector(1,2,3)"},
                               {"1,x,3", "vector(1,2,3)"},
                               {"1.5", "vector(1,2,3)"},
                               {"Z", "vector(1,2,3)"}};
    for (const SCase& o : aIntCases)
    {
        oInt.SetValue(o.szText);
        EXPECT_EQ(QString(o.szValue), oInt.strValue()) << o.szText;
    }
}

namespace
{

// A user who always picks the same file, or cancels when the answer is empty.
class CPickingUser : public IYUserInteractable
{
public:
    QString strOpenFileDialog(const QString& strCaption, const QString& strFilter, bool bMultiple) override
    {
        // Keeps the arguments of the latest call, with the flag turned into a word so that one
        // list comparison covers all three.
        astrAsked = QStringList{strCaption, strFilter, QString(bMultiple ? "several" : "one")};
        return strAnswer;
    }
    // Starts out empty, which stands for a cancelled dialog until a test assigns a path.
    QString strAnswer;
    QStringList astrAsked;
};

} // namespace

TEST(ShaperParameter, FilePathsAndTheBrowseButton)
{
    CFileParameter oFile("strFileName", "Open", "", "3MF format (3MF)", "*.3mf", false);
    const QString strDisplay = oFile.strDisplayVariable();
    EXPECT_EQ(oFile.strVariableName() + ".DisplayName", strDisplay);

    // The display name is what follows the last separator, and a backslash counts as one here just
    // as a slash does below.
    oFile.SetValue("C:\\models\\part.stl");
    EXPECT_EQ(QString("C:\\models\\part.stl"), oFile.strValue());
    EXPECT_EQ(QString("part.stl"), strGlobal(strDisplay));
    // The name of 40 characters is cut to its first 32 and gets three dots, making 35 in all. The
    // next path has exactly 32 characters and stays whole, which fixes the limit.
    oFile.SetValue("/data/a\\b/" + QString(40, 'n'));
    EXPECT_EQ(QString(32, 'n') + "...", strGlobal(strDisplay));
    oFile.SetValue("/data/" + QString(32, 'm'));
    EXPECT_EQ(QString(32, 'm'), strGlobal(strDisplay));
    // A path as a recipe's text writes it, in double quotes: the value keeps them (it is
    // written back so), the display name shows the file alone.
    const std::pair<const char*, const char*> aQuoted[] = {
        {"\"examples/Bunny/bunny-closed.stl\"", "bunny-closed.stl"},
        {"\"bunny-closed.stl\"", "bunny-closed.stl"},
        {" \"C:\\models\\part.stl\" ", "part.stl"},
        {"\"\"", ""},
    };
    for (const auto& [szValue, szName] : aQuoted)
    {
        oFile.SetValue(szValue);
        // The stored value is the text exactly as given, including the spaces around the quotes in
        // the third row; trimming and unquoting affect the display name alone.
        EXPECT_EQ(QString(szValue), oFile.strValue());
        EXPECT_EQ(QString(szName), strGlobal(strDisplay)) << szValue;
    }
    // The last quoted row left the display name empty, so a visible name is stored again. Without
    // it the next step could not tell a kept name from a cleared one.
    oFile.SetValue("/data/" + QString(32, 'm'));
    // Clearing the path keeps the display name.
    oFile.SetValue("");
    EXPECT_EQ(QString(), oFile.strValue());
    EXPECT_EQ(QString(32, 'm'), strGlobal(strDisplay));

    // Without a handler the button does nothing.
    ASSERT_EQ(nullptr, IYUserInteractable::poGetInstance());
    oFile.OnPanelButton();
    EXPECT_EQ(QString(), oFile.strValue());
    {
        // Constructing the user registers it as the current instance, and leaving this block
        // unregisters it. The block therefore has to end before the final check for a null
        // instance.
        CPickingUser oUser;
        ASSERT_EQ(&oUser, IYUserInteractable::poGetInstance());
        oFile.OnPanelButton(); // cancelled
        // The dialog gets the parameter's format text as caption and its pattern as filter, and is
        // asked for a single file.
        EXPECT_EQ(QStringList({"3MF format (3MF)", "*.3mf", "one"}), oUser.astrAsked);
        EXPECT_EQ(QString(), oFile.strValue());
        oUser.strAnswer = "/models/lid.3mf";
        oFile.OnPanelButton();
        // The picked path is stored as if it had been set by hand, so the display name follows it
        // as well.
        EXPECT_EQ(QString("/models/lid.3mf"), oFile.strValue());
        EXPECT_EQ(QString("lid.3mf"), strGlobal(strDisplay));
    }
    // A handler that went away is no longer reached.
    EXPECT_EQ(nullptr, IYUserInteractable::poGetInstance());
}

TEST(ShaperParameter, UserInteractionDefaultsAnswerEmpty)
{
    // Overrides nothing, so this compiles only while the interface has no pure virtual methods.
    // Its defaults act like a user who cancels each dialog and answers no.
    struct CPlainUser : IYUserInteractable
    {
    } oUser;
    EXPECT_EQ(QString(), oUser.strOpenFileDialog("c", "f", true));
    EXPECT_EQ(QString(), oUser.strSaveFileDialog("c", "f"));
    EXPECT_EQ(QString(), oUser.strOpenFolderDialog("c", "/"));
    EXPECT_FALSE(oUser.bAskQuestion("t", "i"));
}

TEST(ChoiceParameter, DefaultsDisplayItemsAndAttributes)
{
    // An empty default takes the first display item, not its value.
    CAlignmentParameter oAlignment("strAlignment", "Alignment", "");
    // The result is the label Auto, whereas the matching stored value is auto.
    EXPECT_EQ(QString("Auto"), oAlignment.strDefault());
    EXPECT_TRUE(oAlignment.bIsOptional());
    EXPECT_EQ(QString("string"), oAlignment.strType);
    EXPECT_EQ(QString(), oAlignment.strAttribute());
    EXPECT_EQ(QString(), oAlignment.strDisplayVariable());
    EXPECT_EQ(64, oAlignment.nPanelHeight());

    COpenMeshPolicyParameter oOpen("strOpenMeshPolicy", "Open Mesh Policy", "keep");
    EXPECT_EQ(QString("keep"), oOpen.strDefault());
    // The display text is found by position: closefuzzy is the second value, so the second item,
    // Close Fuzzy, is shown. The text strict is not among the values; it is stored anyway and
    // shown unchanged.
    oOpen.SetValue("closefuzzy");
    EXPECT_EQ(QString("closefuzzy"), oOpen.strValue());
    EXPECT_EQ(QString("Close Fuzzy"), oOpen.strDisplayValue());
    oOpen.SetValue("strict");
    EXPECT_EQ(QString("strict"), oOpen.strDisplayValue());

    // The value list is deliberately one longer than the item list, so c at index 2 has no label
    // at that position. The last argument names the enum type that goes into the attribute.
    CComboBoxParameter oEnum("strFormat", "Format", {"A", "B"}, {"a", "b", "c"}, "", "", "", "MyEnum");
    EXPECT_EQ(QString("[Attributes.Parameter(typeof(Attributes.StringEnumParameter<MyEnum>))]"),
              oEnum.strAttribute());
    oEnum.SetValue("c"); // a value without a display item shows as it is
    EXPECT_EQ(QString("c"), oEnum.strDisplayValue());
    // With no items there is nothing to take a default from, so it stays empty and the parameter
    // is not optional.
    CComboBoxParameter oEmpty("strNone", "None", {}, {}, "", "", "", "");
    EXPECT_EQ(QString(), oEmpty.strDefault());
    EXPECT_FALSE(oEmpty.bIsOptional());
}

TEST(ChoiceParameter, OptionTables)
{
    struct SCase
    {
        std::shared_ptr<CComboBoxParameter> po;
        QStringList astrValues;
        QStringList astrItems;
    };
    // Values and items are parallel lists, so position i in one belongs to position i in the
    // other, and both orders matter. The first item also serves as the default when none is given.
    // Axes, channels and easing functions use the same texts for both lists.
    const SCase aCases[] = {
        {std::make_shared<CAlignmentParameter>("a", "", ""),
         {"auto", "stability", "overhangs", "planeOrMinZ", "maxZ", "minZ", "concaveUp", "concaveUpMaxZ",
          "dental2D"},
         {"Auto", "Stability", "Overhangs", "Plane Or Min Z", "Max Z", "Min Z", "Concave Up",
          "Concave Up MaxZ", "Dental 2D"}},
        {std::make_shared<CAxisParameter>("a", "", "Z"), {"X", "Y", "Z"}, {"X", "Y", "Z"}},
        {std::make_shared<CSignedAxisParameter>("a", "", "X+"),
         {"X+", "Y+", "Z+", "X-", "Y-", "Z-"},
         {"X+", "Y+", "Z+", "X-", "Y-", "Z-"}},
        {std::make_shared<CChannelParameter>("a", "", "auto"),
         {"red", "green", "blue", "alpha", "luma", "auto"},
         {"red", "green", "blue", "alpha", "luma", "auto"}},
        {std::make_shared<CCavityPolicyParameter>("a", "", "heuristic"),
         {"fill", "normals", "heuristic"},
         {"Fill", "By Normals", "Heuristic"}},
        {std::make_shared<CNonManifoldMeshPolicyParameter>("a", "", "keep"),
         {"reject", "keep", "fuzzy"},
         {"Reject", "Keep", "Fuzzy"}},
        {std::make_shared<COpenMeshPolicyParameter>("a", "", "keep"),
         {"reject", "closefuzzy", "fuzzy", "keep", "close"},
         {"Reject", "Close Fuzzy", "Fuzzy", "Keep", "Close"}},
        {std::make_shared<CWeldingModeParameter>("a", "", "edge"), {"vertex", "edge"}, {"Vertex", "Edge"}},
        {std::make_shared<CEasingFunctionParameter>("a", "", "EaseInOutPerlin"), astrYEasingNames,
         astrYEasingNames},
    };
    for (const SCase& o : aCases)
    {
        EXPECT_EQ(o.astrValues, o.po->astrValues) << o.astrValues.join(",").toStdString();
        EXPECT_EQ(o.astrItems, o.po->astrItems) << o.astrValues.join(",").toStdString();
        // None of these classes offers a browse button or adds a C# attribute.
        EXPECT_TRUE(o.po->strBrowseLabel.isEmpty() && o.po->strAttribute().isEmpty());
    }
    // The easing row above compares the table with itself, so its size and last entry are checked
    // here separately.
    EXPECT_EQ(32, astrYEasingNames.size());
    EXPECT_EQ(QString("easeInOutPerlin"), astrYEasingNames.last());
}

TEST(ChoiceParameter, BooleanOperation)
{
    CBooleanEnumParameter oOp("eBooleanOp", "BooleanType", 0);
    EXPECT_EQ(QString("Kv.BooleanOp"), oOp.strType);
    // The index 0 selects the first operation. The default is the short value union, while
    // generated C# needs the qualified enum name.
    EXPECT_EQ(QString("union"), oOp.strDefault());
    EXPECT_EQ(QString("Kv.BooleanOp.BOOLEAN_UNION"), oOp.strCSharpDefault());
    EXPECT_TRUE(oOp.bIsOptional());
    EXPECT_EQ(QString(), oOp.strDisplayVariable());
    EXPECT_EQ(64, oOp.nPanelHeight());
    // A qualified enum name is trimmed and translated to its short value:
    // BOOLEAN_DIFFERENCE_SMOOTH becomes differenceSmooth, shown as Difference Smooth. Other text
    // is stored untouched, spaces included. Matching is case-sensitive, so Exclusion is not
    // recognised as a value and is shown as itself, which happens to look like the label.
    const struct
    {
        const char* szSet;
        const char* szStored;
        const char* szShown;
    } aCases[] = {
        {"Kv.BooleanOp.BOOLEAN_EXCLUSION", "exclusion", "Exclusion"},
        {"  Kv.BooleanOp.BOOLEAN_DIFFERENCE_SMOOTH\t", "differenceSmooth", "Difference Smooth"},
        {"exclusion", "exclusion", "Exclusion"},
        {"Exclusion", "Exclusion", "Exclusion"},
        {" union ", " union ", " union "},
        {"kv.booleanop.boolean_union", "kv.booleanop.boolean_union", "kv.booleanop.boolean_union"},
    };
    for (const auto& o : aCases)
    {
        oOp.SetValue(o.szSet);
        EXPECT_EQ(QString(o.szStored), oOp.strValue()) << o.szSet;
        EXPECT_EQ(QString(o.szShown), oOp.strDisplayValue()) << o.szSet;
    }
}

TEST(OperandParameter, KindsAndSlots)
{
    // The general operand accepts these seven kinds, its own among them. The return types float,
    // int, string and vector are not part of the list.
    const QStringList astrAll = {"operand",    "geometry", "assembly", "lattice",
                                 "pointcloud", "density",  "map"};
    struct SCase
    {
        std::shared_ptr<COperandParameter> po;
        const char* szType;
        QStringList astrAllowed;
        bool bOptional;
    };
    // A geometry slot also takes assemblies, lattices and point clouds, but the relation does not
    // run the other way: an assembly slot takes assemblies alone. The flag passed to the
    // constructor decides whether a slot is optional, and rows that pass none expect false.
    const SCase aCases[] = {
        {std::make_shared<COperandParameter>("opInput", true), "operand", astrAll, true},
        {std::make_shared<CGeometryParameter>("geoInput"),
         "geometry",
         {"geometry", "assembly", "lattice", "pointcloud"},
         false},
        {std::make_shared<CAssemblyParameter>("asmInput", true), "assembly", {"assembly"}, true},
        {std::make_shared<CLatticeParameter>("latInput"), "lattice", {"lattice"}, false},
        {std::make_shared<COrientedPointCloudParameter>("latPoints"), "pointcloud", {"pointcloud"}, false},
        {std::make_shared<CDensityParameter>("denMask", true), "density", {"density"}, true},
        {std::make_shared<CDensityParameter>("denInput", false), "density", {"density"}, false},
        {std::make_shared<CMapParameter>("mapInput"), "map", {"map"}, false},
        {std::make_shared<CFloatReturnParameter>(), "float", {"float"}, false},
        {std::make_shared<CIntReturnParameter>(), "int", {"int"}, false},
        {std::make_shared<CStringReturnParameter>(), "string", {"string"}, false},
        {std::make_shared<CVectorReturnParameter>(), "vector", {"vector"}, false},
    };
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(o.szType);
        EXPECT_EQ(QString(o.szType), o.po->strType);
        // The allowed types are copied into a QStringList for the comparison, which makes their
        // order part of the check.
        EXPECT_EQ(o.astrAllowed, QStringList(o.po->astrAllowedTypes.begin(), o.po->astrAllowedTypes.end()));
        EXPECT_EQ(o.bOptional, o.po->bIsOptional());
        EXPECT_TRUE(o.po->bIsOperand());
        EXPECT_EQ(QString(), o.po->strText);
        EXPECT_EQ(QString(), o.po->strDefault());
        EXPECT_EQ(QString(), o.po->strDisplayVariable());
        EXPECT_EQ(QString(), o.po->strPanelXML());
        EXPECT_EQ(56, o.po->nPanelHeight());
    }
    // Return parameters are constructed without a name, so theirs is empty.
    EXPECT_EQ(QString(), CFloatReturnParameter().strName);
}

TEST(PatternParameter, ValueText)
{
    CPatternParameter oPattern("pat", "Pattern");
    EXPECT_EQ(QString("pattern"), oPattern.strType);
    EXPECT_FALSE(oPattern.bIsOptional());
    EXPECT_EQ(208, oPattern.nPanelHeight());
    // The three parts are separate variables, and before the first store they all read as empty.
    EXPECT_EQ(QString("pattern(,,)"), oPattern.strValue());

    // Spaces around the whole text and after the commas are dropped, so the value reads back in a
    // compact form.
    oPattern.SetValue("  pattern(Gyroid, 6.5, 0.5) ");
    EXPECT_EQ(QString("pattern(Gyroid,6.5,0.5)"), oPattern.strValue());
    EXPECT_EQ(6.5, YEnvironment::oGlobal().dGetVariable(oPattern.strVariableName() + ".fPeriod", 0.0));
    // A fourth part is ignored rather than refused: 7 is dropped and the first three are stored.
    oPattern.SetValue("pattern(SchwarzP,10,1,7)");
    EXPECT_EQ(QString("pattern(SchwarzP,10,1)"), oPattern.strValue());
    // The number of parts is what counts, not their content: empty parts and a period that is no
    // number are stored as they are.
    oPattern.SetValue("pattern(,x,)");
    EXPECT_EQ(QString("pattern(,x,)"), oPattern.strValue());

    // Sets a known value that each refused text below must leave in place.
    oPattern.SetValue("pattern(SchwarzP,10,1)");
    // These fail for lack of a closing bracket, for upper case, for having one or two parts
    // instead of three, and for missing the pattern( ) form altogether.
    for (const char* sz :
         {"pattern(", "PATTERN(Gyroid,6,0.5)", "pattern(Gyroid)", "pattern(Gyroid,6)", "Gyroid"})
    {
        // A new capture in each round starts with an empty list, so the count of one below belongs
        // to this text alone.
        CLogCapture oLog;
        oPattern.SetValue(sz);
        EXPECT_EQ(QString("pattern(SchwarzP,10,1)"), oPattern.strValue()) << sz;
        // Must be fatal, because the checks after it index the first line and an empty list has
        // none.
        ASSERT_EQ(1, CLogCapture::s_astrLines.size()) << sz;
        EXPECT_TRUE(CLogCapture::s_astrLines[0].contains("Wrong pattern definition.")) << sz;
        EXPECT_TRUE(CLogCapture::s_astrLines[0].contains("[Warning")) << sz;
    }
}
