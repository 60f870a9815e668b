// Preparation of UV maps: the source rendered into a 16-bit slice at one pixel per voxel,
// blurred, its levels stretched, faded out at the image edges and around the target
// object's silhouette, with the matrix that takes a world point to a pixel of it.

#include "UVMap/UVMap.h"

#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <QDir>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <vector>

namespace Kv
{

namespace
{

// Limits of a prepared slice: what a 16-bit slice and the RGBA image it is rendered from
// can hold.
constexpr int64_t nMaxSide = 1 << 16;
constexpr int64_t nMaxPixels = int64_t(1) << 29;

bool bSaneSize(int64_t w, int64_t h)
{
    return w > 0 && h > 0 && w <= nMaxSide && h <= nMaxSide && w * h <= nMaxPixels;
}

// floor(d + 0.5) as an integer; out-of-range and NaN values give -1 (no size).
int64_t iFloorHalf(double d)
{
    const double r = std::floor(d + 0.5);
    return std::isfinite(r) && std::fabs(r) < 1e15 ? int64_t(r) : -1;
}

// Rounded to the nearest integer, halves away from zero.
int64_t iRoundAway(double d)
{
    const double r = std::round(d);
    return std::isfinite(r) && std::fabs(r) < 1e15 ? int64_t(r) : 0;
}

// 0 for t <= 0, 1 for t >= 1, smooth in between.
double dSmoothStep(double t)
{
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    return t * t * (3 - 2 * t);
}

// 16-bit fixed-point product that maps 65535 x m to m and 0 x m to 0.
inline TDensity usProduct(uint32_t a, uint32_t m)
{
    return static_cast<TDensity>(((a + 1) * m) >> 16);
}

// The remainder of v - low by the period, with the sign of v - low, brought into [low, high).
int iWrapInto(int v, int iLow, int iHigh)
{
    const int r = (v - iLow) % (iHigh - iLow);
    return r >= 0 ? iLow + r : iHigh + r;
}

// Dump numbers of the feathering's debug images, one per feathered preparation.
std::atomic<int> s_nFeatherDumps{0};

} // namespace

std::shared_ptr<CDensityField::CZSlice> CUVMap::poRenderSource(const CVoxelSize& oVoxelSize, int w,
                                                               int h) const
{
    try
    {
        if (m_pxSourceSlice)
        {
            // A slice of the right size keeps its own rectangle; others are resampled onto
            // one centred on pixel 0.
            if (iRectWidth(m_pxSourceSlice->m_rc) == w && m_pxSourceSlice->m_iHeight == h)
                return m_pxSourceSlice->poResampledCopy(oVoxelSize);
            const TY2IntVector<int> vecOrigin(w / -2, h / -2);
            return m_pxSourceSlice->poResampledCopy(oVoxelSize, &vecOrigin, w, h);
        }
        QImage oImage = m_oImage;
        if (oImage.isNull())
        {
            QSvgRenderer* poRenderer = poSvg();
            if (!poRenderer)
                return nullptr;
            oImage = QImage(w, h, QImage::Format_RGBA8888);
            if (oImage.isNull())
                return nullptr;
            oImage.fill(Qt::white);
            QPainter oPainter(&oImage);
            poRenderer->render(&oPainter, QRectF(0, 0, w, h));
        }
        if (m_bMirroredHorizontally || m_bMirroredVertically)
            oImage = oImage.mirrored(m_bMirroredHorizontally, m_bMirroredVertically);
        const TY2IntVector<int> vecSize(w, h);
        return CDensityField::CZSlice::poFromQImage(oImage, oVoxelSize, m_eSourceChannel, m_bInvert, nullptr,
                                                    &vecSize, false, m_usBackground);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void CUVMap::Prepare(const CVoxelSize& oVoxelSize, const std::shared_ptr<CDensityField>& poObject)
{
    const double vpu = oVoxelSize.m_fVoxelsPerUnit;
    const float s = oVoxelSize.m_fVoxelSize;

    // Fitted size in voxels.
    const int64_t iLw = iRoundAway(double(m_vecFittedSize.x) * vpu);
    const int64_t iLh = iRoundAway(double(m_vecFittedSize.y) * vpu);

    int w0 = 0, h0 = 0;
    if (!bNativeSize(w0, h0))
        return;

    // Pixel size: each requested dimension relative to the fitted size (the native size
    // when there is none) or absolute; a dimension not asked for keeps the source's aspect.
    auto iDimension = [&](float fRequest, bool bPercent, int64_t iFitted, int iNative) -> int64_t
    {
        if (bPercent)
            return iFitted != 0 ? iFloorHalf(double(iFitted) * fRequest) : iNative;
        return iFloorHalf(double(fRequest) * vpu);
    };
    const bool bWidthSet = std::fabs(m_vecSize.x) > 1e-6f;
    const bool bHeightSet = std::fabs(m_vecSize.y) > 1e-6f;
    int64_t w = -1, h = -1;
    if (bWidthSet && bHeightSet)
    {
        w = iDimension(m_vecSize.x, m_bWidthPercent, iLw, w0);
        h = iDimension(m_vecSize.y, m_bHeightPercent, iLh, h0);
    }
    else if (!bHeightSet)
    {
        w = iDimension(m_vecSize.x, m_bWidthPercent, iLw, w0);
        // A source without extent has no aspect ratio: no slice.
        if (w0 > 0 && h0 > 0)
            h = iFloorHalf(double(w) * h0 / w0);
    }
    else
    {
        h = iDimension(m_vecSize.y, m_bHeightPercent, iLh, h0);
        if (w0 > 0 && h0 > 0)
            w = iFloorHalf(double(h) * w0 / h0);
    }
    const bool bSized = bSaneSize(w, h);

    const SFrame oFrame = oBuildFrame();
    const float W = float(w) * s, H = float(h) * s;
    const TY3Vector<float> vecBase = m_bAbsoluteOrigin ? m_vecOrigin : m_vecAbsoluteOrigin;
    m_vecEffectiveOrigin = vecBase + oFrame.vecR * (m_vecOffset.x * W) + oFrame.vecU * (m_vecOffset.y * H);
    if (m_vecFittedSize.x > 0 && m_vecFittedSize.y > 0)
        m_vecPixelsPerUnit = {float(iLw) / m_vecFittedSize.x, float(iLh) / m_vecFittedSize.y};
    else
        m_vecPixelsPerUnit = {float(vpu), float(vpu)};

    // scale(sU, sV, 0) x frame rows x translation(-origin).
    TY44Matrix<float> mat;
    mat.m[0] = m_vecPixelsPerUnit.x;
    mat.m[5] = m_vecPixelsPerUnit.y;
    mat.m[10] = 0;
    mat.iKind = TY44Matrix<float>::nKindGeneral;
    mat.Orient(oFrame.vecR, oFrame.vecU, oFrame.vecD);
    mat.Translate(-m_vecEffectiveOrigin);
    m_matWorldToPixel = mat;

    std::shared_ptr<CDensityField::CZSlice> poSlice =
        bSized ? poRenderSource(oVoxelSize, int(w), int(h)) : nullptr;
    m_pxSlice = poSlice;
    if (!poSlice)
    {
        YSetError(YTr("UVMap: Internal error"));
        return;
    }
    m_rcEffectiveROI = poSlice->m_rc;

    try
    {
        const float fBlur = std::fabs(m_fBlurRadius * float(vpu));
        if (fBlur >= 0.1f)
        {
            // A blur needing a margin wider than any slice can be gives no slice.
            const double dMargin = std::ceil(double(fBlur)) + 1;
            const TYIntegerRect<int>& rc = m_rcEffectiveROI;
            if (!(dMargin <= double(nMaxSide)) ||
                !bSaneSize(iRectWidth(rc) + 2 * int64_t(dMargin), iRectHeight(rc) + 2 * int64_t(dMargin)))
                throw std::bad_alloc();
            m_iBlurMargin = int(dMargin);
            const int m = m_iBlurMargin;
            poSlice->ExpandTo({{rc.vecMin.x - m, rc.vecMin.y - m}, {rc.vecMax.x + m, rc.vecMax.y + m}},
                              m_bRepeatU ? 1 : 0, m_bRepeatV ? 1 : 0);
            poSlice->GaussianBlur(fBlur);
        }
        if (m_usLevelLow != 0 || m_usLevelHigh != 65535)
            poSlice->NormalizeLevels(m_usLevelLow, m_usLevelHigh);
    }
    catch (const std::bad_alloc&)
    {
        m_pxSlice.reset();
        YSetError(YTr("UVMap: Internal error"));
        return;
    }

    if (poObject)
        Feather(oVoxelSize, *poObject);
}

void CUVMap::Feather(const CVoxelSize& oVoxelSize, const CDensityField& oObject)
{
    // Everything that allocates comes before the prepared slice is touched: a failure keeps
    // the slice of the earlier steps.
    try
    {
        FeatherSlice(oVoxelSize, oObject);
    }
    catch (const std::bad_alloc&)
    {
        YSetError(YTr("UVMap: silhouette creation failed"));
    }
}

void CUVMap::FeatherSlice(const CVoxelSize& oVoxelSize, const CDensityField& oObject)
{
    const float vpu = oVoxelSize.m_fVoxelsPerUnit;
    const float eL = std::fabs(m_fEdgeFeatherLeft * vpu), eR = std::fabs(m_fEdgeFeatherRight * vpu);
    const float eT = std::fabs(m_fEdgeFeatherTop * vpu), eB = std::fabs(m_fEdgeFeatherBottom * vpu);
    const float eO = std::fabs(m_fObjectFeather * vpu);
    if (std::max({eL, eR, eT, eB, eO}) < 1)
        return;

    // Debug images of each stage, for developers tuning the feathering.
    const QString strDumpDir = QString::fromLocal8Bit(qgetenv("EMBOSS_FEATHER_DUMP_DIR"));
    const bool bDump = !strDumpDir.isEmpty() && QDir(strDumpDir).exists();
    const int nDump = bDump ? s_nFeatherDumps.fetch_add(1) : 0;
    auto Dump = [&](const CDensityField::CZSlice& oSlice, const char* pszStage)
    {
        if (!bDump)
            return;
        const QString strPath = QStringLiteral("%1/feather_%2_%3.png")
                                    .arg(strDumpDir)
                                    .arg(nDump, 3, 10, QLatin1Char('0'))
                                    .arg(QLatin1String(pszStage));
        oSlice.bWriteToImageFile(strPath, QStringLiteral("PNG"), nullptr, nullptr, nullptr,
                                 CDensityField::CZSlice::PF_8BIT);
    };
    Dump(*m_pxSlice, "01_image");

    // The object's silhouette over its projected pixel box, seen along the map's direction.
    const TYIntegerRect<int> rcBox =
        rcPixelBoxOfFrameBox(oObject.oTransformedBoundingBox(oEffectiveFrame().matWorldToFrame()));
    std::shared_ptr<CDensityField::CZSlice> poAlpha;
    if (bSaneSize(iRectWidth(rcBox), iRectHeight(rcBox)))
    {
        try
        {
            TY3Vector<float> vecOrigin = m_vecEffectiveOrigin;
            poAlpha =
                oObject.oCreateSilhouetteInBox(vecOrigin, m_vecEffectiveDirection, m_vecEffectiveUp, rcBox);
        }
        catch (const std::bad_alloc&)
        {
            poAlpha.reset();
        }
    }
    if (!poAlpha)
    {
        YSetError(YTr("UVMap: silhouette creation failed"));
        return;
    }
    CDensityField::CZSlice& oAlpha = *poAlpha;
    oAlpha.ExpandTo(m_rcEffectiveROI, 0, 0);
    Dump(oAlpha, "02_object_silhouette");

    if (eO >= 1)
    {
        // Beyond the widest slice a larger feather changes nothing but the arithmetic's range.
        oAlpha.OffsetByDistance(-std::min(std::fabs(double(m_fObjectFeather)) / 2, double(nMaxSide) / vpu));
        oAlpha.GaussianBlur(std::min(eO / 2, float(nMaxSide)));
    }
    Dump(oAlpha, "03_object_alpha");

    // Edge ramps: zero outside the image rectangle, a smooth fade over each side's width.
    // The top width fades the rectangle's lowest row, which holds the image's bottom row.
    // Along a repeating direction the image is tiled over the whole silhouette and has no
    // edges there: neither the rectangle nor the ramps of that direction apply (else the
    // tiles would be cut away again).
    const TYIntegerRect<int>& rcRoi = m_rcEffectiveROI;
    const TYIntegerRect<int> rcAlpha = oAlpha.m_rc;
    const int iAlphaWidth = iRectWidth(rcAlpha);
    const bool bLeft = eL >= 1 && !m_bRepeatU, bRight = eR >= 1 && !m_bRepeatU;
    const bool bTop = eT >= 1 && !m_bRepeatV, bBottom = eB >= 1 && !m_bRepeatV;
    std::vector<double> adLeft(size_t(iAlphaWidth), 1.0), adRight(size_t(iAlphaWidth), 1.0);
    std::vector<char> abColumnInside(size_t(iAlphaWidth), 1);
    for (int i = 0; i < iAlphaWidth; ++i)
    {
        const int x = rcAlpha.vecMin.x + i;
        if (bLeft)
            adLeft[size_t(i)] = dSmoothStep(double(x - rcRoi.vecMin.x) / eL);
        if (bRight)
            adRight[size_t(i)] = dSmoothStep(double(rcRoi.vecMax.x - x - 1) / eR);
        abColumnInside[size_t(i)] = m_bRepeatU || (x >= rcRoi.vecMin.x && x < rcRoi.vecMax.x);
    }
    for (int y = rcAlpha.vecMin.y; y < rcAlpha.vecMax.y; ++y)
    {
        TDensity* pRow = oAlpha.ptRow(y);
        const bool bRowInside = m_bRepeatV || (y >= rcRoi.vecMin.y && y < rcRoi.vecMax.y);
        const double dTop = bTop ? dSmoothStep(double(y - rcRoi.vecMin.y) / eT) : 1.0;
        const double dBottom = bBottom ? dSmoothStep(double(rcRoi.vecMax.y - y - 1) / eB) : 1.0;
        for (int i = 0; i < iAlphaWidth; ++i)
        {
            if (!bRowInside || !abColumnInside[size_t(i)])
            {
                pRow[i] = 0;
                continue;
            }
            double f = 1.0;
            if (bLeft)
                f *= adLeft[size_t(i)];
            if (bRight)
                f *= adRight[size_t(i)];
            if (bTop)
                f *= dTop;
            if (bBottom)
                f *= dBottom;
            const auto k = static_cast<TDensity>(f * 65535.0);
            pRow[i] = usProduct(k, pRow[i]);
        }
    }
    oAlpha.InvalidateStatistics();
    Dump(oAlpha, "04_combined_alpha");

    CDensityField::CZSlice& oMap = *m_pxSlice;
    auto tAlphaAt = [&](int x, int y) -> uint32_t
    {
        if (x < rcAlpha.vecMin.x || x >= rcAlpha.vecMax.x || y < rcAlpha.vecMin.y || y >= rcAlpha.vecMax.y)
            return 0;
        return oAlpha.ptRow(y)[x - rcAlpha.vecMin.x];
    };
    if (!m_bRepeatU && !m_bRepeatV)
    {
        for (int y = oMap.m_rc.vecMin.y; y < oMap.m_rc.vecMax.y; ++y)
        {
            TDensity* pRow = oMap.ptRow(y);
            for (int x = oMap.m_rc.vecMin.x; x < oMap.m_rc.vecMax.x; ++x)
                pRow[x - oMap.m_rc.vecMin.x] = usProduct(tAlphaAt(x, y), pRow[x - oMap.m_rc.vecMin.x]);
        }
        oMap.InvalidateStatistics();
    }
    else
    {
        // The image tiled over the silhouette: the silhouette becomes the prepared slice.
        for (int y = rcAlpha.vecMin.y; y < rcAlpha.vecMax.y; ++y)
        {
            TDensity* pRow = oAlpha.ptRow(y);
            const int sy = m_bRepeatV ? iWrapInto(y, rcRoi.vecMin.y, rcRoi.vecMax.y) : y;
            for (int i = 0; i < iAlphaWidth; ++i)
            {
                const int x = rcAlpha.vecMin.x + i;
                const int sx = m_bRepeatU ? iWrapInto(x, rcRoi.vecMin.x, rcRoi.vecMax.x) : x;
                pRow[i] = usProduct(pRow[i], oMap.tGetValue({sx, sy}));
            }
        }
        oAlpha.InvalidateStatistics();
        if (m_bRepeatU)
        {
            m_rcEffectiveROI.vecMin.x = rcAlpha.vecMin.x;
            m_rcEffectiveROI.vecMax.x = rcAlpha.vecMax.x;
        }
        if (m_bRepeatV)
        {
            m_rcEffectiveROI.vecMin.y = rcAlpha.vecMin.y;
            m_rcEffectiveROI.vecMax.y = rcAlpha.vecMax.y;
        }
        m_pxSlice = poAlpha;
    }
    Dump(*m_pxSlice, "05_final_texture");
}

} // namespace Kv
