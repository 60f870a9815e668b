/*
 * Whole-mesh queries over a view of triangles and vertices. Triangles that bLive rejects add
 * nothing to the count, the range check or the volume, while positions are placed for every
 * vertex. dSignedVolume hands corner indices straight to vecPlaced, so bIndicesInRange has to hold
 * first.
 */
#include "Mesh/MeshView.h"

namespace Kv
{

uint32_t CMeshView::nLiveTriangleCount() const
{
    if (!m_bKeys)
        return m_nTriangles;
    uint32_t n = 0;
    for (uint32_t t = 0; t < m_nTriangles; ++t)
        n += bLive(t) ? 1 : 0;
    return n;
}

bool CMeshView::bIndicesInRange() const
{
    for (uint32_t t = 0; t < m_nTriangles; ++t)
    {
        if (!bLive(t))
            continue;
        const uint32_t* pn = pnCorners(t);
        if (pn[0] >= m_nVertices || pn[1] >= m_nVertices || pn[2] >= m_nVertices)
            return false;
    }
    return true;
}

std::vector<TY3Vector<float>> CMeshView::avecPlacedPositions() const
{
    std::vector<TY3Vector<float>> avec(m_nVertices);
    for (uint32_t v = 0; v < m_nVertices; ++v)
        avec[v] = vecPlaced(v);
    return avec;
}

double CMeshView::dSignedVolume() const
{
    // Divergence theorem over the x component, as the solids compute their volume.
    double dSum = 0;
    for (uint32_t t = 0; t < m_nTriangles; ++t)
    {
        if (!bLive(t))
            continue;
        const uint32_t* pn = pnCorners(t);
        const TY3Vector<float> p0 = vecPlaced(pn[0]), p1 = vecPlaced(pn[1]), p2 = vecPlaced(pn[2]);
        const double dNx =
            (double(p1.y) - p0.y) * (double(p2.z) - p0.z) - (double(p1.z) - p0.z) * (double(p2.y) - p0.y);
        dSum += (double(p0.x) + p1.x + p2.x) * dNx;
    }
    // Each triangle adds a third of its corner x sum times half of dNx, hence 1/3 * 1/2 = 1/6.
    return dSum / 6.0;
}

} // namespace Kv
