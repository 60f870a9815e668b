#pragma once

// The beam lattice: nodes (points with a radius and a few attributes) and beams joining two
// nodes with a radius and a flat or rounded cap at either end. Held through std::shared_ptr
// by lattice instances, which copy it before a write while it is shared or read-only. The
// box, the nearest-node tree and the radius search grid are caches built on demand; every
// change of nodes, beams, positions or radii drops them. No lock: callers serialise access,
// queries included (they build their caches lazily).

#include "Math/AABBCalculator.h"
#include "Math/AABBTree.h"
#include "Math/AxisAlignedBox.h"
#include "Math/Matrix44.h"
#include "Math/NearestPointSearchGrid.h"
#include "Math/Vector3.h"
#include "Runtime/Broadcaster.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class IYActionProgress;
class QOpenGLShaderProgram;

namespace Kv
{

class CDensityField;
class CProjectFileReader;
class CProjectFileWriter;
class CUVMap;

class CLattice : public YBroadcaster
{
public:
    // Stored byte for byte in project files.
    struct SNode
    {
        TY3Vector<float> vecPosition{0, 0, 0};
        TY3Vector<float> vecNormal{0, 0, 0};
        TY3Vector<float> vecExtra{0, 0, 0};
        float fRadius = 0;
        // Bit 0: never welded. Bit 1: the shell lattice failed to place the node.
        uint32_t nFlags = 0;
        int32_t nID = -1;

        // Triangles of a sphere around the node: the inscribed icosahedron with every face
        // subdivided iDepth times (20 * 4^iDepth triangles, three float x, y, z per vertex),
        // written at pabBuffer + nByteOffset, which moves past them.
        void WriteSphere(float fRadius, int iDepth, uint8_t* pabBuffer, size_t& nByteOffset) const;
    };
    struct SBeam
    {
        uint32_t nStartNode = 0;
        uint32_t nEndNode = 0;
        // Exactly 0 stands for the node's radius where the box and the display say so.
        float fStartRadius = 0;
        float fEndRadius = 0;
        uint8_t bStartRounded = 1;
        uint8_t bEndRounded = 1;
    };
    static constexpr uint32_t nNoNode = 0xFFFFFFFFu;
    static constexpr uint32_t nFlagNeverWeld = 1;

    CLattice();
    // Copies nodes, beams, the box and the scale; everything else starts afresh, so a copy
    // is writable and has no intent.
    CLattice(const CLattice& oSource);
    CLattice& operator=(const CLattice&) = delete;
    ~CLattice() override;

    void AddNode(const TY3Vector<float>& vecPosition, float fRadius);
    // Reuses the last node as the start when it lies within 1e-3 of the start point.
    void AddBeam(const TY3Vector<float>& vecStart, float fStartRadius, const TY3Vector<float>& vecEnd,
                 float fEndRadius, bool bStartRounded, bool bEndRounded);
    // A beam from the pen to the point; a negative radius keeps the pen's radius.
    void DrawTo(const TY3Vector<float>& vecPoint, float fRadius);
    void RotatePen(const TY3Vector<float>& vecAxis, float fDegrees);
    void SetRadius(float fRadius);
    // Node radii from the map's value at each node, between the two radii; beams follow.
    void SetRadiusFromMap(const std::shared_ptr<CUVMap>& poMap, float fMinimum, float fMaximum);
    // Sets the absolute scale relative to the positions as first loaded.
    void Scale(const TY3Vector<float>& vecScale);
    // Merges nodes within the tolerance of an earlier kept node and drops duplicate beams.
    void Weld(float fTolerance);
    // Keeps the 2-core of the beam graph: beams on cycles or on paths between cycles.
    void Prune();

    // Recomputes the box from the beams (or, without beams, the nodes) with their radii.
    void UpdateBBox();
    const TYAxisAlignedBox<float>& oBBox();
    TYAxisAlignedBox<float> oTransformedBBox(const TY44Matrix<float>& mat);
    std::shared_ptr<CLattice> poTransformed(const TY44Matrix<float>& mat) const;

