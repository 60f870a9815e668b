// Shapers whose arguments the typed binding reads report each bad argument with the getters'
// texts under their registered names, the first bad argument in signature order, and store
// nothing.

#include "Framework/Recipe.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/Operand.h"
#include "UVMap/MapOperand.h"
#include "UVMap/UVMap.h"

#include "innercore/DensityField/ShapeFields.h"
#include "support/LastError.h"
#include "support/ShaperRun.h"

#include <gtest/gtest.h>

using namespace Kv;

// Each case runs one shaper with arguments of which at least one is missing, of the wrong kind,
// unreadable or out of range, and expects one exact message. Where several are bad, the message
// shows which one the binding reads first, so changing the order of a shaper's parameters can
// change the result here.
TEST(TypedShaperMessages, FirstBadArgumentInSignatureOrder)
{
    struct SCase
    {
        const char* szShaper;
        // A parameter left out of the list is a missing argument. Values are variants, so a row
        // can pass a number such as -1.0 or a text such as "deep" for the same kind of parameter.
        std::vector<std::pair<QString, QVariant>> aArguments;
        // The whole message, starting with the shaper's registered name.
        const char* szError;
    };
    // The operand names matter: "part" is stored as a density, "map" as an image map, and
    // "nothing" is not stored at all. A name of the wrong kind therefore reads as not found, as
    // when mapMap is given "part". Bounds are printed with six significant digits, so FLT_MAX
    // appears as 3.40282e+38. For a reduction limited to 99.9, 100 is already too much. Zero for
    // both fMaxError and fReductionPercent passes as a number, and the message is then about the
    // two together.
    const SCase aCases[] = {
        {"ExportMapToPNGFile", {}, "ExportMapToPNGFile: missing or invalid value for parameter 'mapInput'."},
        {"ExportMapToPNGFile",
         {{"mapInput", "part"}, {"strFileName", "never.png"}},
         "ExportMapToPNGFile: image map 'part' not found for parameter 'mapInput'."},
        {"ExportMapToPNGFile",
         {{"mapInput", "map"}},
         "ExportMapToPNGFile: missing or invalid value for parameter 'strFileName'."},
        {"ExportSTLFile",
         {{"strFileName", "never.stl"}},
         "ExportSTLFile: missing or invalid value for parameter 'asmInput'."},
        {"ExportSTLFile",
         {{"asmInput", "part"}, {"strFileName", "never.stl"}},
         "ExportSTLFile: assembly 'part' not found for parameter 'asmInput'."},
        {"VariableOffsetMesh",
         {{"asmInput", "nothing"}},
         "VariableOffsetMesh: assembly 'nothing' not found for parameter 'asmInput'."},
        {"EmbossImage", {}, "EmbossImage: missing or invalid value for parameter 'denInput'."},
        {"EmbossImage",
         {{"denInput", "part"}, {"mapMap", "part"}, {"fEmbossDepth", 1.0}},
         "EmbossImage: image map 'part' not found for parameter 'mapMap'."},
        {"ExtrudeSurface",
         {{"denInput", "map"}, {"mapMap", "map"}},
         "ExtrudeSurface: density 'map' not found for parameter 'denInput'."},
        {"ExtrudeSurface",
         {{"denInput", "part"}, {"mapMap", "map"}},
         "ExtrudeSurface: missing or invalid value for parameter 'fExtrudeDepth'."},
        {"AxisAlignedEmboss",
         {{"denInput", "part"}, {"mapMap", "map"}, {"fEmbossDepth", "deep"}},
         "AxisAlignedEmboss: missing or invalid value for parameter 'fEmbossDepth'."},
        {"AxisAlignedExtrudeImage",
         {{"mapMap", "map"}, {"fExtrudeLength", -1.0}},
         "AxisAlignedExtrudeImage: value out of range [0...3.40282e+38] for parameter 'fExtrudeLength'."},
        {"AxisAlignedExtrudeImage",
         {{"mapMap", "map"},
          {"fExtrudeLength", 1.0},
          {"fOutputMarginTop", 0.0},
          {"fOutputMarginBottom", "low"}},
         "AxisAlignedExtrudeImage: missing or invalid value for parameter 'fOutputMarginBottom'."},
        // The colour field comes after the file name, as the signature lists them.
        {"ExportVoxelsToStratasysStack",
         {{"denInput", "part"}, {"colInput", "part"}},
         "ExportVoxelsToStratasysStack: missing or invalid value for parameter 'strFileName'."},
        {"ExportVoxelsToStratasysStack",
         {{"denInput", "part"}, {"strFileName", "never.png"}, {"colInput", "part"}},
         "ExportVoxelsToStratasysStack: color 'part' not found for parameter 'colInput'."},
        {"ExportVoxelsToStratasysStack",
         {{"denInput", "part"}, {"strFileName", "never.png"}, {"fLayerThickness", 0.1}},
         "ExportVoxelsToStratasysStack: missing or invalid value for parameter 'colInput'."},
        // Each row of the mesh export table reports under its own name.
        {"ExportVoxelsToSTLFile",
         {{"strFileName", "never.stl"}},
         "ExportVoxelsToSTLFile: missing or invalid value for parameter 'denInput'."},
        {"ExportVoxelsToDecimatedOBJFile",
         {{"denInput", "part"}, {"strFileName", "never.obj"}},
         "ExportVoxelsToDecimatedOBJFile: missing or invalid value for parameter 'fMaxError'."},
        {"ExportVoxelsToDecimated3MFFile",
         {{"denInput", "part"},
          {"strFileName", "never.3mf"},
          {"fMaxError", 0.5},
          {"fReductionPercent", 100.0}},
         "ExportVoxelsToDecimated3MFFile: value out of range [0...99.9] for parameter 'fReductionPercent'."},
        {"ExportVoxelsToDecimatedSTLFile",
         {{"denInput", "part"}, {"strFileName", "never.stl"}, {"fMaxError", 0.0}, {"fReductionPercent", 0.0}},
         "ExportVoxelsToDecimatedSTLFile: specify fMaxError and/or fReductionPercent, otherwise the "
         "reduction is unlimited."},
        {"Copy", {}, "Copy: missing or invalid value for parameter 'op'."},
        {"HeightTransition",
         {{"denInput", "part"}, {"vecP1", "0,0,0"}, {"vecP2", "here"}},
         "HeightTransition: missing or invalid value for parameter 'vecP2'."},
        {"UVWWarp",
         {{"opInput", "part"}, {"asmMappingMesh", "part"}},
         "UVWWarp: assembly 'part' not found for parameter 'asmMappingMesh'."},
        // A mesh file reads its policies and bias before the file.
        {"OpenModelFile",
         {{"strFileName", "never.stl"},
          {"strOpenMeshPolicy", "keep"},
          {"strNonManifoldPolicy", "keep"},
          {"strCavityPolicy", "fill"},
          {"fVoxelizationBias", "out"}},
         "OpenModelFile: missing or invalid value for parameter 'fVoxelizationBias'."},
    };
    for (const SCase& o : aCases)
    {
        // A new recipe for each case, so nothing stored during one run can satisfy an argument of
        // the next.
        CRecipe oRecipe(QString(), 10.0f);
        // A density operand holding one item, a field built from a box with corners at 0 and 16.
        // It makes "part" a valid input, so that the error comes from the argument the row is
        // about.
        auto poPart = IOperand::poCreateForType(IOperand::OPERAND_TYPE_DENSITY);
        poPart->m_apoItems.push_back(
            std::make_shared<CDensityInstance>(ShapeFields::poField({{0, 0, 0}, {16, 16, 16}}), nullptr));
        // The keys are the names the rows pass as arguments; renaming one here would turn the
        // expected messages into "not found" for other parameters.
        oRecipe.m_oStoredOperands["part"] = poPart;
        oRecipe.m_oStoredOperands["map"] = std::make_shared<CMapOperand>(std::make_shared<CUVMap>());
        // Takes away any error left from before, so the text read after the run belongs to this
        // case.
        TestSupport::strTakeError();
        // The recipe is passed in because the operand names are looked up among its stored
        // operands.
        const TestSupport::SShaperRun oRun =
            TestSupport::RunFilter(o.szShaper, o.aArguments, 10.0f, nullptr, &oRecipe);
        EXPECT_FALSE(oRun.bResult) << o.szShaper;
        // A failed run must not leave a result item behind, even where some of its arguments were
        // good.
        EXPECT_FALSE(oRun.poItem) << o.szShaper;
        // Compared as a whole, so a changed range, parameter name or shaper name fails the case.
        // The shaper's name is printed on failure because the rows share one loop.
        EXPECT_EQ(TestSupport::strTakeError(), QString::fromUtf8(o.szError)) << o.szShaper;
    }
}
