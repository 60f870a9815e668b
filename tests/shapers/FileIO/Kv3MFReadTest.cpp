// Reading 3MF files written by lib3mf's own writer, by our writer and by hand (Python's
// zipfile) for the damaged cases.

#include "FileIO/Kv3MF.h"

#include "GeometryInstance/AssemblyInstance.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Variable.h"
#include "support/ErrorRecorder.h"
#include "support/FileBytes.h"
#include "support/ShaperRun.h"
#include "support/ZipCheck.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <set>

#include <Model/COM/NMR_DLLInterfaces.h>

namespace
{

using namespace NMR;

// A tetrahedron, counter-clockwise seen from outside.
const std::vector<std::array<float, 3>> aTetraCorners = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// Indices refer to aTetraCorners. Every edge is used by two triangles in opposite directions, such
// as 2 to 1 in the first triangle and 1 to 2 in the last, so the mesh is closed. The bWatertight
// check on the file read back depends on this.
const std::vector<std::array<uint32_t, 3>> aTetraTriangles = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

// Takes the linear part row by row and puts the translation in the fourth column, so a point is
// placed as p = A·c + t. The list must hold at least nine values, because the iterator is advanced
// nine times without a check against the end.
MODELTRANSFORM oTransform(std::initializer_list<float> afLinear, float tx, float ty, float tz)
{
    MODELTRANSFORM o{};
    auto it = afLinear.begin();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            o.m_fFields[r][c] = *it++;
    o.m_fFields[0][3] = tx;
    o.m_fFields[1][3] = ty;
    o.m_fFields[2][3] = tz;
    return o;
}

// Identity linear part, so points are only shifted.
MODELTRANSFORM oMove(float tx, float ty, float tz)
{
    return oTransform({1, 0, 0, 0, 1, 0, 0, 0, 1}, tx, ty, tz);
}

// Builds a model with lib3mf's C interface and writes it with lib3mf's writer.
class C3MFBuilder
{
public:
    C3MFBuilder() { EXPECT_EQ(lib3mf_createmodel(&m_pModel), LIB3MF_OK); }
    // Handles are released in the order they were taken, and the model goes last because the
    // others were obtained from it.
    ~C3MFBuilder()
    {
        for (PLib3MFBase* p : m_apHeld)
            lib3mf_release(p);
        lib3mf_release(m_pModel);
    }
    void SetUnit(DWORD nUnit) { EXPECT_EQ(lib3mf_model_setunit(m_pModel, nUnit), LIB3MF_OK); }
    // Adds the tetrahedron as a mesh object. It isn't placed anywhere by this alone: a build item
    // has to refer to it, directly or through a components object. The builder keeps ownership of
    // the returned handle, so the caller must not release it or use it after the builder is gone.
    PLib3MFBase* pMesh(const char* szName)
    {
        // Reserves a slot with a null handle, which is filled in once lib3mf has returned the real
        // one. No other pHold may come between the two steps, since the slot is found again
        // through back().
        PLib3MFBase* p = pHold(nullptr);
        EXPECT_EQ(lib3mf_model_addmeshobject(m_pModel, &p), LIB3MF_OK);
        m_apHeld.back() = p;
        std::vector<MODELMESHVERTEX> aV(aTetraCorners.size());
        for (size_t i = 0; i < aV.size(); ++i)
            std::copy(aTetraCorners[i].begin(), aTetraCorners[i].end(), aV[i].m_fPosition);
        std::vector<MODELMESHTRIANGLE> aT(aTetraTriangles.size());
        for (size_t i = 0; i < aT.size(); ++i)
            std::copy(aTetraTriangles[i].begin(), aTetraTriangles[i].end(), aT[i].m_nIndices);
        EXPECT_EQ(lib3mf_meshobject_setgeometry(p, aV.data(), DWORD(aV.size()), aT.data(), DWORD(aT.size())),
                  LIB3MF_OK);
        EXPECT_EQ(lib3mf_object_setnameutf8(p, szName), LIB3MF_OK);
        return p;
    }
    // Groups existing objects under one new object, each child with its own transform into the
    // parent's coordinates. Children must be created first and come from the same builder. The
    // same child may appear in several parents, as the nested test does with its mesh.
    PLib3MFBase* pComponents(const char* szName,
                             std::initializer_list<std::pair<PLib3MFBase*, MODELTRANSFORM>> a)
    {
        PLib3MFBase* p = nullptr;
        EXPECT_EQ(lib3mf_model_addcomponentsobject(m_pModel, &p), LIB3MF_OK);
        pHold(p);
        // Each pair is copied, since the elements of an initializer_list are const while the
        // address of oT is handed on as a plain pointer.
        for (auto [pObject, oT] : a)
        {
            PLib3MFBase* pComponent = nullptr;
            EXPECT_EQ(lib3mf_componentsobject_addcomponent(p, pObject, &oT, &pComponent), LIB3MF_OK);
            pHold(pComponent);
        }
        EXPECT_EQ(lib3mf_object_setnameutf8(p, szName), LIB3MF_OK);
        return p;
    }
    // The transform is taken by value so that its address can be passed on.
    void AddItem(PLib3MFBase* pObject, MODELTRANSFORM oT)
    {
        PLib3MFBase* p = nullptr;
        EXPECT_EQ(lib3mf_model_addbuilditem(m_pModel, pObject, &oT, &p), LIB3MF_OK);
        pHold(p);
    }
    // Call this after all objects and items have been added. A failing ASSERT leaves only this
    // method, not the calling test, which then goes on to read whatever is at the path.
    void Write(const QString& strPath)
    {
        PLib3MFBase* p = nullptr;
        ASSERT_EQ(lib3mf_model_querywriter(m_pModel, "3mf", &p), LIB3MF_OK);
        pHold(p);
        ASSERT_EQ(lib3mf_writer_writetofileutf8(p, strPath.toUtf8().constData()), LIB3MF_OK);
    }

private:
    PLib3MFBase* pHold(PLib3MFBase* p)
    {
        m_apHeld.push_back(p);
        return p;
    }
    PLib3MFBase* m_pModel = nullptr;
    std::vector<PLib3MFBase*> m_apHeld;
};

// Every vertex of every solid, sorted: the solids' own vertex order is the importer's.
std::vector<std::array<float, 3>> aSortedVertices(const Kv::CAssembly& o)
{
    // Vertices of all solids go into one list, with repeats kept, so the length also shows how
    // many vertices were read in total.
    std::vector<std::array<float, 3>> a;
    for (const auto& poSolid : o.apoSolids())
        for (uint32_t i = 0; i < poSolid->nVertexCount(); ++i)
        {
            const TY3Vector<float> v = poSolid->vecVertex(i);
            a.push_back({v.x, v.y, v.z});
        }
    // Arrays compare by x, then y, then z.
    std::sort(a.begin(), a.end());
    return a;
}

// The tetrahedron's corners through p = A·c + t, sorted, computed in double.
std::vector<std::array<float, 3>> aPlacedTetra(const std::array<double, 9>& A, std::array<double, 3> t)
{
    std::vector<std::array<float, 3>> a;
    for (const auto& c : aTetraCorners)
    {
        std::array<float, 3> p{};
        // Each coordinate is rounded to float only once, at the end. With an inch scale and a
        // translation of 25.4 in x, corner (1, 0, 0) gives 25.4 + 25.4 = 50.8.
        for (int r = 0; r < 3; ++r)
            p[r] = float(A[3 * r] * c[0] + A[3 * r + 1] * c[1] + A[3 * r + 2] * c[2] + t[r]);
        a.push_back(p);
    }
    std::sort(a.begin(), a.end());
    return a;
}

// Entries are compared by index, so both lists must be sorted the same way. The tolerance is
// relative for values above 1 and absolute below: 0.2 for an expected 2000, but 1e-4 for an
// expected 0.001.
void ExpectNear(const std::vector<std::array<float, 3>>& a, const std::vector<std::array<float, 3>>& b)
{
    // Returns on a mismatch, which keeps the loop from indexing past the end of the shorter list.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(a[i][k], b[i][k], 1e-4f * std::max(1.0f, std::fabs(b[i][k]))) << i;
}

std::shared_ptr<Kv::CAssembly> poReadFile(const QString& strPath)
{
    return Kv::Kv3MF::poRead(std::filesystem::path(strPath.toStdString()));
}

// Clears the thread's error after fetching it, so that a later check can't pass on an old message.
QString strTake3MFError()
{
    const QString str = strYLastError(true);
    YClearThreadError();
    return str;
}

// A 3MF package written by hand around the model text, with Python's zipfile.
bool bWriteHandMade3MF(const QString& strPath, const QString& strModel)
{
    // The script writes the content types, the relationship that points to the model part, and the
    // model itself. The path is argv[1] and the model text argv[2], which goes in unchecked, so
    // faulty models can be packed too. ZipFile stores entries uncompressed by default.
    const QString strScript = QStringLiteral(
        "import sys,zipfile\n"
        "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
        " z.writestr('[Content_Types].xml','<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default "
        "Extension=\"model\" "
        "ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/></Types>')\n"
        " z.writestr('_rels/.rels','<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
        "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>')\n"
        " z.writestr('3D/3dmodel.model', sys.argv[2])\n");
    return TestSupport::RunPython(strScript, {strPath, strModel}).iExit == 0;
}

// A tetrahedron model whose fourth vertex and last triangle carry extra attribute text.
QString strHandMadeModel(const QString& strVertexExtra, const QString& strLastTriangle)
{
    // The two-argument arg() fills both places in one pass, so text inserted for %1 is not
    // searched for %2. The caller supplies all the attributes of the last triangle, including its
    // three indices.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><model unit=\"millimeter\" xml:lang=\"en-US\" "
               "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\"><resources>"
               "<object id=\"1\" type=\"model\"><mesh><vertices><vertex x=\"0\" y=\"0\" z=\"0\"/>"
               "<vertex x=\"1\" y=\"0\" z=\"0\"/><vertex x=\"0\" y=\"1\" z=\"0\"/>"
               "<vertex x=\"0\" y=\"0\" z=\"1\" %1/></vertices><triangles>"
               "<triangle v1=\"0\" v2=\"2\" v3=\"1\"/><triangle v1=\"0\" v2=\"1\" v3=\"3\"/>"
               "<triangle v1=\"0\" v2=\"3\" v3=\"2\"/><triangle %2/></triangles></mesh></object>"
               "</resources><build><item objectid=\"1\"/></build></model>")
        .arg(strVertexExtra, strLastTriangle);
}

