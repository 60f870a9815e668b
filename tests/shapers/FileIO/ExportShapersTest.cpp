// The export shapers run by name, as recipes and apps run them, with every file read back by
// a reader of its own: admesh, lib3mf, Python's zipfile, PIL and OpenVDB, and a reader of
// volumetric 3MF written here from that format's description.

#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "FileIO/PixelFormats.h"
#include "Framework/RecipeProject.h"
#include "Framework/ShaperInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "VolumeTexture/Volumetric3MF.h"
#include "innercore/DensityField/ShapeFields.h"
#include "support/AdmeshReport.h"
#include "support/FileBytes.h"
#include "support/LogCapture.h"
#include "support/ZipCheck.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <Model/COM/NMR_DLLInterfaces.h>

namespace
{

using Kv::CDensityField;
using Kv::CDensityInstance;

// An L of two boxes off the origin with a sphere on it: no symmetry hides a swapped axis.
std::shared_ptr<CDensityField> poLShapedPart()
{
    // The field spans 80 x 48 x 56 voxels and leaves a margin around the part on all sides, so the
    // solid does not touch the field's border.
    auto po = ShapeFields::poField({{-40, 0, -16}, {40, 48, 40}});
    // Upper corners are exclusive. This box ends at z 8 where the next one starts, and both cover
    // x -30 to -20, so the two share a face and form one solid.
    ShapeFields::AddBox(*po, {{-30, 5, -10}, {10, 15, 8}}, 65535);
    ShapeFields::AddBox(*po, {{-30, 5, 8}, {-20, 15, 30}}, 65535);
    // The sphere's centre (0, 18, 10) is about 3.6 voxels from the nearest point of the lower box,
    // (0, 15, 8), well within the radius of 9. It therefore merges with the box, which the check
    // for a single part in the STL test depends on.
    ShapeFields::AddSphere(*po, 0, 18, 10, 9);
    po->Simplify(nullptr, false);
    return po;
}

// What a run leaves behind once its shaper is gone: the result and the error text, copied out
// before the thread's error is cleared. After a successful run callers look at bOk alone.
struct SExportRun
{
    bool bOk = false;
    QString strError;
};

// Runs the export named with the field as "denInput" (when given), the path as
// "strFileName" and further text arguments by name.
SExportRun oExport(const char* szShaper, const std::shared_ptr<CDensityField>& poField,
                   const QString& strPath, const std::vector<std::pair<QString, QString>>& aArguments = {},
                   IYActionProgress* poProgress = nullptr)
{
    // The error is kept per thread, so text from an earlier run would otherwise be taken for this
    // run's reason.
    YClearThreadError();
    Kv::CShaperInstance oShaper(nullptr, poProgress, QString::fromLatin1(szShaper));
    // EXPECT and not ASSERT, here and below: a failing ASSERT returns without a value, which does
    // not compile in a function that returns a struct. After a failure here the run goes on.
    EXPECT_TRUE(oShaper.bIsValid()) << szShaper;
    // Without a field "denInput" stays unset, and the shaper runs with whatever it makes of a
    // missing input.
    if (poField)
    {
        EXPECT_TRUE(oShaper.bSetParameterValue(unsigned(oShaper.nParameterIndex("denInput")),
                                               std::make_shared<CDensityInstance>(poField, nullptr)));
    }
    EXPECT_TRUE(oShaper.bSetParameterValue(unsigned(oShaper.nParameterIndex("strFileName")), strPath));
    for (const auto& [strName, strValue] : aArguments)
        EXPECT_TRUE(oShaper.bSetParameterValue(unsigned(oShaper.nParameterIndex(strName)), strValue))
            << strName.toStdString();
    SExportRun o;
    o.bOk = oShaper.bProduceResult();
    // Read between the run and the clearing below: earlier there is no message yet, later it is
    // gone.
    o.strError = strYLastError(true);
    YClearThreadError();
    return o;
}

// The volume of the voxels at or above half density, the reference of every mesh export.
double dHalfDensityVolume(const CDensityField& oField)
{
    // Both corners are used half-open: vecMin is the first voxel visited, vecMax one past the
    // last.
    const TYIntegerBox<int> oBox = oField.oBoundingBox();
    long long n = 0;
    for (int z = oBox.vecMin.z; z < oBox.vecMax.z; ++z)
    {
        // A slice's rows start at its own m_rc.vecMin.x, not at 0 or at the box's corner, hence
        // the shift of x below. If m_rc starts at -30, voxel -30 is element 0 and voxel 10 is
        // element 40.
        const auto poSlice = oField.oGetSlice(z, nullptr, false);
        for (int y = oBox.vecMin.y; y < oBox.vecMax.y; ++y)
            for (int x = oBox.vecMin.x; x < oBox.vecMax.x; ++x)
                n += poSlice->ptRow(y)[x - poSlice->m_rc.vecMin.x] >= 32768;
    }
    // Edge length of a voxel in units. At 10 voxels per unit it is 0.1, so 1000 counted voxels
    // make a volume of 1.
    const double v = oField.oVoxelSize().m_fVoxelSize;
    return double(n) * v * v * v;
}

// OBJ read back: closed (every edge used once each way) and its enclosed volume.
const char* const szObjReader = R"(
import sys
from collections import Counter
vs, fs = [], []
for line in open(sys.argv[1]):
    p = line.split()
    if not p: continue
    if p[0] == 'v': vs.append(tuple(map(float, p[1:4])))
    elif p[0] == 'f':
        idx = [int(t.split('/')[0]) - 1 for t in p[1:]]
        for i in range(1, len(idx) - 1): fs.append((idx[0], idx[i], idx[i + 1]))
edges = Counter()
vol = 0.0
for a, b, c in fs:
    edges[(a, b)] += 1; edges[(b, c)] += 1; edges[(c, a)] += 1
    (x1, y1, z1), (x2, y2, z2), (x3, y3, z3) = vs[a], vs[b], vs[c]
    vol += (x1 * (y2 * z3 - z2 * y3) - y1 * (x2 * z3 - z2 * x3) + z1 * (x2 * y3 - y2 * x3)) / 6
closed = all(n == 1 and edges[(b, a)] == 1 for (a, b), n in edges.items())
print(len(fs), closed, vol)
)";

