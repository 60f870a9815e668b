// The modelling shapers' registrations: every description byte for byte (rows of shapers
// that are registered), kinds, names looked up in any letter case, a fresh object per call
// and a later registration of a name replacing the earlier one.
#include "Framework/ShaperParameter.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Kv;

namespace
{

// A row of expected texts. Both pointers refer to string literals, which live as long as the
// program, so a row owns nothing and can be copied freely.
struct SDescribedShaper
{
    // Spelled in the registered letter case, because the test compares it exactly with the
    // factory's strName(), although lookups ignore case.
    const char* pszName;
    // Taken as UTF-8 when compared. Line breaks count, also at the end: the text for Mirror ends
    // with one and the text for KeepLargestSolid does not.
    const char* pszDescription;
};

// clang-format off
const SDescribedShaper aoDescribedShapers[] = {
    {"Adhesion", "Increases the adhesion of `denInput` to the build plate by filling minute imperfections and irregularities on the bottom surface of the object.\n`fHeight` - the maximum height in millimeters from the build plate where the algorithm will have an effect. Will be rounded to the nearest voxel.\n`fPlaneHeight` - height of the plane to which the object should adhere in millimeters. Will be rounded to the nearest voxel.\n`bRelative` - if true, `fHeight` and `fPlaneHeight` are treated as relative to the bottom of the input field's bounding box, otherwise they are absolute coordinates."},
    {"Antialias", "Attempts to reduce aliasing originating from the voxelization of features which are below the Nyquist limit. Visually, the aliasing looks like little isolated specks, usually near concave edges, or step-like artifacts on thin convex edges."},
    {"AxisAlignedEmboss", "Embosses (or engraves) the image `mapMap` on the surface of `denInput`.\nThis version of the algorithm works only if the projection direction of the map is aligned to an axis.\n`fEmbossDepth` - the overall magnitude of the effect. Positive values make the image protrude out of the object, negative values engrave into the object."},
    {"AxisAlignedExtrudeImage", "Creates a density field by extruding `mapInput`. Similar to AxisAlignedEmboss.\nThe output's size and position depends on the map. Margins can be specified to extend or shrink the output.\nTo include repeats of the input map, positive margins should be used.\n`mapInput` - the image to be extruded.\n`fExtrudeLength` - the length of the extrusion in mm. Cannot be negative.\n`fOutputMarginTop` - the margin at the top in mm.\n`fOutputMarginBottom` - the margin at the bottom in mm.\n`fOutputMarginLeft` - the margin at the left in mm.\n`fOutputMarginRight` - the margin at the right in mm."},
    {"EmbossImage", "Embosses (or engraves) the image `mapMap` on the surface of `denInput`.\n`EmbossImage` works well with height maps, textures, and other images containing smooth gradients.\nFor a similar shaper optimized for straight extrusion of black & white images, see `ExtrudeSurface`.`denInput` - the input density field.\n`mapMap` - the map that's interpreted as a height map.\n`fEmbossDepth` - the overall magnitude of the effect. Positive values make the image protrude out of the object, negative values engrave into the object."},
    {"ExtrudeSurface", "Extrudes the surface of `denInput` by `fExtrudeDepth` in the projection direction of `mapMap`.\nThe extrusion is masked by the contents of `mapMap`.\nUnlike `EmbossImage`, this shaper produces straight vertical walls, but doesn't work well with textures or other images containing smooth gradients.\n`denInput` - the input density field.\n`mapMap` - the map that controls the extrusion direction and provides the mask.\n`fExtrudeDepth` - the extrusion length. Positive values extrude outward, negative inward."},
    {"FixGradients", "Restore distance gradients in a density field. Note that this will not reduce aliasing, but it will prevent certain types of faults in subsequent shapers."},
    {"HeightTransition", "Creates a transition from an object's top and bottom surfaces to flat planes over an area of the specified width, using an easing function.\n`denInput` - the input field to be processed.\n`vecP1` - first point on the transition line.\n`vecP2` - second point on the transition line.\n`fWidth` - width of the transition area, which begins on the line specified by `P1` and `P2`.\n`fTopHeight` - height to which the top surface transitions.\n`fBottomHeight` - height to which the bottom surface transitions.\n`strEasingFn` - (optional) easing function that influences the shape of the transition area. The default is `EaseInOutPerlin`.\n`bPreserveSlopes` - (optional) if enabled, the algorithm tries to preserve existing gradients in the density field. This results in smoother slopes, but can leave unwanted artifacts on flat planes."},
    {"KeepLargestSolid", "Keeps only the largest connected solid in `denInput`, removing every smaller solid."},
    {"Mirror", "Mirrors the input density field along the specified axes.\n`bMirrorX` - mirror in the direction of the X axis.\n`bMirrorY` - mirror in the direction of the Y axis.\n`bMirrorZ` - mirror in the direction of the Z axis.\n"},
    {"ObjectsAtPoints", "Distributes copies of an object at points in space.\n`latPoints` - lattice object containing points to be used as placement sites. For correct function of this shaper, the points should have a direction (i.e. surface normal) vector.\n`asmObject` - object to be distributed.\n`strOrientationMode` - can be `none`, `minimal`, `axis` or `random`. In each case except `none`, the object's Z axis is oriented along the normal vector of each point.With `minimal` orientation, the other two axes are rotated as little as possible. With `axis` orientation, the other two axes are rotated to form a radial symmetry around the axis. With `random` orientation, the other two axes are oriented randomly.\n`strSymmetryAxis` - axis name (i.e. Z) or a vector definition. Can be left blank for orientations other than `axis`."},
    {"RemoveSmallSolids", "Removes solids with a volume smaller than `fMinVolume` cubic millimeters from `denInput`."},
    {"Rotate90Degrees", "Rotates the input density field by the specified number of 90-degree steps around the X, Y and Z axes (in this exact order).\n`iStepsX` - rotation around the X axis in 90-degree steps.\n`iStepsY` - rotation around the Y axis in 90-degree steps.\n`iStepsZ` - rotation around the Z axis in 90-degree steps.\n"},
    {"Shell", "Creates a shell based on the surface of the density input.\n`denInput` - input density to create a shell from.\n`strDirection` - `inside` creates a shell wall in the negative direction from the surface, while `outside` creates one in the positive direction.\n`fThickness` - the shell thickness."},
    {"SubdivideMesh", "Subdivides a mesh by either turning each triangle into a Bezier triangle, with its curvature controlled by vertex normals, or using Catmull-Clark subdivision.`asmInput` - input assembly to be subdivided.\n`iIterations` - how many times should each triangle be divided.\n`strMethod` - Bezier = use Bezier triangles, Catmull-Clark (or any other value) = use Catmull-Clark subdivision."},
    {"UVRelax", "Relaxes stresses in the UV coordinates of a mesh introduced by deformations.\n`asmInput` - the input assembly containing UV coordinates.\n`iIterations` - number of relaxation iterations to be performed. Should be in the thousands.\n`bPinSeams` - preserve the position of seams in the UV map.\n`mapMaskU` - (optional) image mask for the U coordinate, where black = fixed in place, white = movable.\n`mapMaskV` - (optional) image mask for the V coordinate."},
    {"VariableOffsetMesh", "Voxelizes a mesh while offsetting its triangles by different distances based on their materials and a dictionary file.\nNote that the input assembly has to have materials (i.e. be imported from an .OBJ file).\nThe dictionary file is a simple text file with color / offset pairs, one per line.\n`asmInput` - the input assembly to be voxelized and offset.\n`strOffsetDictionary` - text file with colors and their assigned offsets."},
};
// clang-format on

// The shapers this build registers itself; the others of the table are checked once they
// are registered.
const char* const apszBuiltHere[] = {"Adhesion",        "Antialias", "FixGradients",      "HeightTransition", "KeepLargestSolid",
                                     "Mirror",          "ObjectsAtPoints", "RemoveSmallSolids", "Rotate90Degrees",
                                     "Shell",           "SubdivideMesh",   "UVRelax",         "VariableOffsetMesh",
                                     "AxisAlignedEmboss", "AxisAlignedExtrudeImage", "EmbossImage", "ExtrudeSurface"};

// A filter type that exists only in this test. A successful cast to it shows that a lookup was
// served by the later registration and not by the real shaper of the same name.
class CMarkedShaper : public IFilter
{
public:
    // The answer plays no part in the test, which creates the object and looks at its type without
    // running it.
    bool bProduceResult(const YEnvironment&, CRecipe*, IYActionProgress*) override { return false; }
};

} // namespace