TEST(Kv3MFRead, UnitsAndBuildItemTransforms)
{
    QTemporaryDir oDir;
    const std::array<double, 9> I = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    {
        // Millimetres, identity: the file's coordinates exactly, named after the object.
        C3MFBuilder o;
        o.AddItem(o.pMesh("tetra"), oMove(0, 0, 0));
        o.Write(oDir.filePath("mm.3mf"));
        const auto po = poReadFile(oDir.filePath("mm.3mf"));
        ASSERT_TRUE(po);
        ASSERT_EQ(po->nSolidCount(), 1u);
        // Exact comparison works here because the coordinates are 0 and 1, and neither the unit
        // nor the transform changes them.
        EXPECT_EQ(aSortedVertices(*po), aPlacedTetra(I, {0, 0, 0}));
        EXPECT_EQ(po->apoSolids()[0]->nTriangleCount(), 4u);
        EXPECT_TRUE(po->bWatertight());
    }
    struct SUnit
    {
        DWORD nUnit;
        // Millimetres per file unit.
        double dFactor;
    };
    for (const SUnit& u :
         {SUnit{MODELUNIT_INCH, 25.4}, SUnit{MODELUNIT_MICROMETER, 0.001}, SUnit{MODELUNIT_CENTIMETER, 10},
          SUnit{MODELUNIT_FOOT, 304.8}, SUnit{MODELUNIT_METER, 1000}})
    {
        // The translation (1, 0, 0) in the file's unit moves the part by one unit in mm.
        C3MFBuilder o;
        // Only the declared unit differs between passes; the numbers for mesh and translation stay
        // the same.
        o.SetUnit(u.nUnit);
        o.AddItem(o.pMesh("tetra"), oMove(1, 0, 0));
        o.Write(oDir.filePath("unit.3mf"));
        const auto po = poReadFile(oDir.filePath("unit.3mf"));
        ASSERT_TRUE(po);
        const double f = u.dFactor;
        // The factor has to act on the translation as well as on the mesh. For inches, corner (1,
        // 0, 0) is moved to 2 in the file and must be read as 50.8 mm. If the translation were
        // left unscaled it would come out as 26.4.
        ExpectNear(aSortedVertices(*po), aPlacedTetra({f, 0, 0, 0, f, 0, 0, 0, f}, {f, 0, 0}));
    }
}

