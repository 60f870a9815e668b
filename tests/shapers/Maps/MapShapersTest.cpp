// The map shapers: each returns a changed copy of its input map and leaves the input alone.
#include "Maps/MapShapers.h"

#include "DensityField/DensityField.h"
#include "Framework/OperandParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/Operand.h"
#include "Runtime/Error.h"
#include "UVMap/MapOperand.h"
#include "UVMap/UVMap.h"
#include "support/QtPrinters.h"
#include "support/ShaperRun.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Kv;
using TestSupport::RunFilter;

namespace
{

// Every property of a map that a shaper may set, as one text.
QString strMapFields(const CUVMap& o)
{
    // `%g` prints six significant digits, so two values that differ only beyond those give the
    // same text and count as equal.
    auto v3 = [](const TY3Vector<float>& v) { return QString::asprintf("(%g,%g,%g)", v.x, v.y, v.z); };
    // The arguments must follow the conversions one by one, since a variadic call converts nothing
    // to suit the format. A field left out of this text could be changed by a shaper without a
    // test noticing, so a new settable property belongs here too. The source slice is a pointer
    // and is compared separately.
    return QString::asprintf("size %g %g %d %d fit %g %g %d offset %g %g channel %d invert %d blur %g "
                             "edges %g %g %g %g object %g rotation %g background %d levels %d %d "
                             "abs %d repeat %d %d mirror %d %d",
                             o.m_vecSize.x, o.m_vecSize.y, o.m_bWidthPercent, o.m_bHeightPercent,
                             o.m_vecFittedSize.x, o.m_vecFittedSize.y, o.m_bFitted, o.m_vecOffset.x,
                             o.m_vecOffset.y, int(o.m_eSourceChannel), o.m_bInvert, o.m_fBlurRadius,
                             o.m_fEdgeFeatherLeft, o.m_fEdgeFeatherRight, o.m_fEdgeFeatherTop,
                             o.m_fEdgeFeatherBottom, o.m_fObjectFeather, o.m_fRotation, o.m_usBackground,
                             o.m_usLevelLow, o.m_usLevelHigh, o.m_bAbsoluteOrigin, o.m_bRepeatU, o.m_bRepeatV,
                             o.m_bMirroredHorizontally, o.m_bMirroredVertically) +
           " direction " + v3(o.m_vecDirection) + " origin " + v3(o.m_vecOrigin) + " up " + v3(o.m_vecUp) +
           " absolute " + v3(o.m_vecAbsoluteOrigin);
}

// A map with a property set in every group, stored as "map".
std::shared_ptr<CUVMap> poShaperInput(CRecipe& oRecipe)
{
    auto poSlice =
        std::make_shared<CDensityField::CZSlice>(TYIntegerRect<int>({0, 0}, {4, 2}), CVoxelSize(1.0f));
    poSlice->Fill(500);
    auto poMap = CUVMap::poFromSlice(poSlice);
    // The width is a fraction flagged as a percentage (0.25 for 25%), the height a plain length of
    // 3. The size cases below cover both ways of mixing the two.
    poMap->SetSize({0.25f, 3}, true, false);
    // Four different values, in the order left, right, top, bottom, so that swapped or untouched
    // sides show up in the text.
    poMap->SetEdgeFeatherPerSide(1, 2, 3, 4);
    poMap->SetBlurRadius(0.5f);
    poMap->SetRotation(12);
    poMap->SetDirection({0, 1, 0});
    // Absolute here, so that the projection case, which passes 0 for `bAbsoluteOrigin`, has a flag
    // to switch off.
    poMap->SetOrigin({1, 2, 3}, true);
    poMap->SetUpVector({1, 0, 0});
    poMap->SetOffset(0.5f, 0.25f);
    poMap->SetBackgroundValue(0.5f);
    // Neither of the channels the cases expect (red and auto), so a shaper that leaves the channel
    // alone fails.
    poMap->SetSourceChannel(CUVMap::CHANNEL_GREEN);
    poMap->SetObjectFeather(7);
    // The tests pass this name as `mapInput`. The returned pointer lets them compare the input
    // before and after a run.
    oRecipe.m_oStoredOperands["map"] = std::make_shared<CMapOperand>(poMap);
    return poMap;
}

} // namespace