// What lib3mf 1.8 reads of a 3MF: build items, whether each has the identity transform,
// the triangles of their mesh objects, and the reader's warnings.
struct SLib3MFRead
{
    bool bRead = false;
    int nItems = 0;
    // Starts true and is narrowed by each item read, so it also stays true when there are no
    // items. It means something only together with a check of nItems.
    bool bIdentity = true;
    // Summed over all build items; an object placed by two items counts twice.
    unsigned long nTriangles = 0;
    QStringList astrWarnings;
};

SLib3MFRead oReadWithLib3MF(const QString& strPath)
{
    using namespace NMR;
    // Reads the file in three chained steps, each run only if the one before succeeded. The
    // pointers start as null so that the later blocks can tell how far the chain got.
    SLib3MFRead o;
    PLib3MFBase *pModel = nullptr, *pReader = nullptr, *pItems = nullptr;
    o.bRead = lib3mf_createmodel(&pModel) == LIB3MF_OK &&
              lib3mf_model_queryreader(pModel, "3mf", &pReader) == LIB3MF_OK &&
              lib3mf_reader_readfromfileutf8(pReader, strPath.toUtf8().constData()) == LIB3MF_OK;
    // Warnings are gathered even when the read itself failed, since they may hold the reason. The
    // volumetric test relies on this for a package whose extension the reader does not know.
    DWORD nWarnings = 0;
    if (pReader && lib3mf_reader_getwarningcount(pReader, &nWarnings) == LIB3MF_OK)
        for (DWORD i = 0; i < nWarnings; ++i)
        {
            DWORD nCode = 0;
            char sz[512] = {};
            ULONG nNeeded = 0;
            // A warning whose text cannot be fetched is left out of the list, so the list may be
            // shorter than nWarnings.
            if (lib3mf_reader_getwarningutf8(pReader, i, &nCode, sz, sizeof sz, &nNeeded) == LIB3MF_OK)
                o.astrWarnings << QString::fromUtf8(sz);
        }
    BOOL bNext = false;
    // The iterator starts before the first item, so it is moved before each read. The loop ends
    // when the move fails or when bNext comes back false.
    if (o.bRead && lib3mf_model_getbuilditems(pModel, &pItems) == LIB3MF_OK)
        while (lib3mf_builditemiterator_movenext(pItems, &bNext) == LIB3MF_OK && bNext)
        {
            PLib3MFBase *pItem = nullptr, *pObject = nullptr;
            MODELTRANSFORM oTransform{};
            DWORD nTriangles = 0;
            if (lib3mf_builditemiterator_getcurrent(pItems, &pItem) != LIB3MF_OK)
                break;
            // Counted before the object is looked up, so an item without a usable mesh still shows
            // up in nItems while adding no triangles.
            ++o.nItems;
            lib3mf_builditem_getobjecttransform(pItem, &oTransform);
            // The matrix has three rows of four fields: ones where r equals c, zeros elsewhere,
            // the fourth column included. The comparison is exact, so even a tiny shift or scale
            // written into the item clears the flag.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    o.bIdentity = o.bIdentity && oTransform.m_fFields[r][c] == (r == c ? 1.0f : 0.0f);
            // An object that gives no triangle count, for instance because it is not a mesh,
            // leaves the sum as it is.
            if (lib3mf_builditem_getobjectresource(pItem, &pObject) == LIB3MF_OK &&
                lib3mf_meshobject_gettrianglecount(pObject, &nTriangles) == LIB3MF_OK)
                o.nTriangles += nTriangles;
            // The object and the item are fetched anew on each turn and given back on the same
            // turn; the iterator, the reader and the model are kept until the loop is done.
            lib3mf_release(pObject);
            lib3mf_release(pItem);
        }
    lib3mf_release(pItems);
    lib3mf_release(pReader);
    lib3mf_release(pModel);
    return o;
}

// GoogleTest builds a new fixture object for every test, so each has a folder of its own, deleted
// with the object. That is why several tests can all write a "part.3mf".
class ExportShapers : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test writes to an invalid
    // folder.
    void SetUp() override { ASSERT_TRUE(m_oDir.isValid()); }
    QString strPath(const QString& strName) const { return m_oDir.filePath(strName); }
    QTemporaryDir m_oDir;
};

