// The shapers that hand objects to the project (previews, the print volume) and the property
// report, whose file is read back with Python's json module.
#include "Project/Project.h"

#include "DensityField/DensityField.h"
#include "DensityField/FieldAccessors.h"
#include "DensityField/FieldProperties.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "GeometryInstance/LatticeInstance.h"
#include "LatticeInstance/Lattice.h"
#include "Mesh/Assembly.h"
#include "Project/UIDelegation.h"
#include "Runtime/Error.h"

#include "innercore/Mesh/SolidTestSupport.h"
#include "support/ObjectsCall.h"
#include "support/ZipCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Kv;
using namespace ObjectsTest;

namespace
{

// The box runs from x0 to x1 in X and from 0 to 5 in Y and Z, so poBox(0, 30) measures 30 x 5 x 5.
// Boxes with different X ranges have different hashes, which the preview tests use to tell them
// apart.
std::shared_ptr<CAssemblyInstance> poBox(float x0, float x1)
{
    auto poSolid = SolidTest::poQuadSolid(SolidTest::aBoxVertices(x0, 0, 0, x1, 5, 5), SolidTest::aBoxQuads(), false);
    poSolid->CalculateMassProperties();
    auto poAssembly = std::make_shared<CAssembly>();
    poAssembly->AddSolid(poSolid);
    return std::make_shared<CAssemblyInstance>(poAssembly);
}

// The list must hold at least one object, because front() of an empty vector is undefined. The
// first object goes in through the constructor, so the loop appends from index 1.
std::shared_ptr<CGeometryOperand> poGeometryList(const std::vector<std::shared_ptr<CGeometryInstance>>& apo)
{
    auto po = std::make_shared<CGeometryOperand>(apo.front());
    for (std::size_t k = 1; k < apo.size(); ++k)
        po->m_apoItems.push_back(apo[k]);
    return po;
}

// A full field over voxels [vecMin, vecMax) at the voxels per unit.
std::shared_ptr<CDensityInstance> poFullField(const TY3IntVector<int>& vecMin, const TY3IntVector<int>& vecMax,
                                              float fVpu)
{
    // The upper corner is exclusive: {10, 0, 0} to {110, 20, 30} fills 100 x 20 x 30 voxels, which
    // at 10 voxels per unit is 10 x 2 x 3 units.
    auto po = std::make_shared<CDensityField>(TYIntegerBox<int>(vecMin, vecMax), CVoxelSize(fVpu));
    po->Clear(0);
    {
        // The writer lives only inside this block, so it is destroyed before Simplify works on the
        // same field.
        CDensityField::CWriteAccessor oWriter(*po);
        for (int z = vecMin.z; z < vecMax.z; ++z)
            for (int y = vecMin.y; y < vecMax.y; ++y)
                for (int x = vecMin.x; x < vecMax.x; ++x)
                    oWriter.bSetValue({x, y, z}, 65535);
    }
    po->Simplify(nullptr, false);
    return std::make_shared<CDensityInstance>(po, nullptr);
}

// Returns the list by value, taken while the read access exists. A test thus compares a snapshot
// and has to call this again after each shaper run.
CProject::TPreviewList aPreviews()
{
    const CProject::CReadAccessPreviewGeometry oAccess(&CProject::oGlobal());
    return oAccess.aPreviewGeometry();
}

// Sets a printer of its own for the object's life.
struct SScopedPrinter
{
    // The setup found at construction, put back by the destructor.
    CProject::SPrintingSetup oFormer;
    std::shared_ptr<CPrinter> poPrinter = std::make_shared<CPrinter>();
    SScopedPrinter()
    {
        CProject& o = CProject::oGlobal();
        oFormer = {o.poPrinter(), o.poMaterial(), o.strPrintingProfile(), 0};
        // The project receives the same printer object that the test holds, so a volume written by
        // a shaper can be read through poPrinter.
        o.SetPrintingSetup({poPrinter, nullptr, QString(), 0});
    }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT.
    ~SScopedPrinter() { CProject::oGlobal().SetPrintingSetup(oFormer); }
};

// The report's property objects as "Kind.Key=value" lines, sorted, and its top-level keys.
const char* const szReportReader = R"(
import sys, json
report = json.load(open(sys.argv[1]))
print(' '.join(sorted(report.keys())))
for kind in sorted(k for k in report if k.endswith('Properties')):
    for key, value in sorted(report[kind].items()):
        print('%s.%s=%s' % (kind, key, value))
)";

