#pragma once

// ShellLattice: wraps a lattice pattern around the cylindrical side wall of an object. The
// pattern is read in shell coordinates (x as U, the arc length around the axis from the
// seam; y as V along the axis; z as W outward from the wall), tiled around every contour of
// the object's outline, each node placed on the wall, and long beams halved until they
// follow the curved wall. An optional mask field limits where nodes may sit; nodes that
// cannot be placed stay in the result with bit 1 of their flags set.
//
// One object may run many times; every run starts by clearing all members and rebuilds them
// from its arguments (a run refused at binding leaves them empty). Two recipes never run one
// object at once.

#include "Framework/DensityIfFoundParameter.h"
#include "Framework/IntVectorParameter.h"
#include "Framework/Shaper.h"
#include "Framework/TypedParameters.h"
#include "Lattice/ShellFootprint.h"
#include "Lattice/ShellFootprintParameters.h"
#include "LatticeInstance/Lattice.h"
#include "Math/Matrix44.h"
#include "Math/Vector2.h"
#include "Runtime/Translation.h"

#include <memory>
#include <vector>

namespace Kv
{

class CDensityField;

class CShellLattice : public TTypedShaper<CShellLattice>
{
public:
    // Per contour: wall depths at 17 relative heights over the knots of the contour's arc
    // length, and the smoothed outward wall normal per knot (slice plane).
    struct SWallDepthTable
    {
        std::vector<float> aKnots;
        std::vector<TY2Vector<float>> aNormals;
        std::vector<std::vector<float>> aDepthRows;
    };

    CShellLattice();
    ~CShellLattice() override;

    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

    // The state of the last run, for inspection.
    const std::vector<SShellFootprintSample>& aFootprint() const { return m_aFootprint; }
    const std::vector<SWallDepthTable>& aWallDepthTables() const { return m_aWallDepthTables; }

protected:
    // Nothing of an earlier run carries over, even when this one is refused at binding.
    void BeginRun() override;
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    // The steps of one run, in order; each returns false after its message (or on an abort).
    struct SRun;
    struct STile;
    bool bReadArguments(SRun& o);
    bool bFootprint(SRun& o);
    bool bPreparePattern(SRun& o);
    bool bPlaceContour(SRun& o, size_t c) const;
    void MakeTile(const SRun& o, size_t c, int64_t nTile, STile& oTile) const;
    static bool bJoinTiles(SRun& o, std::vector<STile>& aTiles);

    void BuildWallDepthTable();
    SWallDepthTable oWallDepthTable(size_t nRunStart, size_t nRunEnd) const;
    bool bWallSampleAt(unsigned int nContour, float u, float v, TY2Vector<float>* pvecNormal,
                       float* pfDepth) const;
    const SShellFootprintSample* poFootprintSegment(unsigned int nContour, float U) const;
    CLattice::SNode sCalculateNode(TY3Vector<float> vecUVW, const CLattice::SNode& oNode,
                                   unsigned int nContour) const;
    // One pattern beam of a tile, subdivided into the tile's nodes and beams (indices local
    // to the tile's node list).
    void SubdivideBeam(const CLattice::SBeam& oBeam, unsigned int nContour, int32_t nTile,
                       std::vector<CLattice::SNode>& aNodes, std::vector<CLattice::SBeam>& aBeams) const;

    TParam<CLatticeInstance> m_poInput{this, SLatticeInput{QStringLiteral("latInput")}};
    TParam<CDensityInstance> m_poWrap{this, SDensityInput{QStringLiteral("denWrapAround")}};
    CShellFootprintParams m_oFootprint{this, CShellFootprintParams::EWording::eFull};
    CIntVectorParam m_vecRepeat{
        this, SIntVector{QStringLiteral("vecUVWRepeat"), YTr("Repeating behavior"), QString(), {1, 1, 1}},
        SDocLine{YTr(
            "controls the repeating behavior in each of the 3 directions. A value of 0 in any coordinate "
            "results in unit-to-unit mapping, without any scaling or repeating. A value of 1 in U or V "
            "coordinates, results in the pattern being scaled to fit the object in that direction. Higher "
            "values cause the pattern to be repeated that many times.")}};
    // Nodes may sit only inside the mask; one the call does not give (or names wrongly) is none.
    CDensityIfFoundParam m_poMask{
        this, SDensityIfFound{QStringLiteral("denMask")},
        SDocLine{YTr("optional density field that limits where the lattice is placed on the object.")}};

    std::shared_ptr<CDensityField> m_poWrapField;
    std::shared_ptr<CDensityField> m_poMaskField;
    std::vector<SShellFootprintSample> m_aFootprint;
    int32_t m_nRepeatU = 0;
    int32_t m_nRepeatV = 0;
    int32_t m_nRepeatW = 0;
    TY44Matrix<float> m_matFrame;
    std::vector<SWallDepthTable> m_aWallDepthTables;
};

} // namespace Kv
