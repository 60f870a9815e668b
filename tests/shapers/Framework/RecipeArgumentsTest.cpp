// The recipe's argument getters: which value or item an iteration reads, the conversions,
// the ranges and every message they report.
#include "Framework/CallArguments.h"
#include "Framework/Recipe.h"

#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "GeometryInstance/LatticeInstance.h"
#include "GeometryInstance/OrientedPointCloudInstance.h"
#include "GeometryInstance/ValueOperand.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"
#include "UVMap/MapOperand.h"
#include "UVMap/UVMap.h"

#include "support/ErrorRecorder.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Kv;

namespace
{

// The tests compare these items by pointer, so an instance with neither of its constructor
// arguments set is enough.
std::shared_ptr<CDensityInstance> poDensity()
{
    return std::make_shared<CDensityInstance>(nullptr, nullptr);
}

// The items are put in directly, so nothing here ties their kind to eType. ListGetters relies on
// that to build a density operand with a value item inside.
std::shared_ptr<IOperand> poOperandOf(std::vector<std::shared_ptr<IOperand::IItem>> apoItems,
                                      IOperand::EOperandType eType)
{
    std::shared_ptr<IOperand> po = IOperand::poCreateForType(eType);
    po->m_apoItems = std::move(apoItems);
    return po;
}

// Every text becomes one item, an empty text too, so positions in the operand match positions in
// the list.
std::shared_ptr<IOperand> poValues(const QStringList& astrTexts)
{
    std::vector<std::shared_ptr<IOperand::IItem>> apo;
    for (const QString& str : astrTexts)
        apo.push_back(std::make_shared<CValueOperand::CValueItem>(str));
    return poOperandOf(std::move(apo), IOperand::OPERAND_TYPE_VALUE);
}

// A call environment at iteration iIndex with one parameter variable P.
class CCall
{
public:
    // An empty list leaves P out of the environment altogether, which is how the absent parameter
    // is tested. A variable that exists but has no values is another case, and ListGetters builds
    // it by hand.
    CCall(const QStringList& astrValues, int iIndex = 0)
    {
        if (!astrValues.isEmpty())
            oEnv.AddVariable(std::make_shared<YVariable>("P", astrValues));
        oEnv.AddVariable(std::make_shared<YVariable>("__index", double(iIndex)));
    }
    YEnvironment oEnv;
};

// The recorder lives as long as the test, so messages pile up across calls. A test that compares
// messages case by case has to clear oErrors first, while ListGetters lets five failures gather
// and compares them together.
class RecipeArguments : public ::testing::Test
{
protected:
    RecipeArguments() : oRecipe(QString(), 10.0f) {}

    QStringList astrErrors() const { return oErrors.astrErrors; }

    CRecipe oRecipe;
    TestSupport::CErrorRecorder oErrors;
};

} // namespace

TEST_F(RecipeArguments, DensityItemByIterationAndByListOfNames)
{
    const std::vector<std::shared_ptr<IOperand::IItem>> apo{poDensity(), poDensity(), poDensity()};
    oRecipe.m_oStoredOperands["three"] = poOperandOf(apo, IOperand::OPERAND_TYPE_DENSITY);
    // Each of d0, d1 and d2 holds a second item that no case expects. With several names the
    // iteration picks the name and then the first item of its operand: {"d0", "d1", "d2"} at 1
    // gives d1's first item. Applying the iteration to the items as well would return the second
    // one and fail.
    const std::shared_ptr<IOperand::IItem> apoFirst[] = {poDensity(), poDensity(), poDensity()};
    for (int n = 0; n < 3; ++n)
        oRecipe.m_oStoredOperands[QString("d%1").arg(n)] =
            poOperandOf({apoFirst[n], poDensity()}, IOperand::OPERAND_TYPE_DENSITY);

    struct SCase
    {
        QStringList astrValues;
        int iIndex;
        // Compared by identity, so the getter must hand out the stored item itself and not a copy
        // of it.
        std::shared_ptr<IOperand::IItem> poExpected;
    };
    const SCase aCases[] = {
        {{"three"}, 0, apo[0]},
        {{"three"}, 1, apo[1]},
        {{"three"}, 2, apo[2]},
        {{"three"}, 7, apo[2]}, // clamped to the last item
        {{"d0", "d1", "d2"}, 0, apoFirst[0]},
        {{"d0", "d1", "d2"}, 1, apoFirst[1]},
        {{"d0", "d1", "d2"}, 2, apoFirst[2]},
        {{"d0", "d1", "d2"}, 5, apoFirst[2]},
    };
    for (const SCase& o : aCases)
    {
        CCall oCall(o.astrValues, o.iIndex);
        std::shared_ptr<CDensityInstance> po;
        EXPECT_TRUE(oRecipe.bGetDensityArgument(oCall.oEnv, "S", "P", po))
            << o.astrValues.join(",").toStdString();
        EXPECT_EQ(o.poExpected, po) << o.astrValues.join(",").toStdString() << " at " << o.iIndex;
    }
    EXPECT_TRUE(astrErrors().isEmpty());
}

