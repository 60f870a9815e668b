/*
 * Turns dxflib's entity callbacks into lattice geometry. Points and lines go straight in through
 * AddBeam, while polyline vertices are converted to world coordinates and buffered until
 * FlushPolyline writes them as one chain. A new polyline flushes the one before it, so the last
 * one needs its own FlushPolyline call before poTakeLattice, which moves the lattice out and
 * leaves the callbacks without a target.
 */
#include "DXFReader.h"

#include <cmath>
#include <initializer_list>

#include <dl_extrusion.h>

namespace Kv
{

namespace
{
// Entities with coordinates that are not finite numbers are dropped: they would make every
// box of the lattice infinite.
bool bFinite(std::initializer_list<double> ad)
{
    for (const double d : ad)
        if (!std::isfinite(d))
            return false;
    return true;
}
} // namespace

CDXFReader::CDXFReader() : m_poLattice(std::make_shared<CLattice>()) {}

void CDXFReader::addPoint(const DL_PointData& oData)
{
    if (!bFinite({oData.x, oData.y, oData.z}))
        return;
    const TY3Vector<float> vec(float(oData.x), float(oData.y), float(oData.z));
    // A point becomes a beam whose two ends coincide, so code that walks the beams meets it too.
    m_poLattice->AddBeam(vec, 0, vec, 0, true, true);
}

void CDXFReader::addLine(const DL_LineData& oData)
{
    if (!bFinite({oData.x1, oData.y1, oData.z1, oData.x2, oData.y2, oData.z2}))
        return;
    m_poLattice->AddBeam(TY3Vector<float>(float(oData.x1), float(oData.y1), float(oData.z1)), 0,
                         TY3Vector<float>(float(oData.x2), float(oData.y2), float(oData.z2)), 0, true, true);
}

void CDXFReader::addPolyline(const DL_PolylineData& oData)
{
    // The preceding polyline's vertices must leave the buffer first, or both polylines would join
    // into one chain.
    FlushPolyline();
    const DL_Extrusion* poExtrusion = getExtrusion();
    if (poExtrusion)
    {
        const double* adDirection = poExtrusion->getDirection();
        m_vecPolylineNormal = {float(adDirection[0]), float(adDirection[1]), float(adDirection[2])};
        m_fPolylineElevation = float(poExtrusion->getElevation());
    }
    // In DXF, bit 8 marks a 3D polyline, whose vertices addVertex takes as world coordinates.
    m_b3DPolyline = (oData.flags & 8) != 0;
}

void CDXFReader::addVertex(const DL_VertexData& oData)
{
    if (!bFinite({oData.x, oData.y, oData.z}))
        return;
    if (m_b3DPolyline)
    {
        m_avecVertices.emplace_back(float(oData.x), float(oData.y), float(oData.z));
        return;
    }
    const float x = float(oData.x), y = float(oData.y);
    // A z of exactly 0 gives way to the polyline's elevation.
    const float z = oData.z == 0.0 ? m_fPolylineElevation : float(oData.z);
    // The arbitrary axis algorithm of the format: object coordinates to world coordinates.
    const TY3Vector<float>& N = m_vecPolylineNormal;
    // With N = (0, 0, 1), Ax is (1, 0, 0) and Ay is (0, 1, 0), so the vertex passes through
    // unchanged. With N = (0, 0, -1), Ax is (-1, 0, 0) and the vertex lands at (-x, y, -z).
    TY3Vector<float> vecAx = (std::fabs(N.x) < 1.0f / 64 && std::fabs(N.y) < 1.0f / 64)
                                 ? TY3Vector<float>(N.z, 0, -N.x)
                                 : TY3Vector<float>(-N.y, N.x, 0);
    const float fLength = std::sqrt(vecAx.x * vecAx.x + vecAx.y * vecAx.y + vecAx.z * vecAx.z);
    if (fLength > 1e-8f)
        vecAx = vecAx * (1.0f / fLength);
    const TY3Vector<float> vecAy(N.y * vecAx.z - N.z * vecAx.y, N.z * vecAx.x - N.x * vecAx.z,
                                 N.x * vecAx.y - N.y * vecAx.x);
    const TY3Vector<float> vecWorld = vecAx * x + vecAy * y + N * z;
    // Narrowing to float and the products above can overflow, so the result is tested again.
    if (bFinite({vecWorld.x, vecWorld.y, vecWorld.z}))
        m_avecVertices.push_back(vecWorld);
}

void CDXFReader::FlushPolyline()
{
    if (m_avecVertices.size() < 2)
        return;
    std::vector<CLattice::SNode>& aNodes = m_poLattice->m_aNodes;
    std::vector<CLattice::SBeam>& aBeams = m_poLattice->m_aBeams;
    aNodes.reserve(aNodes.size() + m_avecVertices.size());
    aBeams.reserve(aBeams.size() + m_avecVertices.size() - 1);
    for (size_t i = 0; i < m_avecVertices.size(); ++i)
    {
        CLattice::SNode oNode;
        oNode.vecPosition = m_avecVertices[i];
        aNodes.push_back(oNode);
        if (i == 0)
            continue;
        CLattice::SBeam oBeam;
        // The first vertex has no predecessor, so four vertices add four nodes and three beams.
        oBeam.nStartNode = uint32_t(aNodes.size() - 2);
        oBeam.nEndNode = uint32_t(aNodes.size() - 1);
        aBeams.push_back(oBeam);
    }
    m_avecVertices.clear();
    m_poLattice->InvalidateCaches();
}

} // namespace Kv