// Each case runs one shaper on a fresh input and compares the result with a copy of that input
// edited by `fnExpected`. As the whole text is compared, a shaper that also touches a field
// outside its job fails as well.
TEST(MapShapers, EachChangesOnlyItsFieldsOfACopy)
{
    struct SCase
    {
        const char* pszShaper;
        // Without `mapInput`, which the loop puts in front.
        std::vector<std::pair<QString, QVariant>> aArguments;
        // Edits a copy of the input into the map the shaper should return; whatever it doesn't
        // touch must come back as it was.
        std::function<void(CUVMap&)> fnExpected;
    };
    // Cases that assign fields pin the stored value; those that call a setter only require shaper
    // and setter to agree. `iSides` is a bit mask: 5 = 1 + 4 selects left and top, which get 2,
    // while right and bottom drop to 0 instead of keeping the input's 2 and 4. A rotation of -450
    // is stored as given, not wrapped into one turn.
    const SCase aCases[] = {
        {"SetMapBlurRadius", {{"fBlurRadius", 25.0}}, [](CUVMap& o) { o.m_fBlurRadius = 25; }},
        {"SetMapChannel",
         {{"strChannel", "Red"}, {"bInvert", 1.0}, {"fBackgroundValue", 2.0}},
         [](CUVMap& o)
         {
             o.m_eSourceChannel = CUVMap::CHANNEL_RED;
             o.m_bInvert = true;
             // A background of 2.0 isn't refused but ends at 65535, the largest 16-bit value.
             // Negative backgrounds are refused, as the next test shows.
             o.m_usBackground = 65535;
         }},
        {"SetMapChannel",
         {{"strChannel", "sepia"}, {"bInvert", 0.0}, {"fBackgroundValue", 0.0}},
         [](CUVMap& o)
         {
             // An unknown channel name is no error: "sepia" selects the automatic channel.
             o.m_eSourceChannel = CUVMap::CHANNEL_AUTO;
             o.m_usBackground = 0;
         }},
        {"SetMapEdgeFeather",
         {{"fEdgeFeather", 2.0}, {"iSides", 5.0}},
         [](CUVMap& o) { o.SetEdgeFeatherPerSide(2, 0, 2, 0); }},
        {"SetMapEdgeFeatherPerSide",
         {{"fLeft", 5.0}, {"fRight", 0.0}, {"fTop", 6.0}, {"fBottom", 7.5}},
         [](CUVMap& o) { o.SetEdgeFeatherPerSide(5, 0, 6, 7.5f); }},
        {"SetMapObjectFeather", {{"fObjectFeather", 0.0}}, [](CUVMap& o) { o.m_fObjectFeather = 0; }},
        {"SetMapOffset",
         {{"fOffsetU", -1.5}, {"fOffsetV", 3.0}},
         [](CUVMap& o) {
             // Offsets below 0 or above 1 are kept whole, not reduced to a fraction.
             o.m_vecOffset = {-1.5f, 3};
         }},
        {"SetMapProjection",
         {{"vecDirection", "vector(0,0,0)"},
          {"vecOrigin", "1,0,-2"},
          {"vecUp", "0,0,1"},
          {"bAbsoluteOrigin", 0.0}},
         [](CUVMap& o)
         {
             // Vectors are accepted both as "vector(x,y,z)" and as a bare "x,y,z". A zero
             // direction is neither refused nor replaced.
             o.m_vecDirection = {0, 0, 0};
             o.m_vecOrigin = {1, 0, -2};
             o.m_vecUp = {0, 0, 1};
             o.m_bAbsoluteOrigin = false;
         }},
        {"SetMapRepeat", {{"bRepeatU", 0.0}, {"bRepeatV", 1.0}}, [](CUVMap& o) { o.SetRepeat(false, true); }},
        {"SetMapRotation", {{"fRotation", -450.0}}, [](CUVMap& o) { o.m_fRotation = -450; }},
        {"SetMapSize",
         {{"strWidth", "50%"}, {"strHeight", " 12.5"}},
         [](CUVMap& o) {
             // "50%" becomes 0.5 with the percent flag set; " 12.5" shows that a leading blank is
             // allowed. A blank after the percent sign is refused, see the next test.
             o.SetSize({0.5f, 12.5f}, true, false);
         }},
        {"SetMapSize",
         {{"strWidth", "12"}, {"strHeight", "50 %"}},
         [](CUVMap& o) {
             // A blank between number and percent sign is allowed, and each side gets its own
             // flag.
             o.SetSize({12, 0.5f}, false, true);
         }},
        {"FitMapToObject",
         {{"op", "reference"}},
         [](CUVMap& o)
         {
             // The fitted size comes from the reference map, and its origin goes into the absolute
             // origin. The copy's own origin stays {1, 2, 3}, and `m_bFitted` must read as it did
             // in the input.
             o.m_vecFittedSize = {8, 9};
             o.m_vecAbsoluteOrigin = {4, 5, 6};
         }},
    };
    for (const SCase& oCase : aCases)
    {
        CRecipe oRecipe(QString(), 10.0f);
        auto poInput = poShaperInput(oRecipe);
        // A fitted reference map for FitMapToObject.
        auto poReference = std::make_shared<CUVMap>();
        poReference->SetOrigin({4, 5, 6}, false);
        // Needed for the case to show anything: an unfitted reference leaves the copy unchanged.
        poReference->FitToSize({8, 9});
        oRecipe.m_oStoredOperands["reference"] = std::make_shared<CMapOperand>(poReference);

        const QString strBefore = strMapFields(*poInput);
        // Copied before the run, so a shaper that wrongly wrote to its input couldn't alter the
        // expectation too.
        CUVMap oExpected(*poInput);
        oCase.fnExpected(oExpected);
        auto aArguments = oCase.aArguments;
        aArguments.insert(aArguments.begin(), {"mapInput", "map"});
        const TestSupport::SShaperRun o = RunFilter(oCase.pszShaper, aArguments, 10.0f, nullptr, &oRecipe);
        ASSERT_TRUE(o.bResult) << oCase.pszShaper << ": " << strYLastError(true).toStdString();
        auto poResult = std::dynamic_pointer_cast<CUVMap>(o.poItem);
        ASSERT_TRUE(poResult) << oCase.pszShaper;
        EXPECT_NE(poResult, poInput) << oCase.pszShaper;
        EXPECT_EQ(strMapFields(*poResult), strMapFields(oExpected)) << oCase.pszShaper;
        EXPECT_EQ(strMapFields(*poInput), strBefore) << oCase.pszShaper;
        // The source and the prepared slice are shared with the input.
        EXPECT_EQ(poResult->m_pxSourceSlice, poInput->m_pxSourceSlice) << oCase.pszShaper;
    }
}