// The call's list position: item min(position, last) for every reader; at a negative index
// (no position) an operand's item is none, while the getters and a filter's input read as at
// the first position.
TEST_F(RecipeArguments, EveryReaderOfTheListPositionPicksTheSameItem)
{
    const std::vector<std::shared_ptr<IOperand::IItem>> apo{poDensity(), poDensity(), poDensity()};
    oRecipe.m_oStoredOperands["three"] = poOperandOf(apo, IOperand::OPERAND_TYPE_DENSITY);
    // Covers both sides of the three items. At -5 the getters read item 0 while poReadListItem
    // gives none; at 2 all of them agree on the last item; at 100 they still read item 2.
    for (const int iIndex : {-5, -1, 0, 1, 2, 3, 100})
    {
        // What the getters should read: the index brought into 0 to 2, the positions that exist.
        const std::shared_ptr<IOperand::IItem> poRead = apo[std::clamp(iIndex, 0, 2)];
        const std::shared_ptr<IOperand::IItem> poPicked = iIndex < 0 ? nullptr : poRead;
        CCall oCall({"three"}, iIndex);
        std::shared_ptr<CDensityInstance> poGot;
        EXPECT_TRUE(oRecipe.bGetDensityArgument(oCall.oEnv, "S", "P", poGot)) << iIndex;
        EXPECT_EQ(std::shared_ptr<IOperand::IItem>(poGot), poRead) << iIndex;
        EXPECT_EQ(std::shared_ptr<IOperand::IItem>(poReadIndexedDensity(oCall.oEnv, oRecipe, "P")), poRead)
            << iIndex;
        EXPECT_EQ(poReadListItem(*oRecipe.m_oStoredOperands["three"], oCall.oEnv), poPicked) << iIndex;
        // The index itself is not clamped, as this function knows nothing of the list: 100 comes
        // back as 100, and just a negative index becomes no value. Clamping is left to whoever
        // reads the item.
        EXPECT_EQ(oReadListIndex(oCall.oEnv), iIndex < 0 ? std::nullopt : std::optional<size_t>(iIndex))
            << iIndex;
    }
    EXPECT_TRUE(astrErrors().isEmpty());
}