// Each export's result is asserted before its file is read, so a failed export stops the test
// there and does not show up as a puzzling reader error. The STL comes first because its facet
// count is the yardstick for the 3MF and the decimated files.
TEST_F(ExportShapers, MeshFilesReadBackClosedWithTheFieldsVolume)
{
    const auto poField = poLShapedPart();
    const double dReference = dHalfDensityVolume(*poField);

    ASSERT_TRUE(oExport("ExportVoxelsToSTLFile", poField, strPath("part.stl")).bOk);
    const TestSupport::SAdmeshReport oStl = TestSupport::oAdmesh(strPath("part.stl"));
    // One part, because the boxes and the sphere touch or overlap. More would mean that the mesher
    // tore them apart or left loose pieces.
    EXPECT_EQ(oStl.nParts, 1);
    EXPECT_EQ(oStl.nBackwardEdges, 0);
    // The reference counts whole voxels while the file holds a surface, so the two volumes agree
    // only roughly; 3 % is allowed.
    EXPECT_NEAR(oStl.dVolume, dReference, 0.03 * dReference);

    ASSERT_TRUE(oExport("ExportVoxelsToOBJFile", poField, strPath("part.obj")).bOk);
    // The script prints three words: triangle count, closedness and volume. The volume is a signed
    // sum over tetrahedra from the origin, so a closed mesh turned inside out gives a negative
    // number and fails the comparison below.
    const QStringList astrObj = TestSupport::strPythonOutput(szObjReader, {strPath("part.obj")}).split(' ');
    ASSERT_EQ(astrObj.size(), 3) << astrObj.join(' ').toStdString();
    EXPECT_EQ(astrObj[1], "True");
    EXPECT_NEAR(astrObj[2].toDouble(), dReference, 0.03 * dReference);

    ASSERT_TRUE(oExport("ExportVoxelsTo3MFFile", poField, strPath("part.3mf")).bOk);
    const SLib3MFRead o3mf = oReadWithLib3MF(strPath("part.3mf"));
    ASSERT_TRUE(o3mf.bRead);
    // Checked together with the transform, as bIdentity would also be true for a file without
    // items.
    EXPECT_EQ(o3mf.nItems, 1);
    EXPECT_TRUE(o3mf.bIdentity);
    // Both files come from the same field without reduction, so the 3MF has to hold exactly as
    // many triangles as the STL has facets.
    EXPECT_EQ(o3mf.nTriangles, unsigned(oStl.nFacets));

    // Decimation to 70 % of the triangles, and by an error bound alone.
    ASSERT_TRUE(oExport("ExportVoxelsToDecimated3MFFile", poField, strPath("reduced.3mf"),
                        {{"fMaxError", "0"}, {"fReductionPercent", "30"}})
                    .bOk);
    const SLib3MFRead oReduced = oReadWithLib3MF(strPath("reduced.3mf"));
    EXPECT_EQ(oReduced.nItems, 1);
    // A reduction of 30 % should leave about 70 %. With 10000 facets in the full mesh, anything
    // from 6000 to 7100 passes: a little slack above the goal, more below it.
    EXPECT_LE(double(oReduced.nTriangles), 0.71 * oStl.nFacets);
    EXPECT_GE(double(oReduced.nTriangles), 0.60 * oStl.nFacets);
    ASSERT_TRUE(oExport("ExportVoxelsToDecimatedSTLFile", poField, strPath("reduced.stl"),
                        {{"fMaxError", "0.5"}, {"fReductionPercent", "0"}})
                    .bOk);
    const TestSupport::SAdmeshReport oReducedStl = TestSupport::oAdmesh(strPath("reduced.stl"));
    // With an error bound alone the number of triangles left is not known beforehand, so the test
    // asks only for fewer than before. The mesh must stay properly oriented, and its volume may
    // drift by 5 % instead of 3 %.
    EXPECT_LT(oReducedStl.nFacets, oStl.nFacets);
    EXPECT_EQ(oReducedStl.nBackwardEdges, 0);
    EXPECT_NEAR(oReducedStl.dVolume, dReference, 0.05 * dReference);
    ASSERT_TRUE(oExport("ExportVoxelsToDecimatedOBJFile", poField, strPath("reduced.obj"),
                        {{"fMaxError", "0.5"}, {"fReductionPercent", "50"}})
                    .bOk);
    // value(1) gives an empty string when the script printed fewer words, which fails the
    // comparison where an index would go out of range.
    EXPECT_EQ(TestSupport::strPythonOutput(szObjReader, {strPath("reduced.obj")}).split(' ').value(1),
              "True");
}

TEST_F(ExportShapers, RefusalsWriteNothingAndSayWhy)
{
    const auto poField = poLShapedPart();
    struct SCase
    {
        // Name the shaper is looked up by.
        const char* szShaper;
        std::vector<std::pair<QString, QString>> aArguments;
        // The complete message, compared character by character, so a change of wording in a
        // shaper has to be followed here.
        const char* szError;
    };
    // Four kinds of refusal: no limit given at all, a value above its range (12 with a maximum of
    // 10), a format name that does not exist, and one that exists but that the BMP stack does not
    // take. The stack shapers are registered with "STack" in their names while their messages say
    // "Stack"; both spellings are matched as they stand.
    const SCase aCases[] = {
        {"ExportVoxelsToDecimatedSTLFile",
         {{"fMaxError", "0"}, {"fReductionPercent", "0"}},
         "ExportVoxelsToDecimatedSTLFile: specify fMaxError and/or fReductionPercent, otherwise the "
         "reduction is "
         "unlimited."},
        {"ExportVoxelsToDecimated3MFFile",
         {{"fMaxError", "12"}, {"fReductionPercent", "0"}},
         "ExportVoxelsToDecimated3MFFile: value out of range [0...10] for parameter 'fMaxError'."},
        {"ExportVoxelsToPNGSTack",
         {{"strPixelFormat", "PF_9BIT"}},
         "ExportVoxelsToPNGStack: Unsupported pixel format"},
        {"ExportVoxelsToBMPSTack",
         {{"strPixelFormat", "pf_32bit_rgba"}},
         "ExportVoxelsToBMPStack: Unsupported pixel format"},
    };
    for (const SCase& o : aCases)
    {
        const SExportRun oRun = oExport(o.szShaper, poField, strPath("refused"), o.aArguments);
        EXPECT_FALSE(oRun.bOk) << o.szShaper;
        EXPECT_EQ(oRun.strError, QString::fromUtf8(o.szError)) << o.szShaper;
        // All cases share one path, so a file left by one of them would also fail the cases after
        // it.
        EXPECT_FALSE(QFile::exists(strPath("refused"))) << o.szShaper;
    }

    // An abort while the field is converted leaves no file.
    YDummyProgress oAbort;
    // Set before the first run and not reset, so all three exports find the abort already
    // requested when they start.
    oAbort.SetAbort(true);
    for (const char* sz : {"ExportVoxelsToSTLFile", "ExportVoxelsToOBJFile", "ExportVoxelsTo3MFFile"})
    {
        EXPECT_FALSE(oExport(sz, poField, strPath("aborted"), {}, &oAbort).bOk) << sz;
        EXPECT_FALSE(QFile::exists(strPath("aborted"))) << sz;
    }

    // A failing export leaves the file it would have replaced as it was; a folder that does
    // not exist is not made.
    const QByteArray abEarlier("an earlier export");
    QFile oEarlier(strPath("earlier.3mf"));
    // The length written is checked too: a short write would make the comparison further down
    // meaningless.
    ASSERT_TRUE(oEarlier.open(QIODevice::WriteOnly) && oEarlier.write(abEarlier) == abEarlier.size());
    // Closing flushes the buffered bytes to disk before the export gets to work on the same path.
    oEarlier.close();
    // No shape is added, so the field has no solid voxel and the volumetric export has to fail.
    // The target still holds the earlier file, which must come through unchanged.
    const auto poEmpty = ShapeFields::poField({{0, 0, 0}, {16, 16, 16}});
    poEmpty->Simplify(nullptr, false);
    EXPECT_FALSE(oExport("ExportVoxelsToVolumetric3MFFile", poEmpty, strPath("earlier.3mf")).bOk);
    EXPECT_EQ(TestSupport::abReadFile(strPath("earlier.3mf")), abEarlier);
    for (const char* sz : {"ExportVoxelsToSTLFile", "ExportVoxelsToKZDFile",
                           "ExportVoxelsToVolumetric3MFFile", "ExportVoxelsToSVXFile"})
    {
        const SExportRun oRun = oExport(sz, poField, strPath("missing/part"));
        EXPECT_FALSE(oRun.bOk) << sz;
        // The wording is left open here; it is enough that a reason is given.
        EXPECT_FALSE(oRun.strError.isEmpty()) << sz;
    }
    // Checked once after the loop, as a folder made by any of the four exports would still be
    // there.
    EXPECT_FALSE(QFile::exists(strPath("missing")));
}