// Goes through the table and compares each registered shaper with its row, first at the factory
// and then at an object made from it. A description changed in a shaper has to be changed in its
// row as well, down to spaces and line breaks.
TEST(ModellingRegistry, DescriptionsByteForByte)
{
    // Pins the table's length, so that a row dropped or added by accident is noticed.
    ASSERT_EQ(std::size(aoDescribedShapers), 17u);
    // Counts the rows that were really compared. Without it, an empty registry would skip every
    // row and the loop would pass.
    int nChecked = 0;
    for (const SDescribedShaper& o : aoDescribedShapers)
    {
        // The registry is asked with the lower-case name, while poCreateByName below gets the name
        // as the table spells it, so both ways of finding a shaper are used.
        const IShaper::CFactory* poFactory = IShaper::CFactory::oRegistry().poFind(QString(o.pszName).toLower());
        if (!poFactory)
            continue;
        ++nChecked;
        EXPECT_EQ(poFactory->strName(), o.pszName);
        // The kind is stated by the factory and again by the object, and the two have to agree;
        // the same check on the object follows below.
        EXPECT_EQ(poFactory->eType(), SHAPER_TYPE_FILTER) << o.pszName;
        const auto poShaper = IShaper::CFactory::poCreateByName(o.pszName);
        // The checks after this use the object, so a null pointer has to end the test here.
        ASSERT_TRUE(poShaper) << o.pszName;
        EXPECT_EQ(poShaper->eType(), SHAPER_TYPE_FILTER) << o.pszName;
        // Compares whole strings, so one differing space, backquote or line break fails; the
        // shaper's name is printed to tell which row it was.
        EXPECT_EQ(poShaper->strDescription(), QString::fromUtf8(o.pszDescription)) << o.pszName;
    }
    // Both lists hold the same 17 names, so at present no row may be skipped. A row for a shaper
    // that is not registered yet can be added to the table alone, with the count above raised to
    // match, and it is passed over until the shaper appears.
    EXPECT_GE(nChecked, int(std::size(apszBuiltHere)));
    // The count alone does not tell which shaper is absent; this loop prints the name of each one
    // that the registry does not find.
    for (const char* psz : apszBuiltHere)
        EXPECT_TRUE(IShaper::CFactory::oRegistry().poFind(QString(psz).toLower())) << psz;
}