// A refused run must return false, deliver no item, report the exact message and leave the input
// as it was.
TEST(MapShapers, RefusedArgumentsAssignNothing)
{
    struct SCase
    {
        const char* pszShaper;
        std::vector<std::pair<QString, QVariant>> aArguments;
        QString strError;
    };
    // The four sides fill the mask values 0 to 15, so 16 is the first one refused. A lone "%" has
    // no number and fails like "abc".
    const SCase aCases[] = {
        {"SetMapSize",
         {{"strWidth", "abc"}, {"strHeight", "1"}},
         "SetMapSize: invalid value for parameter 'strWidth'."},
        {"SetMapSize",
         {{"strWidth", "1"}, {"strHeight", "%"}},
         "SetMapSize: invalid value for parameter 'strHeight'."},
        {"SetMapSize",
         {{"strWidth", "50% "}, {"strHeight", "1"}},
         "SetMapSize: invalid value for parameter 'strWidth'."},
        {"SetMapEdgeFeather",
         {{"fEdgeFeather", 1.0}, {"iSides", 16.0}},
         "SetMapEdgeFeather: value out of range [0...15] for parameter 'iSides'."},
        {"SetMapBlurRadius", {}, "SetMapBlurRadius: missing or invalid value for parameter 'fBlurRadius'."},
        {"FitMapToObject", {}, "FitMapToObject: missing value for parameter 'op'."},
        {"FitMapToObject", {{"op", "nowhere"}}, "FitMapToObject: operand 'nowhere' not found."},
        {"FitMapToObject",
         {{"op", "cloud"}},
         "FitMapToObject: operand 'cloud' can't be used for map fitting."},
        {"FitMapToObject",
         {{"op", "empty"}},
         "FitMapToObject: operand 'empty' can't be used for map fitting."},
        {"FitMapToObject",
         {{"op", "field"}, {"__index", -1.0}},
         "FitMapToObject: operand 'field' can't be used for map fitting."},
    };
    for (const SCase& oCase : aCases)
    {
        CRecipe oRecipe(QString(), 10.0f);
        auto poInput = poShaperInput(oRecipe);
        oRecipe.m_oStoredOperands["cloud"] = IOperand::poCreateForType(IOperand::OPERAND_TYPE_POINTCLOUD);
        // The item is a map, which could be fitted to, but the operand's type is point cloud: the
        // type alone is enough for a refusal.
        oRecipe.m_oStoredOperands["cloud"]->m_apoItems.push_back(std::make_shared<CUVMap>());
        // An allowed type, but with no item to fit to.
        oRecipe.m_oStoredOperands["empty"] = IOperand::poCreateForType(IOperand::OPERAND_TYPE_DENSITY);
        auto poField =
            std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {16, 16, 16}), CVoxelSize(1.0f));
        oRecipe.m_oStoredOperands["field"] = IOperand::poCreateForType(IOperand::OPERAND_TYPE_DENSITY);
        oRecipe.m_oStoredOperands["field"]->m_apoItems.push_back(
            std::make_shared<CDensityInstance>(poField, nullptr));
        const QString strBefore = strMapFields(*poInput);
        auto aArguments = oCase.aArguments;
        aArguments.insert(aArguments.begin(), {"mapInput", "map"});
        // The error text outlives a run, so it is cleared first; otherwise a message from the
        // previous case could be taken for this one.
        YClearThreadError();
        const TestSupport::SShaperRun o = RunFilter(oCase.pszShaper, aArguments, 10.0f, nullptr, &oRecipe);
        EXPECT_FALSE(o.bResult) << oCase.pszShaper;
        EXPECT_FALSE(o.poItem) << oCase.pszShaper;
        EXPECT_EQ(strYLastError(true), oCase.strError);
        EXPECT_EQ(strMapFields(*poInput), strBefore);
    }

    // Out of the float getters' ranges: negative widths and backgrounds.
    for (const auto& [pszShaper, pszParameter] :
         {std::pair{"SetMapBlurRadius", "fBlurRadius"}, std::pair{"SetMapObjectFeather", "fObjectFeather"}})
    {
        CRecipe oRecipe(QString(), 10.0f);
        poShaperInput(oRecipe);
        YClearThreadError();
        EXPECT_FALSE(
            RunFilter(pszShaper, {{"mapInput", "map"}, {pszParameter, -1.0}}, 10.0f, nullptr, &oRecipe)
                .bResult);
        // Only the text around the upper limit is compared, so the limit itself isn't pinned here.
        EXPECT_TRUE(strYLastError(true).startsWith(QString(pszShaper) + ": value out of range [0..."));
        EXPECT_TRUE(strYLastError(true).endsWith(QString("] for parameter '") + pszParameter + "'."));
    }
    CRecipe oRecipe(QString(), 10.0f);
    poShaperInput(oRecipe);
    EXPECT_FALSE(
        RunFilter("SetMapChannel",
                  {{"mapInput", "map"}, {"strChannel", "red"}, {"bInvert", 0.0}, {"fBackgroundValue", -0.5}},
                  10.0f, nullptr, &oRecipe)
            .bResult);
    // The shaper's name in the prefix rules out a message left over from the runs above, as the
    // error isn't cleared before this one.
    EXPECT_TRUE(strYLastError(true).startsWith("SetMapChannel: value out of range [0..."));
    // A map argument that names no map.
    EXPECT_FALSE(RunFilter("SetMapRepeat", {{"mapInput", "nothing"}, {"bRepeatU", 1.0}, {"bRepeatV", 1.0}},
                           10.0f, nullptr, &oRecipe)
                     .bResult);
    EXPECT_TRUE(strYLastError(true).startsWith("SetMapRepeat: "));
}