// Float, double and int getters share one order of work: find the text for the iteration, convert
// it, store it in the output, then check the range. A false result can therefore come with a
// changed output, and callers must go by the return value.
TEST_F(RecipeArguments, NumbersPickTheIterationsValueAndSetTheOutputBeforeTheRange)
{
    oRecipe.m_oStoredOperands["half"] = poValues({"2.5"});
    oRecipe.m_oStoredOperands["word"] = poValues({"abc"});

    struct SCase
    {
        const char* szName;
        QStringList astrValues;
        int iIndex;
        bool bOk;
        // The output after the call, for failures too. The value -99 means the getter left it
        // untouched because nothing could be converted.
        double dExpected;
        QString strError;
    };
    // The float getter with range [1, 10] (and [-1e7, 2.5e-5] where named "tiny").
    const SCase aFloat[] = {
        {"last value repeats", {"1", "2"}, 5, true, 2.0, {}},
        {"below range", {"0.5"}, 0, false, 0.5, "S: value out of range [1...10] for parameter 'P'."},
        {"from value operand", {"half"}, 0, true, 2.5, {}},
        {"text", {"abc"}, 0, false, -99, "S: missing or invalid value for parameter 'P'."},
        {"text value operand", {"word"}, 0, false, -99, "S: missing or invalid value for parameter 'P'."},
        {"absent", {}, 0, false, -99, "S: missing or invalid value for parameter 'P'."},
    };
    for (const SCase& o : aFloat)
    {
        oErrors.astrErrors.clear();
        CCall oCall(o.astrValues, o.iIndex);
        // Starts at a number no case supplies, to tell an output left alone from one written
        // before the range check refused it. For "0.5" the call fails and f is 0.5; for "abc" it
        // fails and f stays -99.
        float f = -99;
        EXPECT_EQ(o.bOk, oRecipe.bGetFloatArgument(oCall.oEnv, "S", "P", f, 1.0f, 10.0f)) << o.szName;
        EXPECT_FLOAT_EQ(float(o.dExpected), f) << o.szName;
        EXPECT_EQ(o.strError.isEmpty() ? QStringList() : QStringList(o.strError), astrErrors()) << o.szName;
    }

    // Double ranges are written with 6 significant digits in the shorter notation.
    oErrors.astrErrors.clear();
    // 3 lies far above the upper limit of 0.000025, so this fails on the range, with the value
    // already in d. The message shows how the limits are written, with a signed two-digit
    // exponent.
    CCall oBig({"3"});
    double d = 0;
    EXPECT_FALSE(oRecipe.bGetDoubleArgument(oBig.oEnv, "S", "P", d, -1.5e7, 2.5e-5));
    EXPECT_EQ(3.0, d);
    EXPECT_EQ(QStringList("S: value out of range [-1.5e+07...2.5e-05] for parameter 'P'."), astrErrors());

    // Ints: a literal must be whole, a stored value is truncated.
    const SCase aInt[] = {
        {"fraction", {"2.5"}, 0, false, -99, "S: missing or invalid value for parameter 'P'."},
        {"value operand", {"half"}, 0, true, 2, {}},
        {"whole", {"7"}, 0, true, 7, {}},
        {"above range", {"11"}, 0, false, 11, "S: value out of range [0...10] for parameter 'P'."},
        {"beyond 32 bits", {"3e9"}, 0, false, -99, "S: missing or invalid value for parameter 'P'."},
    };
    // The literal "2.5" is refused outright, yet the operand holding 2.5 gives 2. The literal 3e9
    // is whole but above 2147483647, the largest 32-bit int, so it counts as invalid rather than
    // out of range and i keeps -99.
    for (const SCase& o : aInt)
    {
        oErrors.astrErrors.clear();
        CCall oCall(o.astrValues, o.iIndex);
        int i = -99;
        EXPECT_EQ(o.bOk, oRecipe.bGetIntArgument(oCall.oEnv, "S", "P", i, 0, 10)) << o.szName;
        EXPECT_EQ(int(o.dExpected), i) << o.szName;
        EXPECT_EQ(o.strError.isEmpty() ? QStringList() : QStringList(o.strError), astrErrors()) << o.szName;
    }
}