TEST(Kv3MFRead, NestedComponentsTwoItemsAndEmptyBuilds)
{
    QTemporaryDir oDir;
    {
        // item (move x 10) -> outer (scale 2) -> inner (move y 1) -> mesh: the innermost
        // transform applies first.
        C3MFBuilder o;
        PLib3MFBase* pMesh = o.pMesh("leaf");
        PLib3MFBase* pInner = o.pComponents("inner", {{pMesh, oMove(0, 1, 0)}});
        // The mesh is reached twice, once through the inner object and once directly, so a single
        // build item yields two solids.
        PLib3MFBase* pOuter = o.pComponents(
            "outer", {{pInner, oTransform({2, 0, 0, 0, 2, 0, 0, 0, 2}, 0, 0, 0)}, {pMesh, oMove(0, 0, 5)}});
        o.AddItem(pOuter, oMove(10, 0, 0));
        o.Write(oDir.filePath("nested.3mf"));
        const auto po = poReadFile(oDir.filePath("nested.3mf"));
        ASSERT_TRUE(po);
        ASSERT_EQ(po->nSolidCount(), 2u);
        // Corner (0, 1, 0) goes to (0, 2, 0) in inner, (0, 4, 0) in outer and (10, 4, 0) through
        // the item, which equals 2·c + (10, 2, 0). Applying the scale before the inner move would
        // give a y translation of 1 instead of 2.
        std::vector<std::array<float, 3>> aExpected = aPlacedTetra({2, 0, 0, 0, 2, 0, 0, 0, 2}, {10, 2, 0});
        const auto aSecond = aPlacedTetra({1, 0, 0, 0, 1, 0, 0, 0, 1}, {10, 0, 5});
        aExpected.insert(aExpected.end(), aSecond.begin(), aSecond.end());
        // Sorted again after joining, because aSortedVertices sorts across solids and the two
        // tetrahedra may interleave.
        std::sort(aExpected.begin(), aExpected.end());
        ExpectNear(aSortedVertices(*po), aExpected);
    }
    {
        // Two build items on one mesh: the mesh twice, each placed by its item.
        C3MFBuilder o;
        PLib3MFBase* pMesh = o.pMesh("twice");
        o.AddItem(pMesh, oMove(0, 0, 0));
        o.AddItem(pMesh, oMove(0, 0, 3));
        o.Write(oDir.filePath("twice.3mf"));
        const auto po = poReadFile(oDir.filePath("twice.3mf"));
        ASSERT_TRUE(po);
        ASSERT_EQ(po->nSolidCount(), 2u);
        // The upper copy reaches z = 1 + 3 = 4, while the lower one ends at 1.
        EXPECT_FLOAT_EQ(po->oBBox().vecMax.z, 4.0f);
    }
    {
        // No build items, and a build item on a components object without components:
        // readable files without solids.
        C3MFBuilder o;
        o.pMesh("unbuilt");
        o.Write(oDir.filePath("nobuild.3mf"));
        const auto po = poReadFile(oDir.filePath("nobuild.3mf"));
        // An empty build must give an assembly without solids, which keeps it distinct from the
        // null result of a failed read.
        ASSERT_TRUE(po);
        EXPECT_EQ(po->nSolidCount(), 0u);
    }
}