TEST(MapShapers, FitToObjectsFollowsTheIteratedItem)
{
    CRecipe oRecipe(QString(), 1.0f);
    poShaperInput(oRecipe);
    auto poOperand = IOperand::poCreateForType(IOperand::OPERAND_TYPE_DENSITY);
    // Two cubes of different size, so that fitting to the wrong item gives a different fitted
    // size.
    for (int n : {16, 48})
    {
        auto poField =
            std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {n, n, n}), CVoxelSize(1.0f));
        poField->Clear(0);
        EXPECT_TRUE(poField->AxisAlignedBox({{0, 0, 0}, {n, n, n}}, BOOLEAN_UNION, true));
        poField->Simplify(nullptr, false);
        poOperand->m_apoItems.push_back(std::make_shared<CDensityInstance>(poField, nullptr));
    }
    oRecipe.m_oStoredOperands["parts"] = poOperand;
    auto poSecond = std::static_pointer_cast<CGeometryInstance>(poOperand->m_apoItems[1]);
    // Fits a copy directly to the second cube, leaving the stored map unfitted for the shaper's
    // run and for the last comparison.
    CUVMap oExpected(*oRecipe.poGetMapItem("map", 0));
    oExpected.FitToObject(poSecond);

    // "__index" 3 on two items stays on the second.
    const TestSupport::SShaperRun o = RunFilter(
        "FitMapToObject", {{"mapInput", "map"}, {"op", "parts"}, {"__index", 3.0}}, 1.0f, nullptr, &oRecipe);
    ASSERT_TRUE(o.bResult) << strYLastError(true).toStdString();
    // The result goes to the iteration's item position.
    std::shared_ptr<CUVMap> poResult;
    // Positions the iteration didn't fill may hold null and are skipped.
    for (const auto& poItem : oRecipe.poFindOperand("result")->m_apoItems)
        if (poItem)
            poResult = std::dynamic_pointer_cast<CUVMap>(poItem);
    ASSERT_TRUE(poResult);
    EXPECT_TRUE(poResult->bFitted());
    EXPECT_EQ(strMapFields(*poResult), strMapFields(oExpected));
    // Equal texts alone would also pass if both fits had produced a zero size.
    EXPECT_GT(poResult->vecFittedSize().x, 0);
    // With an unfitted reference map the copy is unchanged.
    auto poUnfitted = std::make_shared<CUVMap>();
    oRecipe.m_oStoredOperands["unfitted"] = std::make_shared<CMapOperand>(poUnfitted);
    const TestSupport::SShaperRun oMap =
        RunFilter("FitMapToObject", {{"mapInput", "map"}, {"op", "unfitted"}}, 1.0f, nullptr, &oRecipe);
    // An unfitted reference map is accepted, unlike an operand without items.
    ASSERT_TRUE(oMap.bResult);
    EXPECT_EQ(strMapFields(*std::dynamic_pointer_cast<CUVMap>(oMap.poItem)),
              strMapFields(*oRecipe.poGetMapItem("map", 0)));
}