TEST_F(RecipeArguments, BoolsStringsAndVectors)
{
    oRecipe.m_oStoredOperands["on"] = poValues({"1"});
    oRecipe.m_oStoredOperands["v"] = poValues({"4,5,6"});
    struct SBool
    {
        QStringList astrValues;
        bool bOk;
        bool bExpected;
        QString strError;
    };
    // An empty text has a message of its own, apart from that of an absent parameter. A word such
    // as "yes" is no error but reads as false, and "TRUE" shows that letter case does not matter.
    // "on" is the name of the operand stored above, whose value is 1, not a word for true.
    const SBool aBool[] = {
        {{""}, false, true, "S: missing value for parameter 'P'."},
        {{"yes"}, true, false, {}},
        {{"TRUE"}, true, true, {}},
        {{"on"}, true, true, {}},
        {{}, false, true, "S: missing or invalid value for parameter 'P'."},
    };
    for (const SBool& o : aBool)
    {
        oErrors.astrErrors.clear();
        CCall oCall(o.astrValues);
        // Starts as true so that a false written for "yes" can be told from an output that a
        // failing call left alone.
        bool b = true;
        EXPECT_EQ(o.bOk, oRecipe.bGetBoolArgument(oCall.oEnv, "S", "P", b))
            << o.astrValues.join(",").toStdString();
        EXPECT_EQ(o.bExpected, b) << o.astrValues.join(",").toStdString();
        EXPECT_EQ(o.strError.isEmpty() ? QStringList() : QStringList(o.strError), astrErrors());
    }

    QString str;
    // At iteration 1 the second text is picked, as with numbers. Neither text names a stored
    // operand, so it is returned as it stands.
    CCall oText({"a", "b"}, 1);
    EXPECT_TRUE(oRecipe.bGetStringArgument(oText.oEnv, "S", "P", str));
    EXPECT_EQ("b", str);
    // A text that names a stored value operand is replaced by the operand's value, so a string
    // argument cannot be spelled like a stored name and still arrive literally.
    CCall oStored({"on"});
    EXPECT_TRUE(oRecipe.bGetStringArgument(oStored.oEnv, "S", "P", str));
    EXPECT_EQ("1", str);

    TY3Vector<float> vec(0, 0, 0);
    CCall oVector({"vector(1,2,3)"});
    EXPECT_TRUE(oRecipe.bGetVectorArgument(oVector.oEnv, "S", "P", vec));
    EXPECT_EQ(TY3Vector<float>(1, 2, 3), vec);
    // Inside a stored value the three numbers stand bare, without the vector(...) that the literal
    // above uses.
    CCall oStoredVector({"v"});
    EXPECT_TRUE(oRecipe.bGetVectorArgument(oStoredVector.oEnv, "S", "P", vec));
    EXPECT_EQ(TY3Vector<float>(4, 5, 6), vec);
    oErrors.astrErrors.clear();
    // The closing parenthesis is missing. The vector still holds 4, 5, 6 from the call before,
    // which shows that a failed conversion does not write part of its result.
    CCall oBad({"vector(1,2"});
    EXPECT_FALSE(oRecipe.bGetVectorArgument(oBad.oEnv, "S", "P", vec));
    EXPECT_EQ(TY3Vector<float>(4, 5, 6), vec);
    EXPECT_EQ(QStringList("S: missing or invalid value for parameter 'P'."), astrErrors());
}

