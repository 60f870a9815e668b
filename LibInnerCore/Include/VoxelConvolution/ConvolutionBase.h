#pragma once

// The separable Gaussian blur of density fields: a small integer kernel (sigma up to 2.2
// voxels) or a cascade of box filters, along X, then Y, then Z, into a 32-bit accumulation
// field (a density v enters as v * 65536, plus 65535 when v is odd), after which the subclass
// turns each accumulated brick back into densities. Lines are padded with zeros beyond the
// data window at both ends alike. Only grains within reach of non-zero data are filtered.

#include "DensityField/FieldAccessors.h"
#include "Math/Axis.h"
#include "SparseField/SparseFieldAccessors.h"

#include <atomic>
#include <memory>
#include <vector>

class IYActionProgress;

namespace Kv
{

class CConvolutionBase
{
public:
    using TAccumulator = TSparseField<unsigned int, unsigned long long>;

    CConvolutionBase();
    virtual ~CConvolutionBase();
    CConvolutionBase(const CConvolutionBase&) = delete;
    CConvolutionBase& operator=(const CConvolutionBase&) = delete;

    // Turns the accumulated brick into brick nBrick of the result, written through oResult (the
    // source brick is the one at the same place). Runs on the pool, one brick each, each with
    // its own accessor. False stops the convolution (the subclass reports why).
    virtual bool bPostProcessBrick(const CDensityField::CBrick* poSource,
                                   const TAccumulator::CBrick* poAccumulated,
                                   CDensityField::CWriteAccessor& oResult, uint32_t nBrick) = 0;
    // Share of the progress range that post-processing takes.
    virtual float fRelativePostProcessingComplexity() { return 0.25f; }

    // The filter for a Gaussian of sigma fSigma voxels: kernel sizes 3 to 11 up to sigma 2.2
    // (the identity below sigma 1), nPasses box filters above.
    void SetRadius(float fSigma, unsigned int nPasses);
    // Blurs the source into the accumulation field and post-processes every brick into the
    // result, which has the source's data window and voxel size; then simplifies the result.
    // With no filter to apply the result becomes a copy of the source. False when a
    // post-processing call failed, or when the accumulation field ran out of memory
    // (bAccumulationFailed; nothing reported: the caller names itself).
    bool bConvolve(std::shared_ptr<CDensityField> poSource, std::shared_ptr<CDensityField> poResult,
                   IYActionProgress* poProgress);
    // One job of an axis pass: the lines along the axis of one brick column (the box spans
    // 256 x 256 voxels across the axis and the data window along it).
    void ConvolveAxis(EYAxis eAxis, const TYIntegerBox<int>& oColumn);

    bool bAccumulationFailed() const { return m_bAccumulationFailed.load(); }
    // Whether SetRadius chose a filter that changes anything.
    bool bHasFilter() const;

    // A grain of a line bundle: the input (data or constant) and the accumulation grain
    // written back.
    struct SLineItem
    {
        const void* pData = nullptr;
        TAccumulator::CWriteAccessor::COpenGrain oAccumulated;
        uint32_t nConstant = 0;
        bool bEmpty = true;
    };

    std::shared_ptr<CDensityField> m_poSource;
    std::shared_ptr<CDensityField> m_poResult;
    uint32_t* m_pLineBuffers = nullptr;
    SLineItem* m_pLineItems = nullptr;
    uint32_t m_nLineLength = 0;
    uint32_t m_nPasses = 0;
    std::vector<int32_t> m_aBoxWidths;
    std::vector<int32_t> m_aKernel;
    std::unique_ptr<TAccumulator> m_poAccumulator;
    float m_fRadius = 0;

private:
    // The bundle of 16 lines at (c1, c2) across the axis: cross coordinates of line 0 and of the
    // bundle's row; nFirst/nSecond give which axes those are.
    void ConvolveBundle(EYAxis eAxis, const TY3IntVector<int>& vecLine0, SLineItem* paItems, uint32_t* pA,
                        uint32_t* pB, uint32_t nRow);
    void FreeLineBuffers();

    std::atomic<bool> m_bAccumulationFailed{false};
    size_t m_nWorkerSlots = 0;
};

} // namespace Kv