// Element 0 is the line of top-level keys and the rest are property lines, so size() - 1 counts
// the properties. That count relies on the output having no newline at its end.
QStringList astrReport(const QString& strPath)
{
    return TestSupport::strPythonOutput(szReportReader, {strPath}).split('\n');
}

} // namespace

// Follows one global preview list through additions, both kinds of clearing, a restore and a
// refused density. The expected sizes build on each other, so a step inserted here shifts the
// counts after it.
TEST(ObjectShapersProject, PreviewGeometryHandsOverCopiesWithRepeatedFlags)
{
    CProject& oProject = CProject::oGlobal();
    // The project is global, so previews left by another test would spoil the counts below.
    oProject.ClearPreviewGeometry();
    const auto poA = poBox(0, 1), poB = poBox(2, 3), poC = poBox(4, 5);
    SObjectsCall o;
    o.Store("three", poGeometryList({poA, poB, poC}))
        .Arg("geoInput", "three")
        .Arg("bSelectable", "[true]")
        .Arg("bSelected", "[false, true]")
        .Arg("strColor", "");
    // Flag lists shorter than the object list repeat their last value: [false, true] over three
    // objects gives false, true, true, and [true] gives true for all three.
    ASSERT_TRUE(o.bRun("PreviewGeometry"));
    CProject::TPreviewList a = aPreviews();
    ASSERT_EQ(a.size(), 3u);
    const std::shared_ptr<CGeometryInstance> apoIn[3] = {poA, poB, poC};
    for (int k = 0; k < 3; ++k)
    {
        // Identity differs while the hash agrees, so the project holds a copy with the same
        // content and the flags are set on that copy.
        EXPECT_NE(a[k], apoIn[k]); // the recipe's objects stay its own
        EXPECT_EQ(a[k]->strHash(), apoIn[k]->strHash());
        EXPECT_TRUE(a[k]->bSelectable());
        EXPECT_EQ(a[k]->bSelected(), k > 0);
        EXPECT_TRUE(a[k]->strColor().isEmpty());
    }

    // A second call adds its set; a colour list repeats its last colour.
    o.Arg("bSelectable", "false").Arg("strColor", "[red, #00ff00]");
    ASSERT_TRUE(o.bRun("PreviewGeometry"));
    a = aPreviews();
    // Three former previews plus three new ones. Indices 3 to 5 belong to the second call, and its
    // two colours spread as red, #00ff00, #00ff00.
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a[3]->strColor(), "red");
    EXPECT_EQ(a[5]->strColor(), "#00ff00");
    EXPECT_FALSE(a[5]->bSelectable());

    // Clearing waits for the next addition; a specific clearing takes every copy of the hash.
    SObjectsCall oClear;
    // The object to clear is named by content: both earlier calls previewed a copy of poB, and
    // each copy has poB's hash.
    oClear.Store("b", std::make_shared<CGeometryOperand>(poB)).Arg("geoClear", "b");
    ASSERT_TRUE(oClear.bRun("ClearSpecificGeometry"));
    EXPECT_EQ(aPreviews().size(), 6u);
    SObjectsCall oOne;
    oOne.Store("one", std::make_shared<CGeometryOperand>(poBox(7, 8)))
        .Arg("geoInput", "one")
        .Arg("bSelectable", "false")
        .Arg("bSelected", "true")
        .Arg("strColor", "");
    ASSERT_TRUE(oOne.bRun("PreviewGeometry"));
    a = aPreviews();
    // 6 previews less the two copies of poB, plus the new box, makes 5.
    ASSERT_EQ(a.size(), 5u);
    for (const auto& po : a)
        EXPECT_NE(po->strHash(), poB->strHash());

    // ClearGeometry then RestoreGeometry: the next addition keeps the former previews.
    ASSERT_TRUE(oClear.bRun("ClearGeometry"));
    // The clearing is only noted so far. RestoreGeometry withdraws it, so the next addition makes
    // 6 and does not start over.
    EXPECT_EQ(aPreviews().size(), 5u);
    ASSERT_TRUE(oClear.bRun("RestoreGeometry"));
    ASSERT_TRUE(oOne.bRun("PreviewGeometry"));
    EXPECT_EQ(aPreviews().size(), 6u);
    // The same pair of calls without the restore between them: the addition first drops all 6 and
    // leaves only its own box.
    ASSERT_TRUE(oClear.bRun("ClearGeometry"));
    ASSERT_TRUE(oOne.bRun("PreviewGeometry"));
    EXPECT_EQ(aPreviews().size(), 1u);

    // A density is no preview geometry.
    SObjectsCall oDensity;
    oDensity.Store("d", std::make_shared<CGeometryOperand>(poFullField({0, 0, 0}, {2, 2, 2}, 10)))
        .Arg("geoInput", "d")
        .Arg("bSelectable", "false")
        .Arg("bSelected", "true")
        .Arg("strColor", "");
    // The refused call must also leave the list as it was, hence the size check after it.
    EXPECT_FALSE(oDensity.bRun("PreviewGeometry"));
    EXPECT_EQ(aPreviews().size(), 1u);
    oProject.ClearPreviewGeometry();
}

