#pragma once

// Z slices: two-dimensional grids of values over a half-open rectangle of voxel indices in
// the XY plane, carrying the voxel size of the field they belong to. Row y of a slice lies
// at row offset y - rect.y0 of the value array; rows are padded to whole vector widths and
// the padding belongs to the allocation, so row filters may run over the whole stride.

#include "DensityField/DensityField.h"
#include "Math/IntVector2.h"
#include "Math/IntegerRect.h"
#include "Math/Vector2.h"

#include <cstdint>
#include <memory>
#include <mutex>

class QByteArray;
class QImage;
class QString;

namespace Kv
{

// Width and height of a rectangle; an invalid (inverted) rectangle has extent 0.
inline int32_t iRectWidth(const TYIntegerRect<int>& rc)
{
    const int64_t n = int64_t(rc.vecMax.x) - rc.vecMin.x;
    return n > 0 ? int32_t(n) : 0;
}
inline int32_t iRectHeight(const TYIntegerRect<int>& rc)
{
    const int64_t n = int64_t(rc.vecMax.y) - rc.vecMin.y;
    return n > 0 ? int32_t(n) : 0;
}

// A plain value grid: scratch and exchange buffer (depth maps, labels, colour layers,
// chamfer distances). Values are not initialised by the constructor.
template <typename T> class TZSlice
{
public:
    TZSlice(const TYIntegerRect<int>& rc, const CVoxelSize& oVoxelSize);
    TZSlice(const TZSlice& oSource);
    virtual ~TZSlice();
    TZSlice& operator=(const TZSlice&) = delete;

    T* ptRow(int y) const { return m_ptValues + int64_t(y - m_rc.vecMin.y) * m_nStride; }

    void* m_pStorage = nullptr;
    T* m_ptValues = nullptr;
    T m_tBackground{};
    TYIntegerRect<int> m_rc;
    CVoxelSize m_oVoxelSize;
    uint32_t m_nStride = 0; // the width rounded up to 16 values
    int32_t m_iHeight = 0;
};

// The 16-bit density slice: what a field is cut into and built from. Values are 64-byte
// aligned, rows padded to 32 values (64 bytes). Cached figures (statistics, the largest
// squared distance, the non-zero rectangle, the collision cache) become stale whenever the
// values change (InvalidateStatistics); a thread that changes a slice must own it alone.
class CDensityField::CZSlice
{
public:
    // Filled and read by collision tests elsewhere: one entry per whole 256 x 256 tile.
    struct SCollisionBrick
    {
        int32_t iState = 0;
        uint8_t* pBlock = nullptr; // 1024 bytes, or none
    };

    CZSlice(const TYIntegerRect<int>& rc, const CVoxelSize& oVoxelSize);
    CZSlice(const CZSlice& oSource);
    ~CZSlice();
    CZSlice& operator=(const CZSlice&) = delete;

    // Exchanges values, geometry and every cached figure (not the locks).
    void Swap(CZSlice& oOther);

    int32_t iWidth() const { return iRectWidth(m_rc); }
    TDensity* ptRow(int y) const { return m_ptValues + int64_t(y - m_rc.vecMin.y) * m_nStride; }
    // Every value, the padding included, becomes v; so does the background.
    void Fill(TDensity tValue);

    TDensity tGetValue(const TY2IntVector<int>& vecPos) const;
    // Bilinear lookup in 16-bit fractions; the background outside the rectangle. Wrapping
    // brings columns or rows into the wrap rectangle (default: the slice rectangle).
    TDensity fBilinearValue(float x, float y, bool bWrapX, bool bWrapY,
                                  const TYIntegerRect<int>* prcWrap = nullptr) const;

    void GaussianBlur(float fSigma);
    // The integer Gaussian of nSize (odd) cells centred on cell nSize / 2: each cell's share
    // of the normal density of sigma fSigma, scaled to 65536 and rounded, the rounding
    // difference added to the middle weight.
    static void BuildGaussKernel(float fSigma, int nSize, int32_t* piWeights);
    // The smallest and largest value inside the rectangle; (65535, 0) when it is empty.
    void StretchLevels(TDensity& tMin, TDensity& tMax) const;
    // low -> 0, high -> 65535, linear and saturating; both 0: the slice's own range.
    void NormalizeLevels(TDensity tLow, TDensity tHigh);
    // Moves the surface outward (positive units) or inward; the slice may grow.
    void OffsetByDistance(double dDistance);
    // Edge modes: 0 background, 1 repeat, 2 extend the edge values.
    void ExpandTo(const TYIntegerRect<int>& rc, int iEdgeModeX, int iEdgeModeY);
    std::shared_ptr<CZSlice> poExpandedCopy(const TYIntegerRect<int>& rc, int iEdgeModeX,
                                            int iEdgeModeY) const;
    // This slice combined (boolean code 0-4) with the other turned by quarter turns about
    // the origin and moved by the offset; empty for an intersection without overlap.
    std::shared_ptr<CZSlice> poCombinedWith(const CZSlice* poOther, int iRule, int nQuarterTurns,
                                            TY2IntVector<int> vecOffset) const;
    // Resampled to (width, height) pixels when both are given and differ from the slice's
    // size, else a copy; moved to the origin when given; carries the new voxel size.
    std::shared_ptr<CZSlice> poResampledCopy(const CVoxelSize& oNewVoxelSize,
                                             const TY2IntVector<int>* pvecOrigin = nullptr,
                                             int32_t iNewWidth = 0, int32_t iNewHeight = 0) const;
    // Rotated counter-clockwise by degrees about the centre (default: the integer midpoint).
    std::shared_ptr<CZSlice> poRotatedCopy(float fAngle, const TY2Vector<float>* pvecCentre = nullptr) const;