TEST(PixelFormats, NamesCodesAndLookup)
{
    const QStringList& astrEnums = Kv::oPixelFormatEnums();
    const QStringList& astrNames = Kv::oPixelFormatNames();
    ASSERT_EQ(astrEnums.size(), 20);
    ASSERT_EQ(astrNames.size(), 20);
    // The addresses are compared, not the contents: repeated calls have to return the same list,
    // so references held by callers stay usable.
    EXPECT_EQ(&astrEnums, &Kv::oPixelFormatEnums());
    // Columns are index, enum name, displayed name and code. Bits 6 to 11 of a code hold the bits
    // per pixel less one: 449 is 7 * 64 + 1, so 8 bits and inverted. 452 is 448 + 4 for the 50 to
    // 100 % tone, 480 is 448 + 32 for RGB, and 2037 is 31 * 64 + 48 + 4 + 1, so RGBA with that
    // tone, inverted.
    const std::vector<std::tuple<int, const char*, const char*, int>> aRows = {
        {0, "PF_1BIT", "1-Bit", 0},
        {3, "PF_8BIT_INV", "8-Bit Grayscale, Inverted", 449},
        {6, "PF_8BIT_50TO100", "8-Bit, 50%->100%", 452},
        {8, "PF_8BIT_RGB", "RGB", 480},
        {14, "PF_32BIT_RGBA", "RGBA", 2032},
        {19, "PF_32BIT_RGBA_50TO100_INV", "RGBA, 50%->100%, Inverted", 2037},
    };
    for (const auto& [i, szEnum, szName, iCode] : aRows)
    {
        EXPECT_EQ(astrEnums[i], szEnum);
        EXPECT_EQ(astrNames[i], szName);
        EXPECT_EQ(Kv::iPixelFormatFromEnum(szEnum), iCode);
        // Names are found whatever their case, so recipes may write them in lower case.
        EXPECT_EQ(Kv::iPixelFormatFromEnum(QString::fromLatin1(szEnum).toLower()), iCode);
    }
    // Every code follows the bit layout: inverted bit, tone, colour, bits per pixel.
    for (int i = 0; i < 20; ++i)
    {
        const int iCode = Kv::iPixelFormatFromEnum(astrEnums[i]);
        EXPECT_EQ(iCode & 1, astrEnums[i].endsWith("_INV") ? 1 : 0) << i;
        const int nBits = ((iCode >> 6) & 63) + 1;
        // Follows the order of the list: two 1-bit formats, then twelve with 8, then six with 32.
        // The RGB formats are in the middle group, so they carry 8 in this field and not 24.
        EXPECT_EQ(nBits, i < 2 ? 1 : i < 14 ? 8 : 32) << i;
    }
    // The lookup takes enum names, not displayed ones. 4095 has all twelve bits set and marks an
    // unknown name; it cannot be mistaken for a listed format, as those have at most 32 bits per
    // pixel and so stay below 2048.
    EXPECT_EQ(Kv::iPixelFormatFromEnum("1-Bit"), 4095);
    EXPECT_EQ(Kv::iPixelFormatFromEnum(""), 4095);
}

// Archives read by Python's zipfile: manifest roots and entries.
TEST_F(ExportShapers, VoxelArchivesReadBack)
{
    const auto poField = poLShapedPart();
    ASSERT_TRUE(oExport("ExportVoxelsToKZDFile", poField, strPath("part.kzd")).bOk);
    const char* const szManifest = R"(
import sys, zipfile, xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
root = ET.fromstring(z.read('manifest.xml'))
names = z.namelist()
uuid = root.get('uuid', '').strip('{}')
print(root.tag, root.get('version'), root.get('voxelsPerUnit'), uuid != '00000000-0000-0000-0000-000000000000',
      any(n.startswith('voxels/') and n.endswith('/bricks/allocation') for n in names),
      sum('/bricks/data/' in n for n in names) > 0)
)";
    // In order: root element, format version, voxels per unit, then three checks that the uuid is
    // not all zeros, that the brick allocation entry exists, and that there is at least one entry
    // of brick data.
    EXPECT_EQ(TestSupport::strPythonOutput(szManifest, {strPath("part.kzd")}),
              "DensityField 2.0 10 True True True");

    ASSERT_TRUE(oExport("ExportVoxelsToSVXFile", poField, strPath("part.svx")).bOk);
    const char* const szSvx = R"(