// Runs the getters for single objects through one table. Each must find an operand of its kind
// without a message, and for a name nobody stored must return false and name its own kind in the
// message.
TEST_F(RecipeArguments, ObjectGettersFindTheirKindAndReportTheirOwnNotFound)
{
    const auto poAssembly = std::make_shared<CAssemblyInstance>(nullptr);
    const auto poLattice = std::make_shared<CLatticeInstance>(nullptr);
    const auto poCloud = std::make_shared<COrientedPointCloudInstance>(nullptr);
    const auto poMap = std::make_shared<CUVMap>();
    const auto poField = poDensity();
    oRecipe.m_oStoredOperands["a"] = poOperandOf({poAssembly}, IOperand::OPERAND_TYPE_ASSEMBLY);
    oRecipe.m_oStoredOperands["l"] = poOperandOf({poLattice}, IOperand::OPERAND_TYPE_LATTICE);
    oRecipe.m_oStoredOperands["c"] = poOperandOf({poCloud}, IOperand::OPERAND_TYPE_POINTCLOUD);
    // This operand is made straight from the map, and the table below expects that same map
    // pointer from both the map getter and the general operand getter.
    oRecipe.m_oStoredOperands["m"] = std::make_shared<CMapOperand>(poMap);
    oRecipe.m_oStoredOperands["d"] = poOperandOf({poField}, IOperand::OPERAND_TYPE_DENSITY);
    oRecipe.m_oStoredOperands["empty"] = poOperandOf({}, IOperand::OPERAND_TYPE_DENSITY);

    // Each getter finds its kind under its name and reports its kind under another.
    struct SCase
    {
        const char* szKind;
        const char* szName;
        // The getters have different output types, so each is wrapped to return a
        // shared_ptr<void>, which is null when the getter returned false. Comparing with
        // poExpected then checks success and identity at once.
        std::function<std::shared_ptr<void>(const YEnvironment&)> fnGet;
        std::shared_ptr<void> poExpected;
    };
    const auto fnAssembly = [&](const YEnvironment& o)
    {
        std::shared_ptr<CAssemblyInstance> po;
        return oRecipe.bGetAssemblyArgument(o, "S", "P", po) ? std::shared_ptr<void>(po) : nullptr;
    };
    const auto fnLattice = [&](const YEnvironment& o)
    {
        std::shared_ptr<CLatticeInstance> po;
        return oRecipe.bGetLatticeArgument(o, "S", "P", po) ? std::shared_ptr<void>(po) : nullptr;
    };
    const auto fnMap = [&](const YEnvironment& o)
    {
        std::shared_ptr<CUVMap> po;
        return oRecipe.bGetMapArgument(o, "S", "P", po) ? std::shared_ptr<void>(po) : nullptr;
    };
    const auto fnDensity = [&](const YEnvironment& o)
    {
        std::shared_ptr<CDensityInstance> po;
        return oRecipe.bGetDensityArgument(o, "S", "P", po) ? std::shared_ptr<void>(po) : nullptr;
    };
    // Passes false for the last argument, which keeps densities out; the point cloud stored as "c"
    // is accepted as geometry.
    const auto fnGeometry = [&](const YEnvironment& o)
    {
        std::shared_ptr<CGeometryInstance> po;
        return oRecipe.bGetGeometryArgument(o, "S", "P", po, false) ? std::shared_ptr<void>(po) : nullptr;
    };
    const auto fnOperand = [&](const YEnvironment& o)
    {
        std::shared_ptr<IOperand::IItem> po;
        return oRecipe.bGetOperandArgument(o, "S", "P", po) ? std::shared_ptr<void>(po) : nullptr;
    };
    const auto fnColor = [&](const YEnvironment& o)
    {
        std::shared_ptr<TColorField> po;
        return oRecipe.bGetColorArgument(o, "S", "P", po) ? std::shared_ptr<void>(po) : nullptr;
    };
    // Color has no stored operand here, so its name is null and the loop checks just its not-found
    // message.
    const SCase aCases[] = {
        {"assembly", "a", fnAssembly, poAssembly}, {"lattice", "l", fnLattice, poLattice},
        {"image map", "m", fnMap, poMap},          {"density", "d", fnDensity, poField},
        {"geometry", "c", fnGeometry, poCloud},    {"operand", "m", fnOperand, poMap},
        {"color", nullptr, fnColor, nullptr},
    };
    for (const SCase& o : aCases)
    {
        if (o.szName)
        {
            oErrors.astrErrors.clear();
            CCall oFound({o.szName});
            EXPECT_EQ(o.poExpected, o.fnGet(oFound.oEnv)) << o.szKind;
            EXPECT_TRUE(astrErrors().isEmpty()) << o.szKind;
        }
        oErrors.astrErrors.clear();
        // No operand is stored under this name, so the message has to quote the name and the kind:
        // for the first row, "S: assembly 'nothing' not found for parameter 'P'."
        CCall oOther({"nothing"});
        EXPECT_EQ(nullptr, o.fnGet(oOther.oEnv)) << o.szKind;
        EXPECT_EQ(QStringList(QString("S: %1 'nothing' not found for parameter 'P'.").arg(o.szKind)),
                  astrErrors());
    }

    // Geometry takes a density only when allowed; an operand without items is not found.
    std::shared_ptr<CGeometryInstance> poGeometry;
    // The same density is refused with false and returned with true. The refusal reports a
    // message, which is why the recorder is cleared before the next check.
    CCall oDensity({"d"});
    EXPECT_FALSE(oRecipe.bGetGeometryArgument(oDensity.oEnv, "S", "P", poGeometry, false));
    EXPECT_TRUE(oRecipe.bGetGeometryArgument(oDensity.oEnv, "S", "P", poGeometry, true));
    EXPECT_EQ(poField, poGeometry);
    oErrors.astrErrors.clear();
    std::shared_ptr<IOperand::IItem> poItem;
    // The name exists in the recipe, but its operand has no items to give, and the message is the
    // same as for an unknown name.
    CCall oEmpty({"empty"});
    EXPECT_FALSE(oRecipe.bGetOperandArgument(oEmpty.oEnv, "S", "P", poItem));
    EXPECT_EQ(QStringList("S: operand 'empty' not found for parameter 'P'."), astrErrors());
}