    // Options word of the image export: bit 0 inverts; bits 1-3 tone (0 plain, 1 threshold at
    // half density, 2 doubled: min(65535, 2v + 1)); bits 4-5 colour type (0 grey, else palette
    // at 8 bits or RGBA at 32); bits 6-11 bits per pixel minus one (0, 7 or 31).
    enum EPixelFormat : int
    {
        PF_1BIT = 0,
        PF_1BIT_INV = 1,
        PF_8BIT = 448,
        PF_8BIT_INV = 449,
        PF_8BIT_BW = 450,
        PF_8BIT_BW_INV = 451,
        PF_8BIT_50TO100 = 452,
        PF_8BIT_50TO100_INV = 453,
        PF_8BIT_RGB = 480,
        PF_8BIT_RGB_INV = 481,
        PF_8BIT_RGB_BW = 482,
        PF_8BIT_RGB_BW_INV = 483,
        PF_8BIT_RGB_50TO100 = 484,
        PF_8BIT_RGB_50TO100_INV = 485,
        PF_32BIT_RGBA = 2032,
        PF_32BIT_RGBA_INV = 2033,
        PF_32BIT_RGBA_BW = 2034,
        PF_32BIT_RGBA_BW_INV = 2035,
        PF_32BIT_RGBA_50TO100 = 2036,
        PF_32BIT_RGBA_50TO100_INV = 2037,
        // No such format: what a name lookup gives for an unknown name.
        PF_NONE = 4095,
    };

    // Renders the slice (the highest row at the top, 16-bit values by their high byte) within
    // the clip, centred on a canvas (w, h) and scaled to a target size in pixels; each
    // optional. The image is left alone when the clip misses the slice. *pbEmpty, when
    // given, tells whether no pixel reached half intensity.
    void oAsImage(QImage& oImage, const TYIntegerRect<int>* prcClip, const TY2IntVector<int>* pvecCanvas,
                  const TY2IntVector<int>* pvecTarget, EPixelFormat eFormat, bool* pbEmpty = nullptr) const;
    // Renders as oAsImage and encodes in the named image format ("PNG", "BMP").
    bool bSaveToImageData(QByteArray& abOut, const QString& strFormat, const TYIntegerRect<int>* prcClip,
                          const TY2IntVector<int>* pvecCanvas, const TY2IntVector<int>* pvecTarget,
                          EPixelFormat eFormat, bool* pbEmpty = nullptr) const;
    // The same into a file, written beside it and renamed over it.
    bool bWriteToImageFile(const QString& strPath, const QString& strFormat,
                           const TYIntegerRect<int>* prcClip, const TY2IntVector<int>* pvecCanvas,
                           const TY2IntVector<int>* pvecTarget, EPixelFormat eFormat,
                           bool* pbEmpty = nullptr) const;

    // Channel codes of the import: 0 auto, 1 red, 2 green, 3 blue, 4 alpha, 5 luma.
    static constexpr uint32_t nPlainImageFile = 0xFFFFFFFFu;
    // A slice from an image file, or (any other index) from slice image nSliceIndex of an SVX
    // archive. Levels become 257 x level (inverted: 257 x (255 - level)). Without an origin
    // the image is centred on it; a size rescales the image first. Empty on failure.
    static std::shared_ptr<CZSlice> poFromImageFile(const QString& strPath, const CVoxelSize& oVoxelSize,
                                                    uint32_t nSliceIndex, int iChannel, bool bInvert,
                                                    const TY2IntVector<int>* pvecOrigin,
                                                    const TY2IntVector<int>* pvecSize, bool bBrickAligned,
                                                    TDensity tBackground);
    static std::shared_ptr<CZSlice> poFromQImage(const QImage& oImage, const CVoxelSize& oVoxelSize,
                                                 int iChannel, bool bInvert,
                                                 const TY2IntVector<int>* pvecOrigin,
                                                 const TY2IntVector<int>* pvecSize, bool bBrickAligned,
                                                 TDensity tBackground);

    void UpdateStatistics() const;
    int64_t liMaxSqrDistanceToCenter() const;
    void InvalidateStatistics();

    void* m_pStorage = nullptr;
    TDensity* m_ptValues = nullptr;
    TDensity m_tBackground = 0;
    TYIntegerRect<int> m_rc;
    CVoxelSize m_oVoxelSize;
    uint32_t m_nStride = 0;
    int32_t m_iHeight = 0;
    // Pixels counted from the slice's first column and row, maximum exclusive.
    TYIntegerRect<int> m_rcNonZero;
    bool m_bNonZeroRectValid = false;

    // Cached figures, guarded by m_oLock.
    mutable std::recursive_mutex m_oLock;
    mutable uint32_t m_nAboveHalf = 0;
    mutable uint32_t m_nLargestIsland = 0;
    mutable uint32_t m_nSmallestIsland = 0xFFFFFFFFu;
    mutable TYIntegerRect<int> m_rcContent; // voxel indices
    mutable double m_adMeanPosition[2] = {0, 0};
    mutable TY2Vector<float> m_vecMinDistancesToCenter;
    mutable int64_t m_liMaxSqrDistance = -1;
    mutable bool m_bStatisticsValid = false;
    SCollisionBrick* m_paCollisionCache = nullptr;
    uint32_t m_nCollisionBricks = 0;

private:
    void FreeCollisionCache();
    // Grows the rectangle to the content plus a border, brick aligned.
    void GrowToContent(int iBorder);
};

// Integer resampling of density slices (the slice importers' and resized copies' tool).
template <typename F> class TVoxelIntResampler;

} // namespace Kv
