#pragma once

// dxflib's callbacks while a DXF drawing is read into a lattice: points, lines and
// polylines become nodes and beams of radius 0; every other entity is ignored.

#include "LatticeInstance/Lattice.h"
#include "Math/Vector3.h"

#include <memory>
#include <vector>

#include <dl_creationadapter.h>

namespace Kv
{

class CDXFReader : public DL_CreationAdapter
{
public:
    CDXFReader();

    void addPoint(const DL_PointData& oData) override;
    void addLine(const DL_LineData& oData) override;
    void addPolyline(const DL_PolylineData& oData) override;
    void addVertex(const DL_VertexData& oData) override;

    // Turns the collected vertices into a chain of nodes and beams; fewer than two stay
    // collected for the next polyline.
    void FlushPolyline();
    std::shared_ptr<CLattice> poTakeLattice() { return std::move(m_poLattice); }

private:
    std::shared_ptr<CLattice> m_poLattice;
    std::vector<TY3Vector<float>> m_avecVertices;
    TY3Vector<float> m_vecPolylineNormal{0, 0, 1};
    float m_fPolylineElevation = 0;
    bool m_b3DPolyline = false;
};

} // namespace Kv