TEST(ObjectShapersProject, PreviewDensityShowsTheLatestDensity)
{
    CProject& oProject = CProject::oGlobal();
    std::vector<std::shared_ptr<CDensityInstance>> aShown;
    // The callback writes into the local aShown, so the last line of the test removes it again
    // before that vector goes out of scope.
    UIDelegation::SetShowDensity([&](const std::shared_ptr<CDensityInstance>& po) { aShown.push_back(po); });
    const auto poFirst = poFullField({0, 0, 0}, {2, 2, 2}, 10), poSecond = poFullField({0, 0, 0}, {3, 3, 3}, 10);
    SObjectsCall o;
    o.Store("first", std::make_shared<CGeometryOperand>(poFirst))
        .Store("second", std::make_shared<CGeometryOperand>(poSecond));
    // Clearing notifies the user interface as well, so this call accounts for the first entry in
    // aShown.
    ASSERT_TRUE(o.bRun("ClearDensity"));
    EXPECT_FALSE(oProject.bHasPreviewedDensity());
    o.Arg("denInput", "first");
    ASSERT_TRUE(o.bRun("PreviewDensity"));
    o.Arg("denInput", "second");
    ASSERT_TRUE(o.bRun("PreviewDensity"));
    // One entry from the clearing and one from each of the two previews.
    ASSERT_EQ(aShown.size(), 3u);
    // The density arrives as the very object that was stored, where PreviewGeometry hands over
    // copies.
    EXPECT_EQ(aShown.back(), poSecond);
    EXPECT_TRUE(oProject.bHasPreviewedDensity());
    ASSERT_TRUE(o.bRun("ClearDensity"));
    EXPECT_FALSE(oProject.bHasPreviewedDensity());
    // A null pointer tells the display that there is nothing to show.
    EXPECT_EQ(aShown.back(), nullptr);
    UIDelegation::SetShowDensity(nullptr);
}

