// One call writes a mesh view in a format: a cube as binary STL (read back by admesh), as OBJ
// with either number style and with four-cornered faces (read back by a Python reader written
// here), and the refusal of an empty mesh, which leaves an earlier file as it was.

#include "Mesh/MeshFormats.h"

#include "Runtime/Error.h"
#include "support/AdmeshReport.h"
#include "support/FileBytes.h"
#include "support/ZipCheck.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace
{

// A cube of edge 2 from (1, 0, 0), faces outwards; as triangles and as quads.
const std::vector<std::array<float, 3>> aFormatCubeCorners = {{1, 0, 0}, {3, 0, 0}, {1, 2, 0}, {3, 2, 0},
                                                              {1, 0, 2}, {3, 0, 2}, {1, 2, 2}, {3, 2, 2}};
const std::vector<std::array<uint32_t, 4>> aFormatCubeQuads = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                               {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};

std::vector<std::array<uint32_t, 3>> aFormatCubeTriangles()
{
    std::vector<std::array<uint32_t, 3>> a;
    for (const auto& q : aFormatCubeQuads)
    {
        a.push_back({q[0], q[1], q[2]});
        a.push_back({q[0], q[2], q[3]});
    }
    return a;
}

// Faces (split into triangles), whether closed, and the enclosed volume.
const char* const szFormatObjReader = R"(
import sys
from collections import Counter
vs, fs, n = [], [], Counter()
for line in open(sys.argv[1]):
    p = line.split()
    if p[0] == 'v': vs.append(tuple(map(float, p[1:])))
    else:
        idx = [int(t) - 1 for t in p[1:]]
        n[len(idx)] += 1
        fs += [(idx[0], idx[i], idx[i + 1]) for i in range(1, len(idx) - 1)]
e = Counter()
vol = 0.0
for a, b, c in fs:
    e[(a, b)] += 1; e[(b, c)] += 1; e[(c, a)] += 1
    (x1, y1, z1), (x2, y2, z2), (x3, y3, z3) = vs[a], vs[b], vs[c]
    vol += (x1 * (y2 * z3 - z2 * y3) - y1 * (x2 * z3 - z2 * x3) + z1 * (x2 * y3 - y2 * x3)) / 6
closed = all(k == 1 and e[(b, a)] == 1 for (a, b), k in e.items())
print(len(vs), n[3], n[4], closed, round(vol, 6))
)";

TEST(MeshFormats, OneCallPerFormatWritesTheView)
{
    QTemporaryDir oDir;
    ASSERT_TRUE(oDir.isValid());
    const auto aTriangles = aFormatCubeTriangles();
    const Kv::CMeshView oCube(aFormatCubeCorners, aTriangles);
    EXPECT_EQ(Kv::strMeshFormatName(Kv::EMeshFormat::BinarySTL), "STL");
    EXPECT_EQ(Kv::strMeshFormatName(Kv::EMeshFormat::OBJ), "OBJ");
    EXPECT_EQ(Kv::strMeshFormatName(Kv::EMeshFormat::ThreeMF), "3MF");

    const QString strSTL = oDir.filePath("cube.stl");
    ASSERT_TRUE(Kv::bWriteMeshFile(oCube, strSTL, Kv::EMeshFormat::BinarySTL, nullptr));
    const TestSupport::SAdmeshReport oAdmesh = TestSupport::oAdmesh(strSTL);
    EXPECT_EQ(oAdmesh.nFacets, 12) << oAdmesh.strOutput.toStdString();
    EXPECT_EQ(oAdmesh.nParts, 1);
    EXPECT_EQ(oAdmesh.nBackwardEdges, 0);
    EXPECT_NEAR(oAdmesh.dVolume, 8.0, 1e-6);

    struct SCase
    {
        Kv::SMeshFileStyle oStyle;
        Kv::CMeshView oView;
        const char* szFirstLine;
        const char* szRead;
    };
    const std::vector<std::array<uint32_t, 3>> aNone;
    const SCase aCases[] = {
        {{Kv::EOBJNumbers::Fixed6, nullptr}, oCube, "v 1.000000 0.000000 0.000000", "8 12 0 True 8.0"},
        {{Kv::EOBJNumbers::Significant9, nullptr}, oCube, "v 1 0 0", "8 12 0 True 8.0"},
        {{Kv::EOBJNumbers::Fixed6, &aFormatCubeQuads},
         Kv::CMeshView(aFormatCubeCorners, aNone),
         "v 1.000000 0.000000 0.000000",
         "8 0 6 True 8.0"},
    };
    for (const SCase& c : aCases)
    {
        const QString strOBJ = oDir.filePath("cube.obj");
        ASSERT_TRUE(Kv::bWriteMeshFile(c.oView, strOBJ, Kv::EMeshFormat::OBJ, nullptr, c.oStyle));
        EXPECT_EQ(TestSupport::abReadFile(strOBJ).split('\n').front(), c.szFirstLine);
        EXPECT_EQ(TestSupport::strPythonOutput(szFormatObjReader, {strOBJ}), c.szRead);
    }

    // Nothing to write: refused with the format's name, the earlier file kept.
    for (Kv::EMeshFormat e : {Kv::EMeshFormat::BinarySTL, Kv::EMeshFormat::OBJ})
    {
        const QString strPath = oDir.filePath("earlier");
        ASSERT_TRUE(TestSupport::bWriteFile(strPath, "an earlier file"));
        YClearThreadError();
        EXPECT_FALSE(Kv::bWriteMeshFile(Kv::CMeshView(aFormatCubeCorners, aNone), strPath, e, nullptr));
        EXPECT_EQ(strYLastError(true),
                  strPath + ": Nothing to write into the " + Kv::strMeshFormatName(e) + " file");
        EXPECT_EQ(TestSupport::abReadFile(strPath), "an earlier file");
    }
    YClearThreadError();
}

} // namespace
