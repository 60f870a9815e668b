#pragma once

// A read-only look at an indexed triangle mesh held by someone else: positions, index
// triples and an optional placement matrix. Mesh buffers, solids and contouring results
// all give one, so that readers, the voxelizer, contouring and the file writers pass meshes
// to each other without converting them. A view copies nothing: it holds strided pointers
// into its owner's arrays and stays valid only while the owner is alive and unchanged.
//
// Triangles may carry a key (mesh buffers do); a triangle whose key is nDeletedKey is not
// part of the mesh and is skipped by every reader of the view.

#include "Math/Matrix44.h"
#include "Math/Vector3.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kv
{

class CMeshView
{
public:
    static constexpr uint32_t nDeletedKey = 0xFFFFFFFFu;

    CMeshView() = default;
    // nVertices positions of three floats, nPositionStride bytes apart; nTriangles triples of
    // vertex indices, nTriangleStride bytes apart.
    CMeshView(const float* pfPositions, size_t nPositionStride, uint32_t nVertices, const uint32_t* pnCorners,
              size_t nTriangleStride, uint32_t nTriangles)
        : m_pfPositions(pfPositions), m_pnCorners(pnCorners), m_nPositionStride(nPositionStride),
          m_nTriangleStride(nTriangleStride), m_nVertices(nVertices), m_nTriangles(nTriangles)
    {
    }
    // Plain lists (whichever their allocators): three floats per vertex, three indices per
    // triangle.
    template <class TVertexAllocator, class TTriangleAllocator>
    CMeshView(const std::vector<std::array<float, 3>, TVertexAllocator>& aVertices,
              const std::vector<std::array<uint32_t, 3>, TTriangleAllocator>& aTriangles)
        : CMeshView(aVertices.empty() ? nullptr : aVertices.front().data(), sizeof(std::array<float, 3>),
                    uint32_t(aVertices.size()), aTriangles.empty() ? nullptr : aTriangles.front().data(),
                    sizeof(std::array<uint32_t, 3>), uint32_t(aTriangles.size()))
    {
    }

    // Each triangle's key sits nKeyOffset bytes after its first corner index.
    CMeshView oWithKeys(size_t nKeyOffset) const
    {
        CMeshView o = *this;
        o.m_bKeys = true;
        o.m_nKeyOffset = nKeyOffset;
        return o;
    }
    // The same mesh placed by mat, after the placement it already has.
    CMeshView oPlaced(const TY44Matrix<float>& mat) const
    {
        CMeshView o = *this;
        o.m_mat = m_bPlaced ? mat * m_mat : mat;
        o.m_bPlaced = true;
        return o;
    }

    uint32_t nVertexCount() const { return m_nVertices; }
    // Deleted triangles included.
    uint32_t nTriangleCount() const { return m_nTriangles; }
    // Without the deleted triangles.
    uint32_t nLiveTriangleCount() const;
    bool bEmpty() const { return nLiveTriangleCount() == 0; }

    // As stored, without the placement.
    TY3Vector<float> vecPosition(uint32_t nVertex) const
    {
        const float* pf = reinterpret_cast<const float*>(reinterpret_cast<const std::byte*>(m_pfPositions) +
                                                         size_t(nVertex) * m_nPositionStride);
        return {pf[0], pf[1], pf[2]};
    }
    // Through the placement, when there is one.
    TY3Vector<float> vecPlaced(uint32_t nVertex) const
    {
        return m_bPlaced ? m_mat * vecPosition(nVertex) : vecPosition(nVertex);
    }
    const uint32_t* pnCorners(uint32_t nTriangle) const
    {
        return reinterpret_cast<const uint32_t*>(reinterpret_cast<const std::byte*>(m_pnCorners) +
                                                 size_t(nTriangle) * m_nTriangleStride);
    }
    bool bLive(uint32_t nTriangle) const
    {
        if (!m_bKeys)
            return true;
        const uint32_t* pnKey = reinterpret_cast<const uint32_t*>(
            reinterpret_cast<const std::byte*>(pnCorners(nTriangle)) + m_nKeyOffset);
        return *pnKey != nDeletedKey;
    }

    bool bPlaced() const { return m_bPlaced; }
    // The identity when the view has no placement.
    const TY44Matrix<float>& matPlacement() const { return m_mat; }

    // Every corner of a live triangle names a vertex of the view.
    bool bIndicesInRange() const;
    // All positions through the placement, in vertex order.
    std::vector<TY3Vector<float>> avecPlacedPositions() const;
    // Signed volume enclosed by the live triangles after the placement (positive when they
    // wind counter-clockwise seen from outside), in double.
    double dSignedVolume() const;

private:
    const float* m_pfPositions = nullptr;
    const uint32_t* m_pnCorners = nullptr;
    size_t m_nPositionStride = 3 * sizeof(float);
    size_t m_nTriangleStride = 3 * sizeof(uint32_t);
    size_t m_nKeyOffset = 0;
    uint32_t m_nVertices = 0;
    uint32_t m_nTriangles = 0;
    bool m_bKeys = false;
    bool m_bPlaced = false;
    TY44Matrix<float> m_mat;
};

} // namespace Kv