import sys, zipfile, io, xml.etree.ElementTree as ET
from PIL import Image
z = zipfile.ZipFile(sys.argv[1])
g = ET.fromstring(z.read('manifest.xml'))
slices = sorted(n for n in z.namelist() if n.startswith('density/'))
im = Image.open(io.BytesIO(z.read(slices[0])))
print(g.get('gridSizeX'), g.get('gridSizeY'), g.get('gridSizeZ'), g.get('voxelSize'), len(slices), im.size[0], im.size[1], im.mode)
)";
    const TYIntegerBox<int> oBox = poField->oBoundingBox();
    const TY3IntVector<int> vecSize = oBox.vecSize();
    // QString::arg fills every place with the same number, so the grid's z size is also the
    // expected slice count, and its x and y sizes the expected picture size. The voxel size is in
    // metres: 0.1 mm is 0.0001.
    EXPECT_EQ(TestSupport::strPythonOutput(szSvx, {strPath("part.svx")}),
              QString("%1 %2 %3 0.0001 %3 %1 %2 L").arg(vecSize.x).arg(vecSize.y).arg(vecSize.z));

    // OpenVDB's own reader: the "density" level set, (1 - d / 32767.5) sqrt(3) per voxel, tree
    // coordinates counted from the data window's minimum, the voxel size in the transform.
    ASSERT_TRUE(oExport("ExportVoxelsToOpenVDBFile", poField, strPath("part.vdb")).bOk);
    const char* const szVdb = R"(
import sys, pyopenvdb as vdb
g = vdb.read(sys.argv[1], 'density')
acc = g.getConstAccessor()
o = [int(a) for a in sys.argv[2:5]]
at = lambda x, y, z: acc.getValue((x - o[0], y - o[1], z - o[2]))
print(g.name, '%.4f %.4f %.4f' % (at(-20, 10, 0), at(39, 47, 39), g.transform.voxelSize()[0]), g.background)
)";
    // The script subtracts this corner from each probe because the tree counts from there. With a
    // window starting at (-40, 0, -16), voxel (-20, 10, 0) is read at (20, 10, 16).
    const TYIntegerBox<int> oWindow = poField->oDataWindow();
    const QString strVdb = TestSupport::strPythonOutput(
        szVdb, {strPath("part.vdb"), QString::number(oWindow.vecMin.x), QString::number(oWindow.vecMin.y),
                QString::number(oWindow.vecMin.z)});
    // The first probe lies in the lower box at density 65535: (1 - 2) * 1.7321 = -1.7321. The
    // second is an empty corner voxel at density 0: (1 - 0) * 1.7321 = 1.7321. Negative is
    // therefore inside.
    EXPECT_EQ(strVdb, "density -1.7321 1.7321 0.1000 0.0");
}

// The sheets sampled through the boundary transform as the volumetric namespace describes, at
// the voxels' centres (voxel i covers [i s, (i + 1) s)):
// a value v in 0..1 (the red channel / 255) is inside where v * valuescale + valueoffset is
// at most 0; u picks the column, v the row counted from the image's bottom, w the sheet, the
// nearest sample of each (ties to the lower index). The voxels are listed with the density
// they must read as (1 inside) in a text file: x y z inside, one voxel a line.
const char* const szVolumetricReader = R"(
import sys, io, zipfile, xml.etree.ElementTree as ET, math
from PIL import Image
C = '{http://schemas.microsoft.com/3dmanufacturing/core/2015/02}'
V = '{http://schemas.microsoft.com/3dmanufacturing/volumetric/2022/01}'
z = zipfile.ZipFile(sys.argv[1])
m = ET.fromstring(z.read('3D/3dmodel.model'))
assert 'v' in m.get('requiredextensions').split()
stack = m.find('.//' + V + 'imagestack')
rows, cols, nsheets = int(stack.get('rowcount')), int(stack.get('columncount')), int(stack.get('sheetcount'))
paths = [s.get('path') for s in stack.findall(V + 'imagesheet')]
sheets = [Image.open(io.BytesIO(z.read(p.lstrip('/')))).convert('L') for p in paths]
assert all(s.size == (cols, rows) for s in sheets)
f = m.find('.//' + V + 'scalarfieldfromimage3d')
scale, offset = float(f.get('valuescale')), float(f.get('valueoffset'))
b = m.find('.//' + V + 'boundary')
t = [float(x) for x in b.get('transform').split()]
threshold = float(b.get('solidthreshold', '0'))
vs = [(float(v.get('x')), float(v.get('y')), float(v.get('z'))) for v in m.iter(C + 'vertex')]
def index(u, n):
    return min(max(math.ceil(u * n) - 1, 0), n - 1)
voxel = float(sys.argv[3])
wrong = 0
count = 0
for line in open(sys.argv[2]):
    x, y, zz, inside = (int(a) for a in line.split())
    p = ((x + 0.5) * voxel, (y + 0.5) * voxel, (zz + 0.5) * voxel)
    uvw = [p[0] * t[c] + p[1] * t[3 + c] + p[2] * t[6 + c] + t[9 + c] for c in range(3)]
    col, row_from_bottom, k = index(uvw[0], cols), index(uvw[1], rows), index(uvw[2], nsheets)
    value = sheets[k].getpixel((col, rows - 1 - row_from_bottom)) / 255.0
    wrong += (value * scale + offset <= threshold) != bool(inside)
    count += 1
box = [min(v[i] for v in vs) for i in range(3)] + [max(v[i] for v in vs) for i in range(3)]
print(rows, cols, nsheets, paths[0], paths[-1], count, wrong, ' '.join('%.4f' % c for c in box))
)";