TEST(MapShapers, RegisteredWithTheirParameters)
{
    struct SCase
    {
        const char* pszShaper;
        QStringList astrParameters;
    };
    const SCase aCases[] = {
        {"FitMapToObject", {"mapInput", "op"}},
        {"SetMapBlurRadius", {"mapInput", "fBlurRadius"}},
        {"SetMapChannel", {"mapInput", "strChannel", "bInvert", "fBackgroundValue"}},
        {"SetMapEdgeFeather", {"mapInput", "fEdgeFeather", "iSides"}},
        {"SetMapEdgeFeatherPerSide", {"mapInput", "fLeft", "fRight", "fTop", "fBottom"}},
        {"SetMapObjectFeather", {"mapInput", "fObjectFeather"}},
        {"SetMapOffset", {"mapInput", "fOffsetU", "fOffsetV"}},
        {"SetMapProjection", {"mapInput", "vecDirection", "vecOrigin", "vecUp", "bAbsoluteOrigin"}},
        {"SetMapRepeat", {"mapInput", "bRepeatU", "bRepeatV"}},
        {"SetMapRotation", {"mapInput", "fRotation"}},
        {"SetMapSize", {"mapInput", "strWidth", "strHeight"}},
    };
    for (const SCase& oCase : aCases)
    {
        auto po = IShaper::CFactory::poCreateByName(oCase.pszShaper);
        ASSERT_TRUE(po) << oCase.pszShaper;
        EXPECT_EQ(po->eType(), SHAPER_TYPE_FILTER);
        TShaperParameterList aParameters = po->aGetParameters(), aReturns = po->aGetReturns();
        // Has to run before the allowed types are read further down.
        po->ApplyTypeRestrictions(aParameters, aReturns);
        QStringList astrNames;
        for (const auto& poParameter : aParameters)
            astrNames << poParameter->strName;
        // List equality includes the order, so swapped parameters fail too.
        EXPECT_EQ(astrNames, oCase.astrParameters);
        // Stops the test here on a wrong count, because the next line reads element 0.
        ASSERT_EQ(aReturns.size(), 1u);
        EXPECT_TRUE(aReturns[0]->strName.isEmpty());
        EXPECT_TRUE(po->strDescription().contains("`mapInput`")) << oCase.pszShaper;
        // Wrapped because comparing two `const char*` with `==` would compare addresses, not text.
        if (QLatin1String(oCase.pszShaper) == QLatin1String("FitMapToObject"))
        {
            // Element 1 is `op`. Point clouds are absent from the list, in line with the refused
            // "cloud" operand above.
            EXPECT_EQ(aParameters[1]->astrAllowedTypes,
                      (std::vector<QString>{"assembly", "lattice", "density", "map"}));
        }
    }
    // Pins one description word for word, so any edit to that text must be repeated here.
    EXPECT_EQ(
        IShaper::CFactory::poCreateByName("SetMapRotation")->strDescription(),
        "Sets the rotation of the input image map around the projection direction.\nThis rotation is "
        "applied after the map's projection coordinate system has been established based on the direction "
        "and 'up' vectors.`mapInput` - the image map to be modified\n`fRotation` - rotation angle in "
        "degrees");
}
