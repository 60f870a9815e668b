#pragma once

// The offset in the XY plane only: every layer of the content gets its own two-dimensional
// chamfer distance to the surface, and densities within a voxel of the moved surface are
// ramped from it. The content keeps its z extent.

#include "DensityField/DensityField.h"
#include "Framework/TypedParameters.h"
#include "Math/IntegerRect.h"
#include "Runtime/Translation.h"

#include <atomic>
#include <memory>

namespace Kv
{

class COffsetXY : public TTypedShaper<COffsetXY>
{
public:
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

    // The XY offset of nCount layers from zFirst; the unit of work of the pool. A failed
    // layer write sets the failure flag and ends the call.
    void ProcessSlices(int zFirst, int nCount, int iChunk);

protected:
    // Stores the field moved by "fDistance" (mm) as result 0.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CDensityInstance> m_poDensityInput{this, SDensityInput{QStringLiteral("denInput")}};
    TParam<double> m_dDistance{
        this, SFloatEdit{QStringLiteral("fDistance"), YTr("Distance"), 0.0f, 1, QString()},
        SOwnNumber{QStringLiteral("OffsetXY: missing or invalid value for parameter 'fDistance'.")}};

    std::shared_ptr<CDensityField> m_poInput;
    std::shared_ptr<CDensityField> m_poResult;
    int m_iDistance = 0; // chamfer units
    // Relative to the window's XY origin.
    TYIntegerRect<int> m_rc{{INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}};
    std::atomic<bool> m_bFailed{false};
};

} // namespace Kv