// Compares the package with the field voxel by voxel: the field's answer for each voxel goes into
// a text file, and the script samples the sheets at the same places and counts the disagreements.
TEST_F(ExportShapers, VolumetricThreeMFReadsInsideExactlyWhereTheFieldIs)
{
    const auto poField = poLShapedPart();
    ASSERT_TRUE(oExport("ExportVoxelsToVolumetric3MFFile", poField, strPath("part.3mf")).bOk);
    const TYIntegerBox<int> oBox = poField->oBoundingBox();
    QFile oList(strPath("voxels.txt"));
    ASSERT_TRUE(oList.open(QIODevice::WriteOnly));
    // Empty voxels within the bounding box are listed too, so material in the wrong place is
    // caught as well as missing material.
    for (int z = oBox.vecMin.z; z < oBox.vecMax.z; ++z)
    {
        const auto poSlice = poField->oGetSlice(z, nullptr, false);
        for (int y = oBox.vecMin.y; y < oBox.vecMax.y; ++y)
            for (int x = oBox.vecMin.x; x < oBox.vecMax.x; ++x)
                oList.write(QString("%1 %2 %3 %4\n")
                                .arg(x)
                                .arg(y)
                                .arg(z)
                                .arg(poSlice->ptRow(y)[x - poSlice->m_rc.vecMin.x] >= 32768 ? 1 : 0)
                                .toLatin1());
    }
    // The script opens the list by its path, so the buffered lines have to be on disk first.
    oList.close();
    const double v = poField->oVoxelSize().m_fVoxelSize;
    const TY3IntVector<int> n = oBox.vecSize();
    const QStringList astr =
        TestSupport::strPythonOutput(szVolumetricReader,
                                     {strPath("part.3mf"), strPath("voxels.txt"), QString::number(v)})
            .split(' ');
    // Three sizes, two paths, two counts and six box sides make 13 words. If the script stopped on
    // an error, the count is wrong and the test ends before any word is indexed.
    ASSERT_EQ(astr.size(), 13) << astr.join(' ').toStdString();
    // Image rows run along y and columns along x, so a swap of the two shows up here: the part's
    // box is not as wide as it is deep.
    EXPECT_EQ(astr[0].toInt(), n.y);
    EXPECT_EQ(astr[1].toInt(), n.x);
    EXPECT_EQ(astr[2].toInt(), n.z);
    EXPECT_EQ(astr[3], "/3D/Volumetric/Image/sheet_0.png");
    // Sheet numbers start at 0 and are not padded, so n.z sheets end at n.z - 1.
    EXPECT_EQ(astr[4], QString("/3D/Volumetric/Image/sheet_%1.png").arg(n.z - 1));
    // The count shows that the script went through the whole list; without it, zero wrong voxels
    // could also mean that nothing was compared.
    EXPECT_EQ(astr[5].toLongLong(), (long long)n.x * n.y * n.z);
    EXPECT_EQ(astr[6], "0");
    // The box mesh: half a voxel beyond the box scaled to millimetres on every side.
    const double adExpected[6] = {(oBox.vecMin.x - 0.5) * v, (oBox.vecMin.y - 0.5) * v,
                                  (oBox.vecMin.z - 0.5) * v, (oBox.vecMax.x + 0.5) * v,
                                  (oBox.vecMax.y + 0.5) * v, (oBox.vecMax.z + 0.5) * v};
    // The part's lowest x voxel is -30, so that side is expected at (-30 - 0.5) * 0.1 = -3.05. The
    // tolerance matches the four decimals the script prints.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(astr[7 + i].toDouble(), adExpected[i], 1e-4) << i;

    // A reader without the extension finds a valid package, and is told the box is not the part.
    const SLib3MFRead oLib3MF = oReadWithLib3MF(strPath("part.3mf"));
    // Either outcome is accepted: the reader warns about the extension, or it refuses the file.
    EXPECT_TRUE(oLib3MF.astrWarnings.contains("A required extension is not supported") || !oLib3MF.bRead)
        << oLib3MF.astrWarnings.join('|').toStdString();
}

TEST(Volumetric3MF, SmallBoxSheetsAndErrors)
{
    // A 3 x 2 x 4 box below the origin: 3 columns, 2 rows, 4 sheets, sheet k = layer minZ + k.
    auto poField = ShapeFields::poField({{-8, -8, -16}, {8, 8, 0}});
    ShapeFields::AddBox(*poField, {{1, -3, -7}, {4, -1, -3}}, 65535);
    poField->Simplify(nullptr, false);
    // The parentheses around the expected value keep the preprocessor from splitting it at its
    // commas into further macro arguments.
    ASSERT_EQ(poField->oBoundingBox().vecSize(), (TY3IntVector<int>{3, 2, 4}));
    // The second argument is a layer of the field, not a sheet number: -7 is the lowest solid
    // layer and so the first sheet.
    const QByteArray ab = Kv::Kv3MF::GetPNGBufferOnSlice(poField, -7);
    QImage oSheet;
    ASSERT_TRUE(oSheet.loadFromData(ab, "PNG"));
    EXPECT_EQ(oSheet.size(), QSize(3, 2));
    EXPECT_EQ(qGray(oSheet.pixel(0, 0)), 0); // full density, inverted
    // The box's upper corner is exclusive, so -4 is the last layer and -3 the first one refused.
    EXPECT_THROW(Kv::Kv3MF::GetPNGBufferOnSlice(poField, -3), std::runtime_error);
    EXPECT_THROW(Kv::Kv3MF::GetPNGBufferOnSlice(nullptr, 0), std::runtime_error);

    // A plain box: eight corners, and two triangles for each of the six sides.
    const auto [aVertices, aTriangles] = Kv::Kv3MF::oMakeBoundingMesh(poField);
    ASSERT_EQ(aVertices.size(), 8u);
    ASSERT_EQ(aTriangles.size(), 12u);
    // Closed and facing outwards: the signed volume is the box's.
    double dVolume = 0;
    // Each triangle adds a · (b x c) / 6, the signed volume of its tetrahedron with the origin.
    // Triangles facing inwards are subtracted, so one turned the wrong way spoils the sum.
    for (const auto& t : aTriangles)
    {
        const auto &a = aVertices[t[0]], &b = aVertices[t[1]], &c = aVertices[t[2]];
        dVolume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                    a[2] * (b[0] * c[1] - b[1] * c[0])) /
                   6.0;
    }
    // The mesh reaches half a voxel beyond the 3 x 2 x 4 box on every side, which makes it 4 x 3 x
    // 5 voxels. At 0.001 cubic units per voxel that is 0.06.
    EXPECT_NEAR(dVolume, 4 * 3 * 5 * 1e-3, 1e-6);

    YClearThreadError();
    QTemporaryDir oDir;
    // Unlike GetPNGBufferOnSlice, which throws for a missing field, this call returns false and
    // leaves its reason in the thread's error.
    EXPECT_FALSE(Kv::Kv3MF::WriteToVolumetric3MF(nullptr, oDir.filePath("x.3mf").toStdString(),
                                                 *YThreadPool::poGlobal()));
    EXPECT_EQ(strYLastError(true), "Invalid density instance");
    YClearThreadError();
    EXPECT_FALSE(QFile::exists(oDir.filePath("x.3mf")));
}