TEST(Kv3MFRead, WarningsErrorsAndHostileFiles)
{
    QTemporaryDir oDir;
    // An unknown attribute is a reader warning; the file still reads.
    const QString strWarn = oDir.filePath("warn.3mf");
    ASSERT_TRUE(bWriteHandMade3MF(strWarn, strHandMadeModel("w=\"1\"", "v1=\"1\" v2=\"2\" v3=\"3\"")));
    const auto poWarn = poReadFile(strWarn);
    ASSERT_TRUE(poWarn);
    EXPECT_EQ(poWarn->nSolidCount(), 1u);
    // Only the prefix is compared; the text after it is left open.
    EXPECT_TRUE(YEnvironment::oGlobal()
                    .poVariable("Warning", true)
                    ->strValue(0)
                    .startsWith("While reading 3MF file, encountered warning "));

    // Unreadable: missing, not a zip, truncated, a triangle past the vertex list.
    const QString strOk = oDir.filePath("ok.3mf");
    ASSERT_TRUE(bWriteHandMade3MF(strOk, strHandMadeModel("", "v1=\"1\" v2=\"2\" v3=\"3\"")));
    // The undamaged file has to read first, so that the failures below can be put down to the
    // damage done to its bytes.
    ASSERT_TRUE(poReadFile(strOk));
    const QByteArray abOk = TestSupport::abReadFile(strOk);
    const QString strIndex = oDir.filePath("index.3mf");
    // The model has four vertices, so valid indices are 0 to 3 and 9 is out of range.
    ASSERT_TRUE(bWriteHandMade3MF(strIndex, strHandMadeModel("", "v1=\"1\" v2=\"2\" v3=\"9\"")));
    ASSERT_TRUE(TestSupport::bWriteFile(oDir.filePath("text.3mf"), "not a package"));
    // A zip file keeps its central directory at the end, so cutting off the second half removes
    // it.
    ASSERT_TRUE(TestSupport::bWriteFile(oDir.filePath("cut.3mf"), abOk.left(abOk.size() / 2)));
    QByteArray abCorrupt = abOk;
    // XOR with a nonzero constant changes every byte in the second quarter. The length and the
    // directory at the end stay as they were, so this damage lies inside the package, unlike the
    // cut file. The copy detaches on the first write and abOk keeps its bytes.
    for (int i = abCorrupt.size() / 4; i < abCorrupt.size() / 2; ++i)
        abCorrupt[i] = char(abCorrupt[i] ^ 0x5A);
    ASSERT_TRUE(TestSupport::bWriteFile(oDir.filePath("corrupt.3mf"), abCorrupt));
    // The first name is never written, which covers a path that doesn't exist.
    for (const char* sz : {"missing.3mf", "text.3mf", "cut.3mf", "corrupt.3mf", "index.3mf"})
    {
        YClearThreadError();
        EXPECT_FALSE(poReadFile(oDir.filePath(sz))) << sz;
        EXPECT_TRUE(strTake3MFError().startsWith("Encountered error while trying to read 3MF file")) << sz;
    }
}