    // The nearest node; nNoNode without nodes.
    unsigned int nNearestNode(const TY3Vector<float>& vecPoint);
    // Inverse-distance averages over the nodes within the radius; zero when none counts.
    float fInterpolatedRadius(const TY3Vector<float>& vecPoint, float fRadius);
    TY3Vector<float> vecInterpolatedNormal(const TY3Vector<float>& vecPoint, float fRadius);
    TY3Vector<float> vecInterpolatedExtra(const TY3Vector<float>& vecPoint, float fRadius);
    // Distance from the point to the boundary of its nearest node's Voronoi cell.
    float fVoronoiDistance(const TY3Vector<float>& vecPoint, float fRadius);

    static std::shared_ptr<CLattice> poTestLattice();

    // Unit-cell fills (UnitCellFill.cpp): this lattice, one cell of a periodic structure
    // (its period is its box less the first node's radius on each side), repeated over the
    // solid of the field. The unit cell is only read (its box brought up to date). Null
    // when the cell has no nodes or no box, or the field is empty; null with a message
    // when the cell has no period along some axis or the fill would need too many cells.
    // Regular: a copy moved by whole periods into every cell of the grid whose node-centre
    // box holds a solid voxel.
    std::shared_ptr<CLattice> poFillFieldRegular(std::shared_ptr<CDensityField> poField);
    // Conformal: cells chosen by their centre voxel (fAntiAlias about 0) or by a box of
    // fAntiAlias cells around the centre; holes closed; boundary corners moved onto the
    // surface and, with bWeld, merged with face neighbours closer than a quarter cell; the
    // unit cell mapped trilinearly into each cell. Null also when a surface search fails.
    std::shared_ptr<CLattice> poFillField(std::shared_ptr<CDensityField> poField, float fAntiAlias,
                                          bool bWeld);

    // Lattice files (LatticeFiles.cpp, PointFiles.cpp), read through the asset manager. Null
    // on failure, after reporting the path, ": " and the reason.
    // By the suffix, in any letter case: "dxf", "ltcx", or a point file ("asc", "pts",
    // "xyz", "pty", "ptcld"); null without a message for any other.
    static std::shared_ptr<CLattice> poLoadFromFile(const QString& strPath);
    // Lattice XML ("ltcx"): "node" (x, y, z, rad) and "beam" (n1, n2) elements at any depth;
    // a beam naming a node not read before it is skipped.
    static std::shared_ptr<CLattice> poReadLatticeXML(const QString& strPath);
    // DXF drawings: points, lines and polylines become nodes and beams of radius 0.
    static std::shared_ptr<CLattice> poReadDXF(const QString& strPath);
    // Point files: particle files (".pty": a count, then x y z radius per particle) and
    // column files of X, Y, Z with optional normals, radius, colour and ID (named by a
    // header line, or inferred from the first line), optionally followed by a "beams" line
    // and beam lines. Colours are kept in the node flags as ARGB. Points with normals and
    // IDs only are marked as an oriented point cloud.
    static std::shared_ptr<CLattice> poReadPointFile(const QString& strPath, IYActionProgress* poProgress);

    // The "Lattice" element and its binary entry.
    bool bSaveToProjectFile(CProjectFileWriter& oWriter, const QUuid& oUuid) const;
    static std::shared_ptr<CLattice> poLoadFromProjectFile(CProjectFileReader& oReader, QUuid& oUuid);

    // The display (LatticeDisplay.cpp). GL objects shared by the instances that show the
    // lattice, with the context current: the first user creates them, the last to leave (or
    // a null user, meaning all) frees them. Beams become triangle strips (tessellated
    // frustums with flat or spherical caps, at most nGLBeamVertices each) in chunks of
    // buffers below 512 MiB; a lattice of nodes only shows every node as a sphere of
    // nGLNodeVertices triangle vertices. Vertices are three floats in lattice coordinates,
    // for the attribute "vec4InVertex". A change of the geometry needs DestroyGLObjects
    // (null) before the next draw.
    static constexpr uint32_t nGLBeamVertices = 306;
    static constexpr uint32_t nGLNodeVertices = 960;
    static constexpr uint32_t nGLMaxBeamsPerChunk = 146206;
    void CreateGLObjects(const void* pUser);
    void DestroyGLObjects(const void* pUser);
    // Draws every chunk with the program's "vec4InVertex"; the caller has set the matrices.
    void Draw(const void* pUser, QOpenGLShaderProgram* poProgram);
    size_t nGLUserCount() const { return m_apGLUsers.size(); }
    bool bHasGLObjects() const;
    size_t nGLChunkCount() const;
    // GL_TRIANGLE_STRIP (5) or GL_TRIANGLES (4), and the vertex count of every draw.
    uint32_t nGLDrawMode() const;
    std::vector<int32_t> anGLDrawCounts() const;
    // The vertices of one chunk read back from its buffer (x, y, z each), with the context
    // current; empty without GL objects.
    std::vector<float> afGLVertices(size_t nChunk) const;
    // Fewer beams per chunk than the buffer size allows, for tests of the chunking.
    uint32_t m_nGLBeamsPerChunk = nGLMaxBeamsPerChunk;

