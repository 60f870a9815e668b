// The layer task of the lattice voxelizer: for every voxel centre of one layer the signed
// distance to the nearest sphere (node mode) or beam, kept within the band around the surface,
// turned into the density ramp of the field's bias. A sweep over the rows keeps each row's
// work to the primitives whose y range reaches it; outline lines narrow large beams further.
#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "LatticeInstance/Lattice.h"
#include "LatticeVoxelizationShared.h"
#include "Runtime/ActionProgress.h"
#include "Simd/LatticeKernels.h"
#include "SliceTasks.h"
#include "VoxelizationShared.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

namespace Kv
{

namespace
{

using LatticeVoxelization::fEmptyDistance;
using LatticeVoxelization::fNoLine;

// Evaluates a line stored by SetLine as three factors: p[0] * (p[1] * t + p[2]). With factors
// -0.2, -10 and 0, the line through (0, 0) and (10, 5), t = 2.5 gives 5.
float fLine(const float* p, float t)
{
    return p[0] * (p[1] * t + p[2]);
}
// Slots 0 to 5 hold the two lines that bound from below, so the larger value is the tighter bound.
// The second line is optional and counts as absent when its first factor is fNoLine; BuildOutline
// fills the first one in each case.
float fLowBound(const float* a, float t)
{
    const float f = fLine(a, t);
    return a[3] < fNoLine ? std::max(f, fLine(a + 3, t)) : f;
}
// The mirror of fLowBound for slots 6 to 11: two bounds from above, of which the smaller is the
// tighter.
float fHighBound(const float* a, float t)
{
    const float f = fLine(a + 6, t);
    return a[9] < fNoLine ? std::min(f, fLine(a + 9, t)) : f;
}

// The y extent of one primitive without the reach, which the row sweep adds itself. nIndex is a
// node index in node mode and a position in the record list in beam mode, not a beam index.
struct SYRange
{
    uint32_t nIndex;
    float fMin, fMax;
};

// Memory from std::aligned_alloc has to go back through std::free; the default delete[] of
// unique_ptr would not match it.
struct SFree
{
    void operator()(void* p) const { std::free(p); }
};

} // namespace

// Narrows a beam to the x range it can occupy in one row. The XY and XZ outlines are sampled at
// both ends of the row's reach, yc and zc plus and minus fW, and the looser sample is kept. The
// box caps the result because the outline lines run on without end.
std::pair<float, float> Voxelization::oBeamRowXRange(float yc, float zc, float fW, const SBeamExtraData& o)
{
    // Beams without outlines have no valid line factors, so their box is the whole answer.
    if (!o.bHasOutlines)
        return {o.oBox.vecMin.x, o.oBox.vecMax.x};
    const float fLowXY = std::min(fLowBound(o.aOutlineXY, yc - fW), fLowBound(o.aOutlineXY, yc + fW));
    const float fHighXY = std::max(fHighBound(o.aOutlineXY, yc - fW), fHighBound(o.aOutlineXY, yc + fW));
    const float fLowXZ = std::min(fLowBound(o.aOutlineXZ, zc - fW), fLowBound(o.aOutlineXZ, zc + fW));
    const float fHighXZ = std::max(fHighBound(o.aOutlineXZ, zc - fW), fHighBound(o.aOutlineXZ, zc + fW));
    return {std::max(o.oBox.vecMin.x, std::max(fLowXY, fLowXZ)),
            std::min(o.oBox.vecMax.x, std::min(fHighXY, fHighXZ))};
}

// Runs on a pool thread for one layer. panIndices selects nodes, or records when paRecords is
// given and not empty. The raw pointers belong to the caller, which has to wait for the pool
// before it lets go of them. Failure is reported through the run's status, and an aborted layer is
// not stored.
void Voxelization::VoxelizeLatticeSliceThreadFn(CVoxelizationRun* poRun, CDensityField* poField,
                                                const CLattice* poLattice,
                                                std::shared_ptr<std::vector<uint32_t>> panIndices,
                                                std::shared_ptr<std::vector<SBeamExtraData>> paRecords, int z,
                                                IYActionProgress* poProgress)
{
    CVoxelizationRun& oRun = *poRun;
    CDensityField& oField = *poField;
    if (poProgress && poProgress->bAbortAction())
        return;
    try
    {
        // Voxel z spans z to z + 1, so its centre plane lies half a voxel above the index.
        const float zc = float(z) + 0.5f;
        const float fS = oField.m_fVoxelizationBias;
        const float fW = LatticeVoxelization::fReach(fS);
        const float fBand = LatticeVoxelization::fBand(fS);
        const bool bBeams = paRecords && !paRecords->empty();
        const int x0 = oField.rcDataWindowXY().vecMin.x, x1 = oField.rcDataWindowXY().vecMax.x;
        const int y0 = oField.rcDataWindowXY().vecMin.y, y1 = oField.rcDataWindowXY().vecMax.y;
        const int w = x1 - x0;

        // A refusal here is thrown as bad_alloc, so it takes the same path as a real shortage of
        // memory.
        if (!Voxelization::bMayAllocate(EVoxelizationAllocation::LayerBuffers))
            throw std::bad_alloc();
        CDensityField::CZSlice oSlice(oField.rcDataWindowXY(), oField.m_oVoxelSize);
        if (panIndices->empty())
        {
            // A layer that no primitive reaches is still stored, as zeros.
            oSlice.Fill(0);
            if (!oField.bSetSlice(z, oSlice))
                oRun.SetStatus(eVoxelizationOutOfMemory);
            return;
        }

        std::vector<SYRange> aRanges;
        aRanges.reserve(panIndices->size());
        for (uint32_t n : *panIndices)
        {
            if (!bBeams)
            {
                const CLattice::SNode& oNode = poLattice->m_aNodes[n];
                // The node's full radius is used whatever its height over this layer; that may
                // keep a few rows too many but loses none.
                aRanges.push_back(
                    {n, oNode.vecPosition.y - oNode.fRadius, oNode.vecPosition.y + oNode.fRadius});
                continue;
            }
            const SBeamExtraData& o = (*paRecords)[n];
            if (!o.bHasOutlines)
            {
                aRanges.push_back({n, o.oBox.vecMin.y, o.oBox.vecMax.y});
                continue;
            }
            // The YZ outline gives y as a function of z, so it is sampled at both ends of the
            // layer's reach, as oBeamRowXRange does for x.
            const float fLow = std::min(fLowBound(o.aOutlineYZ, zc - fW), fLowBound(o.aOutlineYZ, zc + fW));
            const float fHigh =
                std::max(fHighBound(o.aOutlineYZ, zc - fW), fHighBound(o.aOutlineYZ, zc + fW));
            aRanges.push_back({n, std::max(o.oBox.vecMin.y, fLow), std::min(o.oBox.vecMax.y, fHigh)});
        }
        // The row sweep below stops its cursor at the first range that starts too high, which is
        // right only in ascending order of fMin.
        std::sort(aRanges.begin(), aRanges.end(),
                  [](const SYRange& a, const SYRange& b) { return a.fMin < b.fMin; });

        // Room for a span that starts before x0 (truncation toward zero, rounding of the
        // clipped margins) and for a kernel's last step past x1.
        constexpr int nPadBefore = 16;
        // For 100 columns this is 16 + 128 + 32 = 176 floats, or 704 bytes. The sum is a multiple
        // of 16 floats for any width, as std::aligned_alloc wants a size that is a multiple of its
        // 64-byte alignment.
        const size_t nRowFloats = size_t(nPadBefore) + size_t((w + 31) / 32 * 32) + 32;
        std::unique_ptr<float[], SFree> pafRow(static_cast<float*>(std::aligned_alloc(64, nRowFloats * 4)));
        if (!pafRow)
            throw std::bad_alloc();
        // Column x0 lands 16 floats, that is 64 bytes, into the buffer and so keeps the 64-byte
        // alignment.
        float* const pfRow = pafRow.get() + nPadBefore - x0; // indexed by absolute x
        alignas(16) uint8_t aWork[YSimd::nBeamSpanWorkBytes];
        YSimd::SBeamSpanParams oBeam{};
        YSimd::SSphereSpanParams oSphere{};
        for (int i = 0; i < 4; ++i)
        {
            oBeam.afBand[i] = oSphere.afBand[i] = fBand;
            oBeam.afNegBand[i] = oSphere.afNegBand[i] = -fBand;
        }
        oBeam.fMarginLo = oSphere.fMarginLo = fW + 0.5f;
        oBeam.fMarginHi = oSphere.fMarginHi = fW;
        // Spans are clipped to the row buffer; the window's columns never change by it.
        const float fClipLo = float(x0 - 1) + (fW + 0.5f);
        const float fClipHi = float(x1) - fW;
        // Measured from the centres of the first and last column; a primitive that ends before
        // fReachLo or starts after fReachHi cannot touch the row.
        const float fReachLo = float(x0) + 0.5f - fW, fReachHi = float(x1) - 0.5f + fW;
        // A distance of sqrt(3) voxels times this slope is 0.5, half of the density range. The
        // bias enters as an offset on the same scale.
        const float fSlope = 0.5f / LatticeVoxelization::fSqrt3;
        const YSimd::SDistanceToDensityParams oRowParams{fS * fSlope, fSlope};

        std::vector<uint32_t> anActive;
        size_t nCursor = 0;
        for (int y = y0; y < y1; ++y)
        {
            if (poProgress && poProgress->bAbortAction())
                return;
            const float yc = float(y) + 0.5f;
            // Ranges that end below the row's reach are dropped for good, since yc only grows.
            std::erase_if(anActive, [&](uint32_t p) { return aRanges[p].fMax < yc - fW; });
            // The cursor never goes back. A range that is passed over here already ends below the
            // reach and would do so in later rows too.
            for (; nCursor < aRanges.size() && aRanges[nCursor].fMin <= yc + fW; ++nCursor)
                if (aRanges[nCursor].fMax >= yc - fW)
                    anActive.push_back(uint32_t(nCursor));
            TDensity* ptRow = oSlice.ptRow(y);
            if (anActive.empty())
            {
                std::fill_n(ptRow, oSlice.m_nStride, static_cast<TDensity>(0));
                continue;
            }
            // The buffer is shared by the rows, so the distances of the previous row must be
            // wiped, padding included.
            std::fill_n(pafRow.get(), nRowFloats, fEmptyDistance);
            for (uint32_t p : anActive)
            {
                const uint32_t n = aRanges[p].nIndex;
                if (!bBeams)
                {
                    const CLattice::SNode& oNode = poLattice->m_aNodes[n];
                    const TY3Vector<float>& c = oNode.vecPosition;
                    const float r = oNode.fRadius;
                    if (c.x - r > fReachHi || c.x + r < fReachLo)
                        continue;
                    oSphere.fXLo = std::max(c.x - r, fClipLo);
                    oSphere.fXHi = std::min(c.x + r, fClipHi);
                    // Along a row only x changes, so the y and z part of the squared distance is
                    // computed once.
                    oSphere.fDyzSqr = (c.y - yc) * (c.y - yc) + (c.z - zc) * (c.z - zc);
                    oSphere.fRadius = r;
                    oSphere.fCx = c.x;
                    YSimd::SphereDistanceSpan(pfRow, &oSphere);
                    continue;
                }
                const SBeamExtraData& o = (*paRecords)[n];
                const auto [fXLow, fXHigh] = oBeamRowXRange(yc, zc, fW, o);
                if (fXLow > fReachHi || fXHigh < fReachLo)
                    continue;
                // Records are sorted by their lowest z, so the beam has to be found through nBeam
                // and not through n.
                const CLattice::SBeam& oB = poLattice->m_aBeams[size_t(o.nBeam)];
                const TY3Vector<float>& a = poLattice->m_aNodes[oB.nStartNode].vecPosition;
                const TY3Vector<float>& b = poLattice->m_aNodes[oB.nEndNode].vecPosition;
                const TY3Vector<float>& d = o.vecDirection;
                oBeam.fXLo = std::max(fXLow, fClipLo);
                oBeam.fXHi = std::min(fXHigh, fClipHi);
                // A beam collapsed to a sphere has zero length and no axis to project on; the flag
                // also guards the two divisions by the squared length below.
                oBeam.nProjection = o.fLengthSqr > 0.000001f;
                oBeam.nCone = o.fRadiusSlope != 0;
                oBeam.nFlatStart = oB.bStartRounded == 0;
                oBeam.nFlatEnd = oB.bEndRounded == 0;
                oBeam.fR0 = oB.fStartRadius;
                oBeam.fR1 = oB.fEndRadius;
                oBeam.fN0x = a.x;
                oBeam.fN1x = b.x;
                oBeam.fDx = d.x;
                oBeam.fDy = d.y;
                oBeam.fDz = d.z;
                oBeam.fDxOverLengthSqr = oBeam.nProjection ? d.x / o.fLengthSqr : 0;
                oBeam.fDy0 = yc - a.y;
                oBeam.fDz0 = zc - a.z;
                oBeam.fDyz0Sqr = oBeam.fDy0 * oBeam.fDy0 + oBeam.fDz0 * oBeam.fDz0;
                const float fDy1 = yc - b.y, fDz1 = zc - b.z;
                oBeam.fDyz1Sqr = fDy1 * fDy1 + fDz1 * fDz1;
                // The y and z part of the projection on the axis. For axis (6, 8, 0) and a row 4
                // above the start node it is 32, so fT0 is 0.32 and each step in x adds 0.06; 3
                // voxels along x that makes 0.5, the middle of the beam.
                const float fDot0 = d.y * oBeam.fDy0 + d.z * oBeam.fDz0;
                oBeam.fW0 = -fDot0;
                oBeam.fW1 = d.y * fDy1 + d.z * fDz1;
                oBeam.fT0 = oBeam.nProjection ? fDot0 / o.fLengthSqr : 0;
                oBeam.fSlope = o.fRadiusSlope;
                YSimd::BeamDistanceSpan(pfRow, &oBeam, aWork);
            }
            YSimd::DistanceToDensityRow(ptRow, pfRow + x0, &oRowParams, uint32_t(w));
        }
        // The rows were written through raw pointers, so figures the slice may hold about its
        // content no longer apply.
        oSlice.InvalidateStatistics();
        if (!oField.bSetSlice(z, oSlice))
            oRun.SetStatus(eVoxelizationOutOfMemory);
    }
    catch (const std::bad_alloc&)
    {
        // The caller reads this status after waiting for the pool and then gives up the whole
        // field.
        oRun.SetStatus(eVoxelizationOutOfMemory);
    }
}

} // namespace Kv