// An empty shaper name lets a caller probe for an argument without a message, but this is not a
// common rule of the getters. Assembly and geometry keep quiet, both for an absent parameter and
// for an unknown name, while density still reports, with nothing before the colon.
TEST_F(RecipeArguments, OnlyTheMarkedObjectGettersAreSilentWithoutAShaperName)
{
    CCall oAbsent({});
    oErrors.astrErrors.clear();
    std::shared_ptr<CAssemblyInstance> poAssembly;
    EXPECT_FALSE(oRecipe.bGetAssemblyArgument(oAbsent.oEnv, "", "P", poAssembly));
    std::shared_ptr<CGeometryInstance> poGeometry;
    CCall oNothing({"nothing"});
    EXPECT_FALSE(oRecipe.bGetGeometryArgument(oNothing.oEnv, "", "P", poGeometry, true));
    EXPECT_TRUE(astrErrors().isEmpty());

    std::shared_ptr<CDensityInstance> poDensityOut;
    EXPECT_FALSE(oRecipe.bGetDensityArgument(oAbsent.oEnv, "", "P", poDensityOut));
    EXPECT_EQ(QStringList(": missing or invalid value for parameter 'P'."), astrErrors());
}

// A list getter reads either several texts, one entry each, or a single name of a stored operand,
// whose items become the entries. One bad entry fails the whole call, and the message counts
// entries from 1.
TEST_F(RecipeArguments, ListGetters)
{
    oRecipe.m_oStoredOperands["four"] = poValues({"w", "x", "", "z"});
    oRecipe.m_oStoredOperands["flags"] = poValues({"1", "", "0"});
    // A value operand holding a density among its items.
    std::shared_ptr<IOperand> poMixed = poValues({"a"});
    poMixed->m_apoItems.push_back(poDensity());
    oRecipe.m_oStoredOperands["mixed"] = poMixed;
    const auto poA = poDensity();
    const auto poB = poDensity();
    // The null between the two densities is passed over when the list is read, so the result has
    // two entries and its positions no longer match the operand's.
    oRecipe.m_oStoredOperands["fields"] = poOperandOf({poA, nullptr, poB}, IOperand::OPERAND_TYPE_DENSITY);
    // A density operand holding a value item.
    oRecipe.m_oStoredOperands["odd"] =
        poOperandOf({poA, std::make_shared<CValueOperand::CValueItem>(1.0)}, IOperand::OPERAND_TYPE_DENSITY);

    std::vector<QString> astr;
    // None of these names a stored operand, so the texts themselves are the entries.
    CCall oThree({"a", "b", "c"});
    EXPECT_TRUE(oRecipe.bGetStringListArgument(oThree.oEnv, "S", "P", astr));
    EXPECT_EQ((std::vector<QString>{"a", "b", "c"}), astr);
    // One stored name expands to all its items, and the empty text stays as an entry. The bool
    // getter below refuses empty entries instead.
    CCall oFour({"four"});
    EXPECT_TRUE(oRecipe.bGetStringListArgument(oFour.oEnv, "S", "P", astr));
    EXPECT_EQ((std::vector<QString>{"w", "x", "", "z"}), astr);
    // The value in front is fine; the density behind it gives the type mismatch for item 2.
    CCall oMixed({"mixed"});
    EXPECT_FALSE(oRecipe.bGetStringListArgument(oMixed.oEnv, "S", "P", astr));

    std::vector<bool> ab;
    // As in the single getter, "yes" is a valid entry that reads as false.
    CCall oBools({"1", "false", "yes"});
    EXPECT_TRUE(oRecipe.bGetBoolListArgument(oBools.oEnv, "S", "P", ab));
    EXPECT_EQ((std::vector<bool>{true, false, false}), ab);
    // Three literal texts with an empty one in the middle; the operand "flags" below has its gap
    // at the same place, and both fail with the invalid value message for item 2.
    CCall oGap({"1", "", "0"});
    EXPECT_FALSE(oRecipe.bGetBoolListArgument(oGap.oEnv, "S", "P", ab));
    CCall oFlags({"flags"});
    EXPECT_FALSE(oRecipe.bGetBoolListArgument(oFlags.oEnv, "S", "P", ab));
    // A variable without values is an empty list.
    YEnvironment oNoValues;
    // P exists here but holds nothing, unlike the absent P that CCall makes from an empty list.
    // This succeeds, and the entries left in ab by earlier calls are gone.
    oNoValues.AddVariable(std::make_shared<YVariable>("P", QStringList()));
    EXPECT_TRUE(oRecipe.bGetBoolListArgument(oNoValues, "S", "P", ab));
    EXPECT_TRUE(ab.empty());

    std::vector<std::shared_ptr<CDensityInstance>> apoDensities;
    CCall oFields({"fields"});
    EXPECT_TRUE(oRecipe.bGetDensityListArgument(oFields.oEnv, "S", "P", apoDensities));
    EXPECT_EQ((std::vector<std::shared_ptr<CDensityInstance>>{poA, poB}), apoDensities);
    CCall oOdd({"odd"});
    EXPECT_FALSE(oRecipe.bGetDensityListArgument(oOdd.oEnv, "S", "P", apoDensities));
    std::vector<std::shared_ptr<CGeometryInstance>> apoGeometry;
    // "fields" can be found, but the unknown second name is enough to fail the call. Densities are
    // allowed by the last argument, so the message can only be about "nothing".
    CCall oNames({"fields", "nothing"});
    EXPECT_FALSE(oRecipe.bGetGeometryListArgument(oNames.oEnv, "S", "P", apoGeometry, true));

    // One message for each of the five failed calls above, in the order mixed, gap, flags, odd and
    // names. Nothing cleared the recorder in between, so the successful calls are shown to be
    // silent as well.
    EXPECT_EQ((QStringList{"S: type mismatch for item 2 of parameter 'P'.",
                           "S: invalid value for item 2 of parameter 'P'.",
                           "S: invalid value for item 2 of parameter 'P'.",
                           "S: Item type mismatch in argument passed to 'P' (internal error).",
                           "S: geometry 'nothing' not found for parameter 'P'."}),
              astrErrors());

    std::vector<std::shared_ptr<IOperand::IItem>> apoItems;
    // A single unknown name is an empty operand list and a success without a message. As one of
    // several names, further below, the same unknown name is an error.
    CCall oAbsentName({"nothing"});
    oErrors.astrErrors.clear();
    EXPECT_TRUE(oRecipe.bGetOperandListArgument(oAbsentName.oEnv, "S", "P", apoItems));
    EXPECT_TRUE(apoItems.empty());
    EXPECT_TRUE(astrErrors().isEmpty());
    // With two names each one gives a single item, its first at this iteration: two entries come
    // back, not the items of both operands put together.
    CCall oTwo({"fields", "four"});
    EXPECT_TRUE(oRecipe.bGetOperandListArgument(oTwo.oEnv, "S", "P", apoItems));
    ASSERT_EQ(2u, apoItems.size());
    EXPECT_EQ(poA, apoItems[0]);

    // The recorder was cleared before the first operand list call, so this is the one message
    // since then.
    CCall oOneAbsent({"fields", "nothing"});
    EXPECT_FALSE(oRecipe.bGetOperandListArgument(oOneAbsent.oEnv, "S", "P", apoItems));
    EXPECT_EQ(QStringList("S: operand 'nothing' not found for parameter 'P'."), astrErrors());
}
