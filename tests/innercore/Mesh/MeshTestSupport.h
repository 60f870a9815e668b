#pragma once

// Fixtures of the mesh tests: binary STL images, triangle soups, indexed grid surfaces, the
// welded bunny, and a listener that collects what the mesh operations report.

#include "Mesh/MeshFileReaders.h"
#include "Mesh/MeshIOData.h"
#include "Runtime/Environment.h"
#include "SolidTestSupport.h"
#include "SparseGrid/VoxelSize.h"
#include "support/TorusKnot.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace MeshTest
{

using Facet = std::array<float, 9>;

// FNV-1a over the bytes of the values, in order: digests that pin a mesh's buffers.
class CDigest
{
public:
    template <typename T> void Add(const T& o)
    {
        unsigned char ab[sizeof(T)];
        std::memcpy(ab, &o, sizeof(T));
        for (unsigned char b : ab)
            nValue = (nValue ^ b) * 0x100000001b3ull;
    }
    uint64_t nValue = 0xcbf29ce484222325ull;
};

// A binary STL image written field by field: header, count (nCount, or the number of
// facets when negative), facets with a zero normal, then the trailing bytes.
inline QByteArray abBinarySTL(const std::vector<Facet>& aFacets, long long nCount = -1,
                              const QByteArray& abHeader = QByteArray(), int nTrailing = 0)
{
    QByteArray ab(80, '\0');
    std::memcpy(ab.data(), abHeader.constData(), size_t(std::min<int>(80, abHeader.size())));
    const uint32_t n = nCount < 0 ? uint32_t(aFacets.size()) : uint32_t(nCount);
    ab.append(reinterpret_cast<const char*>(&n), 4);
    for (const Facet& o : aFacets)
    {
        ab.append(QByteArray(12, '\0'));
        ab.append(reinterpret_cast<const char*>(o.data()), 36);
        ab.append(QByteArray(2, '\0'));
    }
    ab.append(QByteArray(nTrailing, '\x7f'));
    return ab;
}

// A soup as the readers make it: every corner its own vertex, tags the creation indices.
inline Kv::CMeshIOData oSoup(const std::vector<Facet>& aFacets)
{
    Kv::CMeshIOData o;
    for (const Facet& f : aFacets)
    {
        const uint32_t n = uint32_t(o.aVertices.size());
        for (uint32_t k = 0; k < 3; ++k)
            o.aVertices.emplace_back(TY3Vector<float>(f[3 * k], f[3 * k + 1], f[3 * k + 2]), n + k);
        o.aTriangles.emplace_back(n, n + 1, n + 2, uint32_t(o.aTriangles.size()));
    }
    return o;
}

// The 12 outward facets of the box [lo, lo + edge]; bInsideOut reverses them, nSkipFace
// (0 to 5) leaves one side's two facets out.
inline std::vector<Facet> aCube(float x, float y, float z, float fEdge = 1, bool bInsideOut = false,
                                int nSkipFace = -1)
{
    const std::vector<float> aV = SolidTest::aBoxVertices(x, y, z, x + fEdge, y + fEdge, z + fEdge);
    std::vector<Facet> a;
    int nFace = 0;
    for (const auto& q : SolidTest::aBoxQuads())
    {
        if (nFace++ == nSkipFace)
            continue;
        for (const std::array<uint32_t, 3>& t :
             {std::array<uint32_t, 3>{q[0], q[1], q[2]}, {q[0], q[2], q[3]}})
        {
            Facet f;
            for (int k = 0; k < 3; ++k)
                for (int i = 0; i < 3; ++i)
                    f[3 * k + i] = aV[3 * t[bInsideOut ? 2 - k : k] + i];
            a.push_back(f);
        }
    }
    return a;
}

inline std::vector<Facet> operator+(std::vector<Facet> a, const std::vector<Facet>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The four faces of a tetrahedron, outward, optionally moved.
inline std::vector<Facet> aTetrahedron(float dx = 0, float dy = 0, float dz = 0)
{
    const float p[4][3] = {{dx, dy, dz}, {dx + 1, dy, dz}, {dx, dy + 1, dz}, {dx, dy, dz + 1}};
    const int aiFaces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    std::vector<Facet> a;
    for (const auto& f : aiFaces)
    {
        Facet o;
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 3; ++i)
                o[3 * k + i] = p[f[k]][i];
        a.push_back(o);
    }
    return a;
}

// A mesh file of the test data read as it stands, in millimetres: the scanned bunnies are
// in metres, where the import tolerance of 0.001 units would merge a good part of their
// edges. Null when the file cannot be read.
inline std::shared_ptr<Kv::CMeshIOData> poReadInMillimetres(const char* szName)
{
    QFile oFile(QStringLiteral(PLEXA_TEST_DATA_DIR "/mesh/") + QLatin1String(szName));
    if (!oFile.open(QIODevice::ReadOnly))
        return nullptr;
    auto po = Kv::poReadSTL(QLatin1String(szName), oFile.readAll());
    if (po)
        for (Kv::CMeshIOData::CVertex& o : po->aVertices)
            o.vecPosition = o.vecPosition * 1000.0f;
    return po;
}

// The surface of a cube made of n x n squares per face, two triangles each, wound outwards,
// indexed: vertex i at fnPosition(i, j, k) of the grid point (i, j, k) in [0, n]^3, numbered
// and tagged in the order the faces first reach them; triangles keyed by their index.
inline Kv::CMeshIOData oCubeGridSurface(int n,
                                        const std::function<TY3Vector<float>(int, int, int)>& fnPosition)
{
    Kv::CMeshIOData o;
    std::map<std::array<int, 3>, uint32_t> mapIndex;
    const auto nVertex = [&](int i, int j, int k)
    {
        const auto [it, bNew] = mapIndex.try_emplace({i, j, k}, uint32_t(o.aVertices.size()));
        if (bNew)
            o.aVertices.emplace_back(fnPosition(i, j, k), uint32_t(o.aVertices.size()));
        return it->second;
    };
    for (int nAxis = 0; nAxis < 3; ++nAxis)
        for (int nSide = 0; nSide <= n; nSide += n)
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b)
                {
                    const auto nAt = [&](int u, int v)
                    {
                        int c[3];
                        c[nAxis] = nSide;
                        c[(nAxis + 1) % 3] = u;
                        c[(nAxis + 2) % 3] = v;
                        return nVertex(c[0], c[1], c[2]);
                    };
                    const uint32_t q[4] = {nAt(a, b), nAt(a + 1, b), nAt(a + 1, b + 1), nAt(a, b + 1)};
                    const uint32_t nKey = uint32_t(o.aTriangles.size());
                    // (u, v, axis) is right-handed: counter-clockwise in (u, v) faces +axis.
                    if (nSide == n)
                    {
                        o.aTriangles.emplace_back(q[0], q[1], q[2], nKey);
                        o.aTriangles.emplace_back(q[0], q[2], q[3], nKey + 1);
                    }
                    else
                    {
                        o.aTriangles.emplace_back(q[0], q[2], q[1], nKey);
                        o.aTriangles.emplace_back(q[0], q[3], q[2], nKey + 1);
                    }
                }
    o.bIndexed = true;
    return o;
}