// Covers three rules of the registry: a name is found in any letter case, each call makes a new
// object, and the latest registration of a name wins until it is withdrawn. The last part changes
// the registry that all tests in the program share, so it has to be undone before the test ends.
TEST(ModellingRegistry, NamesInAnyCaseFreshObjectsAndLaterRegistrations)
{
    for (const char* psz : apszBuiltHere)
    {
        const QString strName = QString::fromLatin1(psz);
        // Upper and lower case both differ from the registered spelling: "Mirror" is asked for as
        // "MIRROR" and as "mirror", and both have to reach the same factory.
        const auto poA = IShaper::CFactory::poCreateByName(strName.toUpper());
        const auto poB = IShaper::CFactory::poCreateByName(strName.toLower());
        // Both pointers are dereferenced for typeid below, so neither may be null.
        ASSERT_TRUE(poA && poB) << psz;
        // Both objects are alive at this point, so different addresses prove two objects; had the
        // first been released, its address could have been used again.
        EXPECT_NE(poA, poB) << psz;
        // Applied to the objects and not to the pointers, typeid gives the actual shaper class, so
        // this shows that both spellings lead to the same one.
        EXPECT_EQ(typeid(*poA), typeid(*poB)) << psz;
    }
    {
        // Constructing the factory is enough to register it, as the next line shows. The odd
        // letter case checks that a registration replaces an earlier one even when the two spell
        // the name differently.
        TShaperFactory<CMarkedShaper> oLater(SHAPER_TYPE_FILTER, QStringLiteral("kEePlArGeStSoLiD"));
        // An EXPECT and not an ASSERT, because a failing ASSERT would leave the test at once and
        // skip the Unregister call below.
        EXPECT_TRUE(std::dynamic_pointer_cast<CMarkedShaper>(IShaper::CFactory::poCreateByName("KeepLargestSolid")));
        // Withdrawn while oLater still exists, as the factory is a local object and its address
        // means nothing once the block ends.
        IShaper::CFactory::oRegistry().Unregister(&oLater);
    }
    // The cast also gives null when no object was made at all, so this check needs the next one
    // beside it: together they show that the earlier shaper answers again.
    EXPECT_FALSE(std::dynamic_pointer_cast<CMarkedShaper>(IShaper::CFactory::poCreateByName("KeepLargestSolid")));
    EXPECT_TRUE(IShaper::CFactory::poCreateByName("KeepLargestSolid"));
}