TEST(ObjectShapersProject, AdjustPrintVolumeFitsTheObject)
{
    SScopedPrinter oPrinter;
    struct SCase
    {
        const char* szOperand;
        const char* szFactor;
        bool bResult;
        // A negative x stands for "volume unchanged", which the loop turns into the starting value
        // 1, 2, 3.
        TY3Vector<float> vecVolume;
    };
    // The field starts at voxel 10 to show that its extent counts and not its upper corner: 100
    // voxels are 10 units, times 2 is 20, and the expected 20.1 is 0.1 more. Y and Z follow alike
    // with 4.1 and 6.1. The box is scaled with nothing added: 30 x 1.1 = 33.
    SObjectsCall o;
    // Voxels 10 to 110 in X at 0.1 units per voxel.
    o.Store("density", std::make_shared<CGeometryOperand>(poFullField({10, 0, 0}, {110, 20, 30}, 10)));
    o.Store("box", std::make_shared<CGeometryOperand>(poBox(0, 30)));
    for (const SCase& c : {SCase{"density", "2", true, {20.1f, 4.1f, 6.1f}},
                           SCase{"box", "1.1", true, {33.0f, 5.5f, 5.5f}},
                           SCase{"box", "0", false, {-1, -1, -1}}, // the default refused by the range
                           SCase{"nothing", "1", true, {-1, -1, -1}}})
    {
        // Set anew for each case, so that a call which changes nothing cannot pass on the result
        // of the case before.
        oPrinter.poPrinter->m_vecPrintVolume = {1, 2, 3};
        o.Arg("op", c.szOperand).Arg("fScaleFactor", c.szFactor);
        EXPECT_EQ(o.bRun("AdjustPrintVolume"), c.bResult) << c.szOperand << " " << c.szFactor;
        const TY3Vector<float> v = oPrinter.poPrinter->m_vecPrintVolume;
        const TY3Vector<float> vecExpected = c.vecVolume.x < 0 ? TY3Vector<float>(1, 2, 3) : c.vecVolume;
        EXPECT_NEAR(v.x, vecExpected.x, 1e-4f) << c.szOperand << " " << c.szFactor;
        EXPECT_NEAR(v.y, vecExpected.y, 1e-4f);
        EXPECT_NEAR(v.z, vecExpected.z, 1e-4f);
    }
    // An empty name is an error, whereas the unknown name "nothing" above succeeds and leaves the
    // volume alone.
    o.Arg("op", "");
    EXPECT_FALSE(o.bRun("AdjustPrintVolume"));
    EXPECT_EQ(strYLastError(true), "Return: Missing or invalid value for parameter 'op'.");
}