// A sphere of radius 10 from a cube grid of n x n squares per face projected outwards,
// with a deterministic ripple on the radius: curved everywhere, so that the error bound and
// the remembered points decide most collapses.
inline Kv::CMeshIOData oRippledSphere(int n)
{
    return oCubeGridSurface(
        n,
        [n](int i, int j, int k)
        {
            TY3Vector<float> vec(float(2 * i - n), float(2 * j - n), float(2 * k - n));
            vec = vec / vec.rLength();
            const float fRadius = 10.0f + 0.15f * std::sin(3.0f * vec.x + 1.0f) * std::cos(4.0f * vec.y) +
                                  0.05f * float((i * 7 + j * 5 + k * 3) % 4);
            return vec * fRadius;
        });
}

// The decimation benchmark's error bound in voxels: 1 % of the mesh's longest side.
inline float fOnePercentOfLongestSide(const Kv::CMeshIOData& o, const Kv::CVoxelSize& oVoxel)
{
    TY3Vector<float> vecMin = o.aVertices[0].vecPosition, vecMax = vecMin;
    for (const Kv::CMeshIOData::CVertex& v : o.aVertices)
        for (int k = 0; k < 3; ++k)
        {
            vecMin[k] = std::min(vecMin[k], v.vecPosition[k]);
            vecMax[k] = std::max(vecMax[k], v.vecPosition[k]);
        }
    const float fLongest = std::max({vecMax.x - vecMin.x, vecMax.y - vecMin.y, vecMax.z - vecMin.z});
    return 0.01f * fLongest / oVoxel.m_fVoxelSize;
}

// The tests' torus knot tube (400 along, 40 around) as indexed mesh data, one vertex per
// position.
inline Kv::CMeshIOData oIndexedKnot(int nAlong = 400, int nAround = 40)
{
    const TestSupport::STorusKnot oKnot = TestSupport::oTorusKnot(nAlong, nAround);
    Kv::CMeshIOData o;
    for (uint32_t i = 0; i < oKnot.afPositions.size() / 3; ++i)
        o.aVertices.emplace_back(TY3Vector<float>(oKnot.afPositions[3 * i], oKnot.afPositions[3 * i + 1],
                                                  oKnot.afPositions[3 * i + 2]),
                                 i);
    for (uint32_t t = 0; t < oKnot.anCorners.size() / 3; ++t)
        o.aTriangles.emplace_back(oKnot.anCorners[3 * t], oKnot.anCorners[3 * t + 1],
                                  oKnot.anCorners[3 * t + 2], t);
    o.bIndexed = true;
    return o;
}

// The closed bunny in millimetres with the vertices of one position welded (ten voxels per
// millimetre). Null when the file cannot be read.
inline std::shared_ptr<Kv::CMeshIOData> poWeldedClosedBunny()
{
    auto po = poReadInMillimetres("bunny-closed.stl");
    if (po)
        po->oWeldVerticesWithTheSamePosition(Kv::CVoxelSize(10.0f), nullptr);
    return po;
}

// Every value set on the global "Error", "Info" and "Warning" while it lives, in order, as
// "error: <text>", "info: <text>" and "warning: <text>".
class CReportListener : public IYReceiver
{
public:
    CReportListener()
    {
        for (const char* sz : {"Error", "Info", "Warning"})
            YEnvironment::oGlobal().poVariable(QLatin1String(sz), true)->AddReceiver(this);
    }
    ~CReportListener() override { DisconnectAll(); }
    void ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster* poSender) override
    {
        if (eMessage != YBroadcaster::eValueChanged)
            return;
        auto* po = static_cast<YVariable*>(poSender);
        astrMessages << po->strName() + QStringLiteral(": ") + po->strValue();
    }

    QStringList astrMessages;
};

} // namespace MeshTest