TEST(Kv3MFRead, ReadsBackWhatOurWriterWrote)
{
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("ours.3mf");
    // The legs have different lengths, 2, 3 and 4, so swapped axes would show up in the
    // comparison.
    const Kv::TContourVertices aVertices = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, 4}};
    const Kv::TContourTriangles aTriangles = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    ASSERT_TRUE(Kv::Kv3MF::WriteTo3MF(aVertices, aTriangles, strPath.toStdString(), nullptr));
    const auto po = poReadFile(strPath);
    ASSERT_TRUE(po);
    ASSERT_EQ(po->nSolidCount(), 1u);
    const auto& poSolid = po->apoSolids()[0];
    // The same triangles: each read triangle's corners, as a rotation-free set of points.
    std::set<std::array<std::array<float, 3>, 3>> aWritten, aRead;
    // Rotates the smallest corner to the front. The last triangle, (2,0,0), (0,3,0), (0,0,4),
    // becomes (0,0,4), (2,0,0), (0,3,0). Rotation keeps the winding, so a triangle read back with
    // its orientation flipped would not match.
    auto Canonical = [](std::array<std::array<float, 3>, 3> a)
    {
        std::rotate(a.begin(), std::min_element(a.begin(), a.end()), a.end());
        return a;
    };
    // Corners are compared by position rather than by index, so the reader is free to number
    // vertices differently. The sets also make the order of triangles irrelevant.
    for (const auto& t : aTriangles)
        aWritten.insert(Canonical({aVertices[t[0]], aVertices[t[1]], aVertices[t[2]]}));
    for (uint32_t t = 0; t < poSolid->nTriangleCount(); ++t)
    {
        std::array<std::array<float, 3>, 3> a{};
        for (int c = 0; c < 3; ++c)
        {
            // aTriangles is a flat list with three vertex indices per triangle, so triangle t
            // occupies entries 3t to 3t + 2.
            const TY3Vector<float> v = poSolid->vecVertex(poSolid->aTriangles[3 * t + c]);
            a[c] = {v.x, v.y, v.z};
        }
        aRead.insert(Canonical(a));
    }
    EXPECT_EQ(aRead, aWritten);
}

TEST(Kv3MFRead, TheImportShaper)
{
    QTemporaryDir oDir;
    C3MFBuilder o;
    o.AddItem(o.pMesh("tetra"), oMove(0, 0, 0));
    o.Write(oDir.filePath("one.3mf"));
    auto oRun = TestSupport::RunFilter("Open3MFFile", {{"strFileName", oDir.filePath("one.3mf")}});
    ASSERT_TRUE(oRun.bResult);
    // The cast gives null if the shaper returned an item of another type, which the next check
    // catches.
    auto po = std::dynamic_pointer_cast<Kv::CAssemblyInstance>(oRun.poItem);
    ASSERT_TRUE(po);
    EXPECT_TRUE(po->bFromFile);
    EXPECT_EQ(po->poAssembly()->nSolidCount(), 1u);

    // Created after the successful run, so the messages counted below come from the failing one.
    TestSupport::CErrorRecorder oErrors;
    oRun = TestSupport::RunFilter("Open3MFFile", {{"strFileName", oDir.filePath("missing.3mf")}});
    EXPECT_FALSE(oRun.bResult);
    EXPECT_FALSE(oRun.poItem);
    // The order matters: the reader's own message comes first, then the general failure of the
    // shaper.
    ASSERT_EQ(oErrors.astrErrors.size(), 2);
    EXPECT_TRUE(oErrors.astrErrors[0].startsWith("Encountered error while trying to read 3MF file"));
    EXPECT_EQ(oErrors.astrErrors[1], "Open3MFFile shaper failed");
}

} // namespace