TEST(ObjectShapersProject, CalculatePropertiesWritesTheReportOtherReadersRead)
{
    QTemporaryDir oDir;
    ASSERT_TRUE(oDir.isValid());
    auto poTwo = std::make_shared<CGeometryOperand>(poFullField({0, 0, 0}, {10, 20, 30}, 10));
    // The second field is 20 x 20 x 20 voxels starting at 5, 5, 5. Its volume and box differ from
    // the first, so a report that ignored "__index" would fail.
    poTwo->m_apoItems.push_back(poFullField({5, 5, 5}, {25, 25, 25}, 10));
    auto poLattice = std::make_shared<CLattice>();
    poLattice->AddNode({0, 0, 0}, 1);
    SObjectsCall o;
    o.Store("two", poTwo)
        .Store("box", std::make_shared<CGeometryOperand>(poBox(0, 30)))
        .Store("lattice", std::make_shared<CGeometryOperand>(std::make_shared<CLatticeInstance>(poLattice)));

    // One report per item of a list, each of the item at "__index".
    for (int k = 0; k < 2; ++k)
    {
        const QString strPath = oDir.filePath(QStringLiteral("density%1.json").arg(k));
        o.Arg("opInput", "two").Arg("strFileName", strPath).Arg("bVerbose", "false").Arg("__index", QString::number(k));
        ASSERT_TRUE(o.bRun("CalculateProperties"));
        const auto poInstance = std::static_pointer_cast<CDensityInstance>(poTwo->m_apoItems[k]);
        // The expected values come straight from the field, so this loop checks what the report
        // passes on, while the fixed numbers further down check the calculation.
        const auto poProps = poInstance->poField()->oCalculateProperties(nullptr);
        const TYIntegerBox<int> oBox = poInstance->poField()->oBoundingBox();
        const QStringList astr = astrReport(strPath);
        ASSERT_FALSE(astr.isEmpty());
        EXPECT_EQ(astr[0], "Build VoxelFieldProperties");
        EXPECT_TRUE(astr.contains(QStringLiteral("VoxelFieldProperties.Volume=%1").arg(poProps->dVolume())))
            << astr.join('\n').toStdString();
        // Mass is the volume times 1.25, so the first item's 0.006 gives 0.0075.
        EXPECT_TRUE(astr.contains(QStringLiteral("VoxelFieldProperties.Mass=%1").arg(poProps->dVolume() * 1.25)));
        // The box is reported in voxel indices and not in units, as it is compared with the
        // field's integer box.
        EXPECT_TRUE(astr.contains(QStringLiteral("VoxelFieldProperties.BoundingBox_MinX=%1").arg(oBox.vecMin.x)));
        EXPECT_TRUE(astr.contains(QStringLiteral("VoxelFieldProperties.IsoBoundingBox_MaxZ=%1").arg(oBox.vecMax.z)));
        EXPECT_TRUE(astr.contains(QStringLiteral("VoxelFieldProperties.Hash=%1")
                                      .arg(poInstance->poField()->strContentHash())));
        EXPECT_TRUE(astr.contains(QStringLiteral("VoxelFieldProperties.UniformMeshTriangles=%1")
                                      .arg(poProps->lnUniformMeshTriangles())));
        EXPECT_EQ(astr.filter("VoxelFieldProperties.").size(), 20);
    }
    // Closed forms for the first item, 10 x 20 x 30 voxels of 0.1 units: its volume (in
    // thousandths), two triangles per boundary face, its centre and its box.
    const QStringList astrFirst = astrReport(oDir.filePath("density0.json"));
    // 6000 voxels of 0.001 cubic units are 6, in thousandths 0.006. The boundary has 2 x (200 +
    // 300 + 600) = 2200 faces, hence 4400 triangles. The centre is in units, half of 1 x 2 x 3,
    // while BoundingBox_MaxY stays in voxels.
    for (const char* sz : {"VoxelFieldProperties.Volume=0.006", "VoxelFieldProperties.UniformMeshTriangles=4400",
                           "VoxelFieldProperties.CenterOfMass=0.5,1,1.5", "VoxelFieldProperties.BoundingBox_MaxY=20",
                           "VoxelFieldProperties.VoxelsPerUnit=10"})
        EXPECT_TRUE(astrFirst.contains(sz)) << sz;

    struct SCase
    {
        const char* szOperand;
        const char* szHead;    // the report's top-level keys
        const char* szLine;    // one line it holds
        int nLines;            // its property lines
    };
    for (const SCase& c :
         {SCase{"box", "Build MeshProperties", "MeshProperties.Position=0,0,0", 10},
          SCase{"lattice", "Build LatticeProperties", "LatticeProperties.PostZRotation=0", 10},
          SCase{"nothing", "Build", nullptr, 0}})
    {
        const QString strPath = oDir.filePath(QLatin1String(c.szOperand) + ".json");
        // "__index" goes back to 0 because the loop above left it at 1. bVerbose keeps its value
        // of false from there.
        o.Arg("opInput", c.szOperand).Arg("strFileName", strPath).Arg("__index", "0");
        ASSERT_TRUE(o.bRun("CalculateProperties")) << c.szOperand;
        const QStringList astr = astrReport(strPath);
        EXPECT_EQ(astr[0], c.szHead) << c.szOperand;
        // The unknown operand has no property line to look for. Its report holds only "Build", and
        // the call still succeeds.
        if (c.szLine)
        {
            EXPECT_TRUE(astr.contains(c.szLine)) << astr.join('\n').toStdString();
        }
        EXPECT_EQ(astr.size() - 1, c.nLines) << astr.join('\n').toStdString();
    }
    // Verbose: the messages and all four property objects, the warning about the operand.
    const QString strVerbose = oDir.filePath("verbose.json");
    // The same unknown operand as before, so the additional keys come from bVerbose alone.
    o.Arg("opInput", "nothing").Arg("strFileName", strVerbose).Arg("bVerbose", "true");
    ASSERT_TRUE(o.bRun("CalculateProperties"));
    EXPECT_EQ(astrReport(strVerbose)[0], "Build Errors Info LatticeProperties MapProperties MeshProperties "
                                         "VoxelFieldProperties Warnings");
    QFile oFile(strVerbose);
    ASSERT_TRUE(oFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(oFile.readAll().contains("CalculateProperties: Operand nothing not found."));

    // A report that cannot be written fails the call.
    const QString strBad = oDir.filePath("no-such-folder/report.json");
    // Only the file name changes from the successful call before, so the missing folder is what
    // makes this one fail.
    o.Arg("strFileName", strBad);
    EXPECT_FALSE(o.bRun("CalculateProperties"));
    EXPECT_EQ(strYLastError(true), "CalculateProperties: Error writing " + strBad);
    o.Arg("opInput", "");
    EXPECT_FALSE(o.bRun("CalculateProperties"));
    EXPECT_EQ(strYLastError(true), "Return: Missing or invalid value for parameter 'opInput'.");
}