// Slice stacks of the project's printing set-up, read by PIL.
TEST_F(ExportShapers, ImageStacksFollowThePrintingSetup)
{
    // The expected layer count and picture size are worked out from the project's own set-up, so
    // the test does not depend on a particular printer or layer thickness.
    const Kv::IRecipeProject* poProject = Kv::IRecipeProject::poGlobal();
    ASSERT_NE(poProject, nullptr);
    const Kv::IRecipeProject::SPrintSetup oSetup = poProject->oPrintSetup();
    // A small part at 1 voxel per unit, so that a layer image is the print area in voxels.
    auto poField =
        std::make_shared<CDensityField>(TYIntegerBox<int>({-16, -16, 0}, {16, 16, 32}), Kv::CVoxelSize(1.0f));
    poField->Clear(0);
    ShapeFields::AddBox(*poField, {{-3, -2, 4}, {5, 6, 20}}, 65535);
    poField->Simplify(nullptr, false);
    const TYIntegerBox<int> oIso = poField->oIsoBoundingBox();
    // Layer thickness in voxels; the factor 1.0 is the field's voxels per unit and has to change
    // along with it.
    const double dStep = oSetup.dLayerThickness * 1.0;
    // A started layer counts as a whole one. Taking off 1e-9 first keeps rounding noise from
    // adding a layer: 160.0000000001 gives 160, not 161.
    const int nLayers = int(std::ceil((oIso.vecMax.z - oIso.vecMin.z) / dStep - 1e-9));
    // The printer's pixel count is used where it is set. Otherwise the print volume is rounded to
    // whole voxels, which works because a voxel is one unit here: 68.04 becomes 68.
    const int w = oSetup.vecOpticalResolution.x > 0 ? oSetup.vecOpticalResolution.x
                                                    : int(std::floor(oSetup.vecPrintVolume.x + 0.5));
    const int h = oSetup.vecOpticalResolution.y > 0 ? oSetup.vecOpticalResolution.y
                                                    : int(std::floor(oSetup.vecPrintVolume.y + 0.5));

    const char* const szStack = R"(
import sys, io, os, zipfile
from PIL import Image
p = sys.argv[1]
if os.path.isdir(p):
    names = sorted(os.listdir(p)); read = lambda n: open(os.path.join(p, n), 'rb').read()
else:
    z = zipfile.ZipFile(p); names = sorted(z.namelist()); read = z.read
ims = [Image.open(io.BytesIO(read(n))) for n in names]
print(len(names), names[0], names[-1], ims[0].size[0], ims[0].size[1], ims[0].mode, ims[0].format)
)";
    // Numbers are padded to four digits, so 160 layers end with slice0159, and the script's
    // sorting by name puts the layers in order.
    const QString strLast = QString("slice%1").arg(nLayers - 1, 4, 10, QChar('0'));
    ASSERT_TRUE(oExport("ExportVoxelsToPNGSTack", poField, strPath("png.zip"), {{"bZip", "1"}}).bOk);
    EXPECT_EQ(TestSupport::strPythonOutput(szStack, {strPath("png.zip")}),
              QString("%1 slice0000.png %2.png %3 %4 L PNG").arg(nLayers).arg(strLast).arg(w).arg(h));
    ASSERT_TRUE(
        oExport("ExportVoxelsToPNGSTack", poField, strPath("rgba.zip"), {{"strPixelFormat", "PF_32BIT_RGBA"}})
            .bOk);
    // Only the pixel mode and the file format are of interest here; names and sizes were checked
    // with the first archive.
    EXPECT_TRUE(TestSupport::strPythonOutput(szStack, {strPath("rgba.zip")}).endsWith(" RGBA PNG"));
    // Folder mode reuses a folder that exists and replaces its slices.
    ASSERT_TRUE(QDir().mkpath(strPath("bmp")));
    // The old file carries the name of the first slice but is not a picture. The script opens
    // every file in the folder, so it would fail if the export left this one as it was.
    QFile oOld(strPath("bmp/slice0000.bmp"));
    ASSERT_TRUE(oOld.open(QIODevice::WriteOnly) && oOld.write("old") == 3);
    oOld.close();
    ASSERT_TRUE(oExport("ExportVoxelsToBMPSTack", poField, strPath("bmp"), {{"bZip", "0"}}).bOk);
    EXPECT_EQ(TestSupport::strPythonOutput(szStack, {strPath("bmp")}),
              QString("%1 slice0000.bmp %2.bmp %3 %4 L BMP").arg(nLayers).arg(strLast).arg(w).arg(h));
}

} // namespace

