/*
 * Smooths a density field by convolution and then raises the contrast around half density by a
 * gain that depends on the radius. bInitialize converts the radius to voxels, sets up the passes
 * and widens the source's margin; bPostProcessBrick later turns each accumulated brick into
 * densities. The two are linked by m_fRadius, so bInitialize has to run first.
 */
#include "Modelling/Smoothen.h"

#include "Framework/CallArguments.h"
#include "Framework/OperandParameters.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/RunReport.h"
#include "Runtime/Translation.h"
#include "Simd/ConvolutionKernels.h"
#include "VoxelConvolution/LineFilters.h"

#include <cmath>

namespace Kv
{

namespace
{
// The write-back of one accumulated value: 0x8000 + gain * (density - 0x8000), saturated.
TDensity tScaled(uint32_t a, uint64_t nFactor, int32_t iOffset)
{
    // The accumulated value carries 16 fraction bits and the factor another 16, hence the shift by
    // 32; the product can exceed 64 bits. With gain 1.1 the factor is 72089 and the offset -3276,
    // so half density, 0x80000000, gives 36044 - 3276 = 32768 and stays where it was.
    const int64_t v = int64_t((unsigned __int128)(a)*nFactor >> 32) + iOffset;
    return static_cast<TDensity>(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v));
}
} // namespace

TShaperParameterList CSmoothen::aGetParameters()
{
    return {std::make_shared<CDensityParameter>(QStringLiteral("denInput"), false),
            std::make_shared<CFloatSliderParameter>(QStringLiteral("fRadius"), QStringLiteral("Radius"), 0.1f,
                                                    0.0f, 1.0f, 1, QString())};
}

TShaperParameterList CSmoothen::aGetReturns()
{
    return {std::make_shared<CDensityParameter>(QString(), false)};
}

QString CSmoothen::strDescription()
{
    return YTr(
        "Smoothens the surface of the input density field using convolution with a Gaussian kernel with the "
        "specified radius in mm.");
}

QString CSmoothen::strOutOfMemory() const
{
    return YTr("Smoothen: Out of memory");
}

double CSmoothen::dGain(float fRho)
{
    if (fRho < 1.0f)
        return 1.0;
    if (fRho <= 2.2f)
    {
        // The blend runs from 1.1 at radius 1 to about 1.575 at radius 2 and stays there up to
        // 2.2; radius 1.5 gives 1.3375.
        const double t = std::min(1.0, double(fRho) - 1.0);
        return 1.1 * (1.0 - t) + 1.5749999 * t;
    }
    float fAchieved = 0;
    // Uses the radius that the box widths really achieve, not the requested one. The 5 has to
    // match the pass count bInitialize gives to SetRadius.
    BoxBlurWidths(fRho, 5, nullptr, &fAchieved);
    return 0.75 * double(fAchieved);
}

bool CSmoothen::bInitialize(const YEnvironment& oArguments, CRecipe*)
{
    double dRadius = 0;
    if (!bReadFiniteNumber(oArguments, QStringLiteral("fRadius"),
                           YTr("Smoothen: missing or invalid value for parameter 'fRadius'."), dRadius, 0.0))
        return false;
    // From here on the radius is in voxels, which is also the unit dGain expects.
    const float fRho = float(dRadius) * m_poSource->oVoxelSize().m_fVoxelsPerUnit;
    m_fRadius = fRho;
    if (std::fabs(fRho) <= 1e-6f)
    {
        YReportWarning(YTr("Smoothen: value for parameter 'fRadius' is too small, so the original density is "
                           "returned unmodified."));
        // Clears any earlier setup. dGain returns 1 for such a radius, so the write-back does not
        // scale either.
        m_nPasses = 0;
        m_aKernel.clear();
    }
    else
        SetRadius(fRho, 5);
    // Rounds up to whole voxels, so 2.3 becomes 3; the cap keeps the conversion to int in range.
    const int nMargin = int(std::min(std::ceil(double(fRho)), 1.0e9));
    if (!m_poSource->EnsureGutter(TY3IntVector<int>(nMargin, nMargin, nMargin)))
    {
        YSetError(YTr("Smoothen: Out of memory."));
        return false;
    }
    return true;
}

bool CSmoothen::bPostProcessBrick(const CDensityField::CBrick*, const TAccumulator::CBrick* poAccumulated,
                                  CDensityField::CWriteAccessor& oResult, uint32_t nBrick)
{
    const double dB = dGain(m_fRadius);
    const uint64_t nFactor = uint64_t(dB * 65536.0);
    const int32_t iOffset = int32_t((dB - 1.0) * -32768.0);
    // The kernel takes a 32-bit factor; a larger gain takes the rule voxel by voxel.
    const bool bVector = nFactor <= 0xFFFFFFFFu;
    // A brick without grains holds a single value, so one scaled constant covers it.
    if (!poAccumulated->bHasGrains())
    {
        oResult.SetBrickConstant(nBrick, tScaled(poAccumulated->tConstant(), nFactor, iOffset));
        return true;
    }
    for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
    {
        const TAccumulator::CGrain& oIn = poAccumulated->oGrain(g);
        CDensityField::CWriteAccessor::COpenGrain oOut = oResult.oOpenGrain(nBrick, g);
        if (!oIn.bHasData())
        {
            // A uniform grain stays a constant and needs no voxel block.
            if (oOut.bSetConstant(tScaled(oIn.tConstant(), nFactor, iOffset)))
                continue;
            YSetError(strOutOfMemory());
            return false;
        }
        TDensity* ptOut = oOut.ptBlockToOverwrite();
        if (!ptOut)
        {
            YSetError(strOutOfMemory());
            return false;
        }
        if (bVector)
            YSimd::ScaleU32ToU16Row(ptOut, oIn.pData(), uint32_t(nFactor), iOffset);
        else
            for (uint32_t i = 0; i < CDensityField::nGrainVoxels; ++i)
                ptOut[i] = tScaled(oIn.pData()[i], nFactor, iOffset);
    }
    return true;
}

namespace
{
KV_REGISTER_SHAPER(CSmoothen, "Smoothen", SHAPER_TYPE_FILTER);
} // namespace

} // namespace Kv