// Checks two shapers that are not in the description table. Offset has to be registered, while the
// checks on PreviewDensity run only if an object of that name can be made.
TEST(ModellingRegistry, OffsetAndPreviewDensityDeclarations)
{
    const auto poOffset = IShaper::CFactory::poCreateByName("Offset");
    ASSERT_TRUE(poOffset);
    EXPECT_EQ(poOffset->eTag(), ATTRIBUTE_TAG_MODIFIER);
    EXPECT_EQ(poOffset->strDescription(),
              "Offsets the surface of the input density field in or out by the specified distance in mm.");
    const TShaperParameterList apoOffset = poOffset->aGetParameters();
    // Entries 0 and 1 are read below, so a shorter list has to stop the test before the indexing
    // goes past its end.
    ASSERT_EQ(apoOffset.size(), 2u);
    EXPECT_EQ(apoOffset[0]->strName, "denInput");
    EXPECT_FALSE(apoOffset[0]->bIsOptional());
    // The default, the bounds flag and the precision are read through the float parameter type, so
    // the cast also checks which kind of parameter the shaper declares.
    auto poDistance = std::dynamic_pointer_cast<CFloatEditBoxParameter>(apoOffset[1]);
    ASSERT_TRUE(poDistance);
    EXPECT_EQ(poDistance->strName, "fDistance");
    EXPECT_EQ(poDistance->fDefault, 0.0f);
    // No limits are declared, which leaves room for both signs, as the surface can be moved in or
    // out.
    EXPECT_FALSE(poDistance->bHasBounds);
    EXPECT_EQ(poDistance->nPrecision, 1);
    EXPECT_EQ(poOffset->aGetReturns().size(), 1u);

    // The preview shows a density and returns nothing.
    if (const auto poPreview = IShaper::CFactory::poCreateByName("PreviewDensity"))
    {
        // An output shaper and not a filter, so the helpers that cast to IFilter before running
        // are no way to run it.
        EXPECT_EQ(poPreview->eType(), SHAPER_TYPE_OUTPUT);
        EXPECT_EQ(poPreview->eTag(), ATTRIBUTE_TAG_NONE);
        const TShaperParameterList apo = poPreview->aGetParameters();
        ASSERT_EQ(apo.size(), 1u);
        EXPECT_EQ(apo[0]->strName, "denInput");
        EXPECT_FALSE(apo[0]->bIsOptional());
        EXPECT_TRUE(poPreview->aGetReturns().empty());
        // The text form of the return list has to be empty too, in line with the empty list
        // checked just before.
        EXPECT_EQ(poPreview->strReturnTypes(), "");
    }
}