namespace
{

// The voxels at or above half density outside the build area the slice exports draw (the
// print volume's X and Y at the field's resolution, centred on voxel (0, 0)), counted one by
// one, and all of them.
std::pair<uint64_t, uint64_t> aCountOutsideAndAll(const CDensityField& oField,
                                                  const TY3Vector<float>& vecVolume)
{
    const float v = oField.oVoxelSize().m_fVoxelsPerUnit;
    // The plate in voxels, rounded to the nearest whole number: 68.04 mm at 1 voxel per mm gives
    // 68 columns.
    const int W = int(std::floor(v * vecVolume.x + 0.5f)), H = int(std::floor(v * vecVolume.y + 0.5f));
    const TYIntegerBox<int> oWindow = oField.oDataWindow();
    uint64_t nOutside = 0, nAll = 0;
    for (int z = oWindow.vecMin.z; z < oWindow.vecMax.z; ++z)
        for (int y = oWindow.vecMin.y; y < oWindow.vecMax.y; ++y)
            for (int x = oWindow.vecMin.x; x < oWindow.vecMax.x; ++x)
                if (oField.tGetValue({x, y, z}) >= 0x8000)
                {
                    ++nAll;
                    // The plate covers W columns from -(W / 2) up to, but not including, W - W /
                    // 2: for 68 that is -34 to 33, for 69 it is -34 to 34. The conditions are
                    // joined by "or", so a voxel beyond both edges is counted once.
                    nOutside += x < -(W / 2) || x >= W - W / 2 || y < -(H / 2) || y >= H - H / 2;
                }
    return {nOutside, nAll};
}

} // namespace

// The exports that draw onto the build area cut away what lies beyond it, and say how much:
// a warning with the share of the part's voxels cut away, none for a part on the plate.
TEST_F(ExportShapers, CroppingToTheBuildAreaIsWarned)
{
    const Kv::IRecipeProject* poProject = Kv::IRecipeProject::poGlobal();
    const TY3Vector<float> vecVolume = poProject->oPrintSetup().vecPrintVolume;
    // W - W / 2, the first column past the plate's high x side: 34 for a plate 68 voxels wide. The
    // cases below are placed relative to it, so they straddle the edge whatever printer is set up.
    const int iEdge = int(std::floor(vecVolume.x + 0.5f)) - int(std::floor(vecVolume.x + 0.5f)) / 2;
    // The Photon file covers its printer's plate, or without printer profiles the plate of
    // the format's own printer.
    const std::shared_ptr<Kv::IPrintProfiles> poProfiles = poProject->poPrintProfiles();
    const TY3Vector<float> vecPhoton =
        poProfiles ? poProfiles->vecPrintVolume() : TY3Vector<float>(68.04f, 120.96f, 140);
    const int iPhotonEdge = int(std::floor(vecPhoton.x + 0.5f)) - int(std::floor(vecPhoton.x + 0.5f)) / 2;
    struct SCase
    {
        const char* szShaper;
        TYIntegerBox<int> oBox; // voxels of 1 mm
    };
    // In the first and third case 10 of the 40 columns stick out in x, a quarter of the part as
    // long as its depth fits the plate. The second crosses the low x side, where an odd plate
    // width moves the edge by one voxel; that does no harm, as the expected share is counted and
    // not written down. The last one is centred on the plate.
    const SCase aCases[] = {
        {"ExportVoxelsToPNGSTack", {{iEdge - 30, -5, 0}, {iEdge + 10, 5, 6}}},
        {"ExportVoxelsToBMPSTack", {{-iEdge - 7, -40, 0}, {-iEdge + 13, 40, 4}}},
        {"ExportVoxelsToPhotonFile", {{iPhotonEdge - 30, -5, 0}, {iPhotonEdge + 10, 5, 6}}},
        {"ExportVoxelsToPNGSTack", {{-20, -20, 0}, {20, 20, 6}}},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.szShaper);
        // Four empty voxels on every side of the box, at one voxel per millimetre, so that voxel
        // numbers and plate sizes can be compared directly.
        auto poField =
            std::make_shared<CDensityField>(TYIntegerBox<int>(c.oBox.vecMin - TY3IntVector<int>(4, 4, 4),
                                                              c.oBox.vecMax + TY3IntVector<int>(4, 4, 4)),
                                            Kv::CVoxelSize(1.0f));
        poField->Clear(0);
        ShapeFields::AddBox(*poField, c.oBox, 65535);
        poField->Simplify(nullptr, false);
        const bool bPhoton = QByteArray(c.szShaper) == "ExportVoxelsToPhotonFile";
        const TY3Vector<float>& vecPlate = bPhoton ? vecPhoton : vecVolume;
        const auto [nOutside, nAll] = aCountOutsideAndAll(*poField, vecPlate);
        // nAll is the divisor of the share below, and a part without voxels would test nothing.
        ASSERT_GT(nAll, 0u);
        // Created anew for each case, right before the export, so that warnings of an earlier case
        // are not counted for this one.
        TestSupport::CLogCapture oLog;
        EXPECT_TRUE(oExport(c.szShaper, poField, strPath("cropped")).bOk);
        const std::vector<std::string> aWarnings = oLog.aTexts("Warning");
        // Nothing is cut away, so no warning of any kind may appear.
        if (nOutside == 0)
        {
            EXPECT_TRUE(aWarnings.empty());
            continue;
        }
        // The share has one decimal: 100 voxels outside of 400 read "25.0 %". Percent signs not
        // followed by a digit are left alone by arg.
        const QString strExpected =
            QString("%1: %2 % of the part's voxels lie outside the build area (%3 x %4 mm) and are cut away")
                .arg(c.szShaper)
                .arg(100.0 * double(nOutside) / double(nAll), 0, 'f', 1)
                .arg(double(vecPlate.x))
                .arg(double(vecPlate.y));
        // The whole list is compared, so the warning has to come exactly once per export, not once
        // per layer, and no other warning may come with it.
        EXPECT_EQ(aWarnings, std::vector<std::string>{strExpected.toStdString()});
    }
}