    void InvalidateCaches();

    bool m_bReadOnly = false;
    bool m_bOrientedPointCloud = false;
    QString m_strIntent;
    TY3Vector<float> m_vecPenPosition{0, 0, 0};
    float m_fPenRadius = 0;
    std::vector<SNode> m_aNodes;
    std::vector<SBeam> m_aBeams;
    TYAxisAlignedBox<float> m_oBBox;
    bool m_bBBoxValid = false;
    TY3Vector<float> m_vecScale{1, 1, 1};
    TY3Vector<float> m_vecPenDirection{0, 0, 1};

private:
    using TNodeTree =
        TYAABBTree<float, unsigned int, TY3Vector<float>, TYAxisAlignedBox<float>, TYAABBCalculator3D<float>>;
    using TSearchGrid = TYNearestPointSearchGrid<float, unsigned int>;

    void UpdateSearchGrid(float fRadius);
    void UpdateNodeTree();
    // Σ w · value / Σ w over the nodes within the radius.
    template <typename TValue, typename FValue>
    TValue tInterpolated(const TY3Vector<float>& vecPoint, float fRadius, FValue&& fnValue);

    TNodeTree m_oNodeTree;
    std::unique_ptr<TSearchGrid> m_poSearchGrid;
    float m_fSearchGridRadius = 0;
    std::set<const void*> m_apGLUsers;

    // The chunks' buffers and draw lists; freed with the lattice without touching GL.
    struct SGLDisplay;
    struct SGLDisplayDeleter
    {
        void operator()(SGLDisplay* po) const;
    };
    std::unique_ptr<SGLDisplay, SGLDisplayDeleter> m_poGLDisplay;
    void BuildBeamBuffers();
    void BuildNodeBuffer();
};

static_assert(sizeof(CLattice::SNode) == 48, "nodes are stored byte for byte");
static_assert(sizeof(CLattice::SBeam) == 20, "beams are stored byte for byte");

// Writes triangle (a, b, c) of the sphere of radius r around vecCentre subdivided iDepth
// times (edge midpoints pushed out onto the sphere), three floats per vertex.
void WriteSubdividedTriangle(const TY3Vector<float>& a, const TY3Vector<float>& b, const TY3Vector<float>& c,
                             const TY3Vector<float>& vecCentre, float r, int iDepth, uint8_t* pabBuffer,
                             size_t& nByteOffset);

// The point at u on the edge a-b, u clamped to 0..1.
TY3Vector<float> vecLerpClamped(const TY3Vector<float>& a, const TY3Vector<float>& b, float t);
// The point at (u, v), each clamped to 0..1, on the quad c00, c10 (u = 1), c01 (v = 1), c11.
TY3Vector<float> vecBilinear(float u, float v, const TY3Vector<float>& c00, const TY3Vector<float>& c10,
                             const TY3Vector<float>& c01, const TY3Vector<float>& c11);

// A colour written as hexadecimal text with an optional "#": six digits (red, green, blue)
// get an opaque alpha, eight are ARGB as written. pnColor may be null.
bool bParseHexColor(const QByteArray& abText, uint32_t* pnColor);
// ARGB from components 0..1 (clamped; negative gives 0), each rounded to a byte.
uint32_t nPackColorARGB(float r, float g, float b, float a);

// Distance from p to the bisector plane between its nearest grid point and the nearest
// other one around it; FLT_MAX when no grid point lies within the search radius.
float fVoronoiDistanceInGrid(const TYNearestPointSearchGrid<float, unsigned int>& oGrid,
                             const TY3Vector<float>& vecPoint);

} // namespace Kv
