#pragma once

// The offset filter: moves the surface of a density field in or out by a distance with a
// chamfer propagation of extended densities, slice by slice along z. Densities of a field
// with valid gradients rise by one chamfer step (18918 units) per voxel towards the inside,
// so a density is itself a distance to the surface; the propagation continues that ramp
// beyond 0 (grow) or 65535 (shrink), adds the distance and clamps back to 16 bits.
//
// Three integer slices (current, previous, the one before) stand in for a volume: an upward
// and a downward sweep over z, each seeding a slice from the two before it and running two
// in-slice passes. The working state lives for one sweep.
//
// Only a band around the surface does any work. A value "lives" while adding the largest
// distance of the sweep still leaves it inside the density range (grow: v + D > 0, shrink:
// v + D < 65535); every value derived from it is further out, so a value that no longer
// lives stores what the input holds there, exactly as the sentinel does. Each row of a
// slice keeps the runs of columns it wrote and the runs of values that may still seed a live
// one (a mask step's weight short of the limit): a row is seeded only over runs where its
// input holds a partial density or such a value lies within two voxels in the slices before,
// and the in-slice passes reach no further than a live value can travel. The sweeps cut the
// rows into y strips that run as pool tasks (OffsetPass.cpp).

#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "Framework/TypedParameters.h"
#include "Math/IntegerRect.h"
#include "Runtime/Translation.h"

#include <memory>
#include <utility>
#include <vector>

namespace Kv
{

class CDensityInstance;

// The sweeps that the offset shapers share; each shaper sets the distances and runs them.
class COffsetSweep : public IFilter
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    // The moved density field.
    TShaperParameterList aGetReturns() override;

    // A whole offset by the distances already set (m_iDistance, and per slice
    // iGetDistanceForSlice). Grows the input field's window in place to leave room around
    // its content (a field with invalid gradients is first replaced by a repaired copy,
    // whose window grows instead). Empty on abort and when memory runs out ("Offset: Out of
    // memory"). With bKeepRaw the result is neither simplified nor repaired.
    std::shared_ptr<CDensityField> poOffsetField(const std::shared_ptr<CDensityInstance>& poInput,
                                                 IYActionProgress* poProgress, bool bKeepRaw);

    // Both sweeps over the layers [zFirst, zEnd) into oResult, which must hold the input's
    // values there: the upward one replaces them where the propagation reached, the downward
    // one merges into the upward result; oInput surveyed (SurveyInput) since it last changed.
    // The window's rows are cut into y strips run as pool tasks, each with its own ring of
    // slices over the rows it stores plus the rows whose values can reach them. A strip runs
    // its upward sweep and then its downward one, whose merge reads only the rows the strip
    // itself stored: no strip waits for the others between the sweeps. The caller's thread
    // reports progress; false on abort and when memory runs out ("Offset: Out of memory" then).
    bool bSweeps(const CDensityField& oInput, CDensityField& oResult, int zFirst, int zEnd,
                 IYActionProgress* poProgress);

    // The distance in chamfer units of the run: grow when at least 1, shrink otherwise.
    int m_iDistance = 0;

    // The state of one strip of a sweep (OffsetPass.cpp).
    class CStrip;

protected:
    virtual int iGetDistanceForSlice(int z) const;
    // Fills m_abPartialGrains and its runs for oInput, and m_anBandWork for its layers [zFirst,
    // zEnd), in one walk over its grains: both sweeps of an offset read the same input.
    void SurveyInput(const CDensityField& oInput, int zFirst, int zEnd);
    // Sets m_iLiveLimit, m_iSeedLimit and m_iReach for a sweep over the layers [zFirst, zEnd).
    void SetLiveLimitAndReach(int zFirst, int zEnd);

    // A value lives above this limit (grow) or below it (shrink).
    int m_iLiveLimit = 0;
    // A value beyond this limit (above it, grow; below, shrink) may seed a live value in the
    // next two layers; the seeding of a value nearer the limit is no longer live.
    int m_iSeedLimit = 0;
    // A bound on how far a live value travels within a slice, and from any voxel: every voxel
    // of the chain a live value comes down (a partial input density first) lies less than this
    // Chebyshev distance from it.
    int m_iReach = 0;
    // The sentinel of the mode: -2^30 (grow) or +2^30 (shrink).
    int m_iFar = 0;
    // Per grain of the swept input, x fastest from the window's corner (m_anGrains along each
    // axis): 0 where the grain holds only 0 or only 65535, so the seeding finds no partial
    // density there and need not look.
    std::vector<uint8_t> m_abPartialGrains;
    int m_anGrains[3] = {0, 0, 0};
    // The runs [g0, g1) of those grains that may hold partial densities, per row of grains
    // (gy, gz) from m_anPartialRunStart[gz * m_anGrains[1] + gy] on, so that a row of voxels
    // steps from run to run; a row's last run reaches on past its flagged grains, where every
    // grain may.
    std::vector<std::pair<int, int>> m_aPartialGrainRuns;
    std::vector<size_t> m_anPartialRunStart;
    // The work of each band of 16 rows of the surveyed input's window, which the sweeps' strips
    // share out: its rows' scans and its grains with a block.
    std::vector<int64_t> m_anBandWork;
    // The processing rectangle relative to the window's XY origin.
    TYIntegerRect<int> m_rc{{INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}};
};

class COffset : public TTypedShaper<COffset, COffsetSweep>
{
public:
    QString strDescription() override;

protected:
    // Stores the field moved by "fDistance" (mm) as result 0.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CDensityInstance> m_poInput{this, SDensityInput{QStringLiteral("denInput")}};
    TParam<double> m_dDistance{
        this, SFloatEdit{QStringLiteral("fDistance"), YTr("Distance"), 0.0f, 1, QString()},
        SOwnNumber{QStringLiteral("Offset: missing or invalid value for parameter 'fDistance'.")}};
};

} // namespace Kv
