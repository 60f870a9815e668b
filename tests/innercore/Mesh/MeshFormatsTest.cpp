// One call writes a mesh view in a format: a cube as binary STL (read back by admesh), as ASCII
// STL (read back by admesh and by a Python reader written here, facet for facet against the
// binary file), as OBJ with either number style and with four-cornered faces (read back by a
// Python reader written here), and the refusal of an empty mesh, which leaves an earlier file
// as it was.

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

// An ASCII STL beside a binary STL of the same view: the text's structure (solid name, seven
// lines per facet, "endsolid"), and its facets, each number rounded to a float, against the
// binary file's normals and corners.
const char* const szFormatASCIISTLReader = R"(
import sys, struct
f32 = lambda v: struct.unpack('<f', struct.pack('<f', float(v)))[0]
lines = open(sys.argv[1]).read().split('\n')
name = lines[0].split(' ', 1)[1]
body, ok = lines[1:-2], lines[-2] == 'endsolid ' + name and lines[-1] == ''
facets = []
for i in range(0, len(body), 7):
    b = [l.split() for l in body[i:i + 7]]
    ok = ok and b[0][:2] == ['facet', 'normal'] and b[1] == ['outer', 'loop'] and b[5] == ['endloop'] and b[6] == ['endfacet']
    ok = ok and all(v[0] == 'vertex' and len(v) == 4 for v in b[2:5])
    facets.append(tuple(f32(t) for t in b[0][2:] + b[2][1:] + b[3][1:] + b[4][1:]))
data = open(sys.argv[2], 'rb').read()
n = struct.unpack('<I', data[80:84])[0]
binary = [struct.unpack('<12f', data[84 + 50 * i:84 + 50 * i + 48]) for i in range(n)]
print(name, len(facets), ok and len(body) % 7 == 0, facets == binary)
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

    // ASCII STL of the cube, and of a placed view off the grid (corners that need all nine
    // digits), each against the binary file of the same view.
    EXPECT_EQ(Kv::strMeshFormatName(Kv::EMeshFormat::ASCIISTL), "STL");
    TY44Matrix<float> matTurn;
    matTurn.Rotate(37.0f, TY3Vector<float>(0.3f, 0.7f, 1.1f));
    matTurn.Translate(TY3Vector<float>(0.1f, -2.7f, 1e-3f));
    const Kv::CMeshView oPlaced = oCube.oPlaced(matTurn);
    for (const Kv::CMeshView* po : {&oCube, &oPlaced})
    {
        const QString strText = oDir.filePath("cube text.stl"), strBinary = oDir.filePath("binary.stl");
        ASSERT_TRUE(Kv::bWriteMeshFile(*po, strText, Kv::EMeshFormat::ASCIISTL, nullptr))
            << strYLastError(true).toStdString();
        ASSERT_TRUE(Kv::bWriteMeshFile(*po, strBinary, Kv::EMeshFormat::BinarySTL, nullptr));
        EXPECT_EQ(TestSupport::strPythonOutput(szFormatASCIISTLReader, {strText, strBinary}),
                  "cube_text 12 True True");
        const TestSupport::SAdmeshReport oText = TestSupport::oAdmesh(strText);
        EXPECT_EQ(oText.nFacets, 12) << oText.strOutput.toStdString();
        EXPECT_EQ(oText.nParts, 1);
        EXPECT_EQ(oText.nBackwardEdges, 0);
        EXPECT_NEAR(oText.dVolume, 8.0, 1e-5);
    }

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
    for (Kv::EMeshFormat e : {Kv::EMeshFormat::BinarySTL, Kv::EMeshFormat::ASCIISTL, Kv::EMeshFormat::OBJ})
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
