#pragma once

// Axis-aligned emboss: a height map embossed into (or engraved out of) a density field
// along a map whose projection runs along a coordinate axis. No rays: each line of voxels
// parallel to the axis is read from the end the projection points to, its surface moved by
// the map's value and the line rewritten with a ramp whose width follows the slope of the new
// surface towards the neighbouring lines. Material away from the surface stays as it was.

#include "DensityField/DensityField.h"
#include "Framework/TypedParameters.h"
#include "Math/IntegerBox.h"
#include "Modelling/EmbossImage.h"

#include <atomic>
#include <memory>
#include <vector>

namespace Kv
{

class CDensityInstance;
class CUVMap;

class CAxisAlignedEmboss : public TTypedShaper<CAxisAlignedEmboss>
{
public:
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    // The steps of a run before the passes; false after the message.
    bool bTakeArguments(const CCall& oCall);
    bool bPrepareOutput();
    // The passes over the lines of one tile (in-plane voxel box [min, max) on the axes A, B).
    void AnalysisThreadFn(const TYIntegerBox<int>& oTile);
    void ProcessingThreadFn(const TYIntegerBox<int>& oTile);
    // Runs the pass on every tile, throttled on the pool, and waits.
    void RunTiles(bool bAnalysis, IYActionProgress* poProgress, float fFrom, float fTo);
    // The position of line (a, b) in the field; the line index of scan position k.
    TY3IntVector<int> vecLineStart(int a, int b) const;
    int iIndexOf(int k) const { return m_bPositive ? m_nLineLength - 1 - k : k; }
    // This worker's line buffer, zeroed, with the input line read in at the axis offset.
    TDensity* atReadLine(int a, int b);
    float* pfCell(int a, int b)
    {
        return &m_afHeightMap[2 * (size_t(b + 1) * size_t(m_nExtentA + 2) + size_t(a + 1))];
    }

    TParam<CDensityInstance> m_poInputParam{this, SDensityInput{QStringLiteral("denInput")}};
    TParam<CUVMap> m_poMapParam{this, SMapInput{QStringLiteral("mapMap")}};
    TParam<float> m_fDepthParam{this, oEmbossDepth(), oEmbossDepthLine()};

    std::shared_ptr<CDensityInstance> m_poInputInstance;
    std::shared_ptr<CDensityField> m_poInput;
    std::shared_ptr<CDensityField> m_poOutput;
    std::shared_ptr<CUVMap> m_poMap;
    float m_fDepth = 0; // voxels
    int m_iAxis = 2;
    bool m_bPositive = true;
    int m_nExtentA = 0, m_nExtentB = 0, m_nLineLength = 0;
    int m_iAxisOffset = 0;
    // The first output voxel on the in-plane axes and the axis.
    TY3IntVector<int> m_vecWindowMin;
    int m_nTileEdge = 256;
    std::vector<TDensity> m_atLineBuffers;
    // Per line (one-cell empty border): the new surface (scan position, -1 none) and the
    // scan position of the line's peak.
    std::vector<float> m_afHeightMap;
    std::atomic<bool> m_bFailed{false};
};

} // namespace Kv
