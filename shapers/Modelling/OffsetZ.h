#pragma once

// The offset along z only: every layer becomes the voxel-wise maximum of the input layers
// within the extent below it (growth upward) and above it (growth downward). Short extents
// over tall content double the reach of shifted maxima step by step; long ones sweep a
// running maximum once upward and once downward.

#include "DensityField/DensityField.h"
#include "Framework/TypedParameters.h"
#include "Runtime/Translation.h"

#include <atomic>
#include <memory>

namespace Kv
{

class COffsetZ : public TTypedShaper<COffsetZ>
{
public:
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

    // Steps of iExtent voxels up, down or both (direction 0 both, 1 up, 2 down) on the
    // field, whose window grows in place to hold them: the raw result, neither simplified
    // nor repaired. eForce picks the running maxima (1) or the doubling shifts (2) instead of
    // the choice by extent and height (0); the running maxima are exact only when the two
    // extents together reach the content height minus 2. Empty when memory runs out.
    std::shared_ptr<CDensityField> poDilate(const std::shared_ptr<CDensityField>& poField, int iExtent,
                                            int iDirection, int iForce = 0);

    // The dilation of the input layers [z0, z1) by the extents, by running maxima; false
    // when a layer write fails.
    bool bDilateRunning(int z0, int z1, int iUp, int iDown);
    // The same by doubling shifts.
    bool bDilateDoubling(int z0, int z1);
    // Layers [zFirst, zFirst + nCount) of one doubling step; the unit of work of the pool.
    void ShiftMaxSlices(int zFirst, int nCount, int iChunk);

protected:
    // Stores the field extended by "fDistance" (mm, not negative) in "nDirection" (0 both,
    // 1 up only, 2 down only) as result 0.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CDensityInstance> m_poDensityInput{this, SDensityInput{QStringLiteral("denInput")}};
    TParam<double> m_dDistance{
        this, SFloatEdit{QStringLiteral("fDistance"), YTr("Distance"), 0.0f, 1, QString()},
        SOwnNumber{QStringLiteral("OffsetZ: missing or invalid value for parameter 'fDistance'.")}};
    TParam<int> m_nDirection{this, SIntEdit{QStringLiteral("nDirection"),
                                            YTr("Direction (0=Both,1=Z+only,2=Z-only)"), 0, QString(), 0, 2}};

    std::shared_ptr<CDensityField> m_poInput;
    std::shared_ptr<CDensityField> m_poResult;
    int m_iExtent = 0; // g, in voxels
    int m_iDirection = 0;
    int m_zLow = 0, m_zHigh = 0;
    // One doubling step: source, destination, shift and the source's valid layers.
    std::shared_ptr<CDensityField> m_poSource, m_poDestination;
    int m_iShift = 0;
    int m_zValidLow = 0, m_zValidHigh = 0;
    std::atomic<bool> m_bFailed{false};
};

} // namespace Kv
