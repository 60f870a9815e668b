/*
 * Holds a UV map's source and settings, fits it to a size and place in the world, and samples it.
 * The source is a slice, an image or SVG bytes, looked for in that order. A fit stores the fitted
 * size and the anchor point; Prepare then uses these with the frame built here to fill in the
 * slice, the image rectangle and the world-to-pixel matrix. The lookups depend on those three, and
 * return the background while there is no slice.
 */
#include "UVMap/UVMap.h"

#include "Hashing/SHA1.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace Kv
{

namespace
{

template <typename T> void AddLittleEndian(YSHA1& oHash, T t)
{
    // A fixed byte order gives the same hash on little-endian and big-endian machines.
    char ab[sizeof(T)];
    qToLittleEndian(t, ab);
    oHash.AddData(ab, int(sizeof ab));
}

// Brings a coordinate into [low, high) by whole periods.
float fWrap(float f, int iLow, int iHigh)
{
    // fmod keeps the sign of its first argument, hence the two cases below. For the range [-8, 8),
    // 10 leaves 2 and gives -6, while -10 leaves -2 and gives 6.
    const float r = std::fmod(f - float(iLow), float(iHigh - iLow));
    return r >= 0 ? float(iLow) + r : float(iHigh) + r;
}

bool bNearlyZero(const TY3Vector<float>& vec)
{
    return std::fabs(vec.x) <= 1e-6f && std::fabs(vec.y) <= 1e-6f && std::fabs(vec.z) <= 1e-6f;
}

// v' = v cos a + (k x v) sin a + k (k . v)(1 - cos a), k the unit axis.
TY3Vector<float> vecRotateAboutAxis(const TY3Vector<float>& v, const TY3Vector<float>& k, float fRadians)
{
    const float c = std::cos(fRadians), s = std::sin(fRadians);
    return v * c + k.vecCross(v) * s + k * (k.rDot(v) * (1 - c));
}

// Right-handed axes from a direction and an up vector that is neither zero nor colinear.
CUVMap::SFrame oAxes(const TY3Vector<float>& vecDirection, const TY3Vector<float>& vecUp)
{
    CUVMap::SFrame o;
    o.vecD = vecDirection.vecNormalized();
    // For direction +Z and up +Y this gives R = +X. The last cross product needs no normalizing,
    // because D and R are already unit length and perpendicular.
    o.vecR = vecUp.vecCross(o.vecD).vecNormalized();
    o.vecU = o.vecD.vecCross(o.vecR);
    return o;
}

// The up vector's defaults: +Z when it is zero or colinear with the direction, and +Y (-Y
// for a downward direction) when +Z is colinear too.
TY3Vector<float> vecDefaultUp(const TY3Vector<float>& vecUp, const TY3Vector<float>& vecDirection)
{
    // The absolute value makes opposite vectors count as colinear too. The threshold is an angle
    // of about 0.08 degrees, below which the cross product in oAxes would be too short to give a
    // reliable axis.
    auto bColinear = [&](const TY3Vector<float>& v)
    { return std::fabs(v.vecNormalized().rDot(vecDirection.vecNormalized())) > 0.999999f; };
    // The zero test comes first so that a zero vector is never normalized by bColinear.
    if (!bNearlyZero(vecUp) && !bColinear(vecUp))
        return vecUp;
    const TY3Vector<float> vecZ(0, 0, 1);
    if (!bColinear(vecZ))
        return vecZ;
    return vecDirection.z > 0 ? TY3Vector<float>(0, 1, 0) : TY3Vector<float>(0, -1, 0);
}

} // namespace

TY44Matrix<float> CUVMap::SFrame::matWorldToFrame() const
{
    TY44Matrix<float> mat;
    // Rotation only. A caller that needs positions relative to the map's origin subtracts the
    // transformed origin itself, as rcPixelBoxOfFrameBox does.
    mat.Orient(vecR, vecU, vecD);
    return mat;
}

CUVMap::CUVMap() = default;

// Members are listed by hand, so a new field reaches copies only when it is added here. The slice
// pointers are shared with the original, not cloned, while the SVG bytes are copied into a buffer
// of their own. The SVG renderer is left out, and poSvg() creates one for the copy when it is
// needed.
CUVMap::CUVMap(const CUVMap& o)
    : IOperand::IItem(), m_oImage(o.m_oImage), m_pxSourceSlice(o.m_pxSourceSlice),
      m_baSvgData(o.m_baSvgData.constData(), o.m_baSvgData.size()), m_pxSlice(o.m_pxSlice),
      m_vecSize(o.m_vecSize), m_vecFittedSize(o.m_vecFittedSize), m_vecAbsoluteOrigin(o.m_vecAbsoluteOrigin),
      m_vecEffectiveOrigin(o.m_vecEffectiveOrigin), m_vecOffset(o.m_vecOffset), m_vecOrigin(o.m_vecOrigin),
      m_vecDirection(o.m_vecDirection), m_vecEffectiveDirection(o.m_vecEffectiveDirection),
      m_vecUp(o.m_vecUp), m_vecEffectiveUp(o.m_vecEffectiveUp), m_matWorldToPixel(o.m_matWorldToPixel),
      m_eSourceChannel(o.m_eSourceChannel), m_fBlurRadius(o.m_fBlurRadius),
      m_fEdgeFeatherLeft(o.m_fEdgeFeatherLeft), m_fEdgeFeatherRight(o.m_fEdgeFeatherRight),
      m_fEdgeFeatherTop(o.m_fEdgeFeatherTop), m_fEdgeFeatherBottom(o.m_fEdgeFeatherBottom),
      m_fObjectFeather(o.m_fObjectFeather), m_fRotation(o.m_fRotation), m_usBackground(o.m_usBackground),
      m_usLevelLow(o.m_usLevelLow), m_usLevelHigh(o.m_usLevelHigh), m_rcEffectiveROI(o.m_rcEffectiveROI),
      m_iBlurMargin(o.m_iBlurMargin), m_bWidthPercent(o.m_bWidthPercent),
      m_bHeightPercent(o.m_bHeightPercent), m_bAbsoluteOrigin(o.m_bAbsoluteOrigin), m_bRepeatU(o.m_bRepeatU),
      m_bRepeatV(o.m_bRepeatV), m_bInvert(o.m_bInvert), m_bMirroredHorizontally(o.m_bMirroredHorizontally),
      m_bMirroredVertically(o.m_bMirroredVertically), m_bFitted(o.m_bFitted),
      m_strContentHash(o.m_strContentHash)
{
}

CUVMap::~CUVMap() = default;

TDensity CUVMap::usFromFraction(float fValue)
{
    // NaN compares false both ways and would pass clamp unchanged.
    const float f = std::isnan(fValue) ? 0.0f : std::clamp(fValue, 0.0f, 1.0f);
    // 0.5 gives 32767.5, which the default rounding mode takes to the even 32768.
    return static_cast<TDensity>(std::rint(f * 65535.0f));
}

std::shared_ptr<CUVMap> CUVMap::poFromSlice(std::shared_ptr<CDensityField::CZSlice> poSlice)
{
    auto poMap = std::make_shared<CUVMap>();
    // The slice is shared with the caller, not copied.
    poMap->m_pxSourceSlice = std::move(poSlice);
    return poMap;
}

// Creates the renderer on first use and keeps it, which is why a const method can change
// m_poSvgRenderer. The map owns the returned object. Data that failed to parse is loaded again on
// the next call.
QSvgRenderer* CUVMap::poSvg() const
{
    if (m_baSvgData.isEmpty())
        return nullptr;
    if (!m_poSvgRenderer)
        m_poSvgRenderer = std::make_unique<QSvgRenderer>();
    if (!m_poSvgRenderer->isValid())
        m_poSvgRenderer->load(m_baSvgData);
    return m_poSvgRenderer->isValid() ? m_poSvgRenderer.get() : nullptr;
}

// Gives the source's size in pixels. w and h are left untouched when it returns false, so callers
// must test the result or initialize them.
bool CUVMap::bNativeSize(int& w, int& h) const
{
    if (m_pxSourceSlice)
    {
        w = iRectWidth(m_pxSourceSlice->m_rc);
        h = iRectHeight(m_pxSourceSlice->m_rc);
        return true;
    }
    if (!m_oImage.isNull())
    {
        w = m_oImage.width();
        h = m_oImage.height();
        return true;
    }
    QSvgRenderer* poRenderer = poSvg();
    if (!poRenderer)
        return false;
    w = poRenderer->defaultSize().width();
    h = poRenderer->defaultSize().height();
    return true;
}

// ---- Properties ----

void CUVMap::SetEdgeFeather(float fWidth)
{
    m_fEdgeFeatherLeft = m_fEdgeFeatherRight = m_fEdgeFeatherTop = m_fEdgeFeatherBottom = fWidth;
}

void CUVMap::SetEdgeFeatherPerSide(float fLeft, float fRight, float fTop, float fBottom)
{
    m_fEdgeFeatherLeft = fLeft;
    m_fEdgeFeatherRight = fRight;
    m_fEdgeFeatherTop = fTop;
    m_fEdgeFeatherBottom = fBottom;
}

void CUVMap::SetEdgeFeatherSides(int iSides)
{
    // The common width must be read before the sides are overwritten. With widths of 2 and iSides
    // = 5 (left 1 + top 4), left and top keep 2 while right and bottom become 0. Passing 0 clears
    // all the widths, so a later call has none to restore.
    const float w = fEdgeFeather();
    m_fEdgeFeatherLeft = (iSides & 1) ? w : 0;
    m_fEdgeFeatherRight = (iSides & 2) ? w : 0;
    m_fEdgeFeatherTop = (iSides & 4) ? w : 0;
    m_fEdgeFeatherBottom = (iSides & 8) ? w : 0;
}

float CUVMap::fEdgeFeather() const
{
    // Differing sides are reported as the largest one, which is also the width SetEdgeFeatherSides
    // spreads over the sides it enables.
    return std::max({m_fEdgeFeatherLeft, m_fEdgeFeatherRight, m_fEdgeFeatherTop, m_fEdgeFeatherBottom});
}

int CUVMap::iEdgeFeatherSides() const
{
    // Uses the same bits as SetEdgeFeatherSides: 1 left, 2 right, 4 top, 8 bottom.
    return (m_fEdgeFeatherLeft > 0 ? 1 : 0) | (m_fEdgeFeatherRight > 0 ? 2 : 0) |
           (m_fEdgeFeatherTop > 0 ? 4 : 0) | (m_fEdgeFeatherBottom > 0 ? 8 : 0);
}

void CUVMap::SetSize(const TY2Vector<float>& vecSize, bool bWidthPercent, bool bHeightPercent)
{
    // With its percent flag set, a component is a plain factor of the fitted size, so 0.5 means
    // half; otherwise it is a length in units. Prepare treats a component near zero as not
    // requested and derives it from the source's aspect ratio.
    m_vecSize = vecSize;
    m_bWidthPercent = bWidthPercent;
    m_bHeightPercent = bHeightPercent;
}

// ---- Item ----

uint64_t CUVMap::lnApproxRAMUsage() const
{
    uint64_t n = uint64_t(m_oImage.sizeInBytes()) + sizeof(CUVMap);
    // The stride counts 16-bit values, hence the factor 2: 100 rows with a stride of 128 take
    // 25600 bytes. The source slice is not included.
    if (m_pxSlice)
        n += uint64_t(m_pxSlice->m_iHeight) * m_pxSlice->m_nStride * 2;
    return n;
}

QString CUVMap::strHash() const
{
    // Hashing the pixels is the costly part, so its result is cached while the settings below are
    // hashed on each call. Code that replaces the source after the first call must also clear
    // m_strContentHash, or the old content keeps its identity.
    if (m_strContentHash.isEmpty())
    {
        YSHA1 oContent;
        if (m_pxSourceSlice)
        {
            const auto& o = *m_pxSourceSlice;
            oContent.AddData(reinterpret_cast<const char*>(o.m_ptValues),
                             int(int64_t(o.m_iHeight) * o.m_nStride * 2));
        }
        else if (!m_oImage.isNull())
        {
            // Image pixels are reduced to a digest first, and that digest is what enters the
            // content hash.
            YSHA1 oPixels;
            oPixels.AddData(reinterpret_cast<const char*>(m_oImage.constBits()), int(m_oImage.sizeInBytes()));
            const QByteArray abDigest = oPixels.oResult();
            oContent.AddData(abDigest.constData(), int(abDigest.size()));
        }
        else
            oContent.AddData(m_baSvgData.constData(), int(m_baSvgData.size()));
        m_strContentHash = QString::fromLatin1(oContent.oResult().toHex());
    }
    // Values are fed in without names or separators, so their order and width are part of the key:
    // reordering them changes the resulting hashes. A new setting that alters the sampled result
    // has to be added here.
    YSHA1 oHash;
    const QByteArray baContent = m_strContentHash.toUtf8();
    oHash.AddData(baContent.constData(), int(baContent.size()));
    AddLittleEndian(oHash, m_vecSize.x);
    AddLittleEndian(oHash, m_vecSize.y);
    AddLittleEndian(oHash, int32_t(m_eSourceChannel));
    for (float f : {m_fBlurRadius, m_fEdgeFeatherLeft, m_fEdgeFeatherRight, m_fEdgeFeatherTop,
                    m_fEdgeFeatherBottom, m_fObjectFeather, m_fRotation})
        AddLittleEndian(oHash, f);
    for (const TY3Vector<float>* pvec : {&m_vecDirection, &m_vecOrigin, &m_vecUp})
        for (int i = 0; i < 3; ++i)
            AddLittleEndian(oHash, (*pvec)[i]);
    AddLittleEndian(oHash, m_vecOffset.x);
    AddLittleEndian(oHash, m_vecOffset.y);
    // Converted to uint8_t so that each flag adds exactly one byte.
    for (bool b : {m_bAbsoluteOrigin, m_bWidthPercent, m_bHeightPercent, m_bRepeatU, m_bRepeatV, m_bInvert,
                   m_bMirroredHorizontally, m_bMirroredVertically})
        AddLittleEndian(oHash, uint8_t(b));
    // The fitted size depends on what the map was fitted to, so equal settings fitted to different
    // sizes hash differently.
    AddLittleEndian(oHash, m_vecFittedSize.x);
    AddLittleEndian(oHash, m_vecFittedSize.y);
    // The background and the level range change every lookup too: maps that differ only
    // there must not share cached results.
    AddLittleEndian(oHash, uint16_t(m_usBackground));
    AddLittleEndian(oHash, uint16_t(m_usLevelLow));
    AddLittleEndian(oHash, uint16_t(m_usLevelHigh));
    return QString::fromLatin1(oHash.oResult().toHex());
}

std::shared_ptr<IOperand::IItem> CUVMap::pxDuplicate() const
{
    // Goes through the copy constructor, so the duplicate shares its slices with this map.
    return std::make_shared<CUVMap>(*this);
}

// ---- Frame and fitting ----

CUVMap::SFrame CUVMap::oBuildFrame()
{
    // Resolves the requested direction and up vector into usable axes and stores the result, so
    // that oEffectiveFrame() can rebuild the same frame later.
    TY3Vector<float> vecDirection = m_vecDirection;
    if (bNearlyZero(vecDirection))
        vecDirection = {0, 0, 1};
    TY3Vector<float> vecUp = vecDefaultUp(m_vecUp, vecDirection);
    // Rotation comes after the defaults, so it also turns a substituted up vector. With direction
    // +Z and up +Y, 90 degrees gives an up vector of -X.
    if (std::fabs(m_fRotation) > 1e-6f)
        vecUp = vecRotateAboutAxis(vecUp, vecDirection.vecNormalized(), m_fRotation * 3.1415927f / 180.0f);
    const SFrame oFrame = oAxes(vecDirection, vecUp);
    m_vecEffectiveDirection = vecDirection;
    // Stores the squared-up axis rather than the requested vector, with the rotation already in
    // it.
    m_vecEffectiveUp = oFrame.vecU;
    return oFrame;
}

CUVMap::SFrame CUVMap::oEffectiveFrame() const
{
    TY3Vector<float> vecDirection = m_vecEffectiveDirection;
    if (bNearlyZero(vecDirection))
        vecDirection = {0, 0, 1};
    // m_fRotation is not applied here, because m_vecEffectiveUp already carries it; a second turn
    // would double the angle.
    return oAxes(vecDirection, vecDefaultUp(m_vecEffectiveUp, vecDirection));
}

void CUVMap::ApplyPixelSize(const CVoxelSize& oVoxelSize)
{
    int w = 0, h = 0;
    if (!bNativeSize(w, h))
        return;
    // One pixel covers one voxel: 300 x 200 pixels at a voxel size of 0.1 give 30 x 20 units.
    m_vecFittedSize = {float(w) * oVoxelSize.m_fVoxelSize, float(h) * oVoxelSize.m_fVoxelSize};
    m_vecAbsoluteOrigin = m_vecOrigin;
}

void CUVMap::FitToNativeSize(const CVoxelSize& oVoxelSize)
{
    ApplyPixelSize(oVoxelSize);
    // The Fit methods set this flag and the Apply methods do not. CopyFitFrom accepts only a
    // reference that has it.
    m_bFitted = true;
}

void CUVMap::FitToPrintSize()
{
    // Stays 0 for an SVG source, which therefore keeps its size. For an image the two DPI values
    // are averaged and divided by 25.4 mm per inch: 300 DPI is about 11.81 pixels per mm, so 600
    // pixels become 50.8 mm.
    float fPixelsPerUnit = 0;
    if (m_pxSourceSlice)
        fPixelsPerUnit = m_pxSourceSlice->m_oVoxelSize.m_fVoxelsPerUnit;
    else if (!m_oImage.isNull())
        fPixelsPerUnit = float(m_oImage.logicalDpiX() + m_oImage.logicalDpiY()) * 0.5f / 25.4f;
    // A source without a usable resolution keeps its size.
    if (std::isfinite(fPixelsPerUnit) && fPixelsPerUnit > 1e-6f)
        ApplyPixelSize(CVoxelSize(fPixelsPerUnit));
    m_bFitted = true;
}

void CUVMap::ApplySize(const TY2Vector<float>& vecSize)
{
    m_vecFittedSize = vecSize;
    m_vecAbsoluteOrigin = m_vecOrigin;
}

void CUVMap::FitToSize(const TY2Vector<float>& vecSize)
{
    ApplySize(vecSize);
    m_bFitted = true;
}

void CUVMap::ApplyFrameBoxFit(const SFrame& oFrame, const TYAxisAlignedBox<float>& oBox)
{
    // An object without extent gives nothing to fit to.
    if (!oBox.bIsValid())
        return;
    // The box is in frame coordinates, with x along R, y along U and z along D, so its x and y
    // extents are the map's width and height.
    m_vecFittedSize = {oBox.vecMax.x - oBox.vecMin.x, oBox.vecMax.y - oBox.vecMin.y};
    // An absolute origin is a world point and is used as it is. Otherwise m_vecOrigin is a shift
    // along the frame's axes from the middle of the box's lowest face along D: x from -10 to 30
    // with a shift of 5 gives 15 before the change to world space.
    if (m_bAbsoluteOrigin)
        m_vecAbsoluteOrigin = m_vecOrigin;
    else
        m_vecAbsoluteOrigin = oFrame.vecToWorld({(oBox.vecMin.x + oBox.vecMax.x) / 2 + m_vecOrigin.x,
                                                 (oBox.vecMin.y + oBox.vecMax.y) / 2 + m_vecOrigin.y,
                                                 oBox.vecMin.z + m_vecOrigin.z});
}

void CUVMap::CopyFitFrom(const std::shared_ptr<CUVMap>& poReference)
{
    // An unfitted reference has no meaningful size to hand over, so this map keeps its own.
    if (!poReference || !poReference->m_bFitted)
        return;
    m_vecFittedSize = poReference->m_vecFittedSize;
    m_vecAbsoluteOrigin = poReference->m_vecAbsoluteOrigin;
}

TYIntegerRect<int> CUVMap::rcPixelBoxOfFrameBox(const TYAxisAlignedBox<float>& oBox) const
{
    if (!oBox.bIsValid())
        return {};
    // The origin is brought into the frame so that it can be subtracted from the box's
    // coordinates. It and the pixel scale are set by Prepare, which has to reach that point before
    // this is called.
    const TY3Vector<float> o = oEffectiveFrame().matWorldToFrame() * m_vecEffectiveOrigin;
    const float sU = m_vecPixelsPerUnit.x, sV = m_vecPixelsPerUnit.y;
    // Far-off boxes saturate instead of overflowing the integer conversion.
    auto iPixel = [](double d)
    { return std::isnan(d) ? 0 : int(std::clamp(d, -1073741824.0, 1073741824.0)); };
    // Rounding outwards makes the rectangle cover the whole box: at 2 pixels per unit and origin
    // 0, 1.3 to 4.2 becomes pixels 2 to 9.
    return {{iPixel(std::floor(double(oBox.vecMin.x - o.x) * sU)),
             iPixel(std::floor(double(oBox.vecMin.y - o.y) * sV))},
            {iPixel(std::ceil(double(oBox.vecMax.x - o.x) * sU)),
             iPixel(std::ceil(double(oBox.vecMax.y - o.y) * sV))}};
}

// ---- Levels ----

void CUVMap::NormalizeLevels(float fAmount)
{
    // Levels are taken from the source itself, not from the prepared slice, so this works before
    // Prepare. An image or SVG is first converted to a slice at its own pixel size, and each early
    // return leaves the levels unchanged.
    std::shared_ptr<CDensityField::CZSlice> poMeasured = m_pxSourceSlice;
    if (!poMeasured)
    {
        QImage oImage = m_oImage;
        if (oImage.isNull())
        {
            QSvgRenderer* poRenderer = poSvg();
            if (!poRenderer)
                return;
            const QSize oSize = poRenderer->viewBox().size();
            if (oSize.isEmpty())
                return;
            oImage = QImage(oSize, QImage::Format_RGBA8888);
            if (oImage.isNull())
                return;
            // A new QImage has uninitialized pixels; the fill defines them and makes undrawn parts
            // of the SVG white.
            oImage.fill(Qt::white);
            QPainter oPainter(&oImage);
            poRenderer->render(&oPainter);
        }
        poMeasured = CDensityField::CZSlice::poFromQImage(oImage, CVoxelSize(1.0f), m_eSourceChannel,
                                                          m_bInvert, nullptr, nullptr, false, m_usBackground);
        if (!poMeasured)
            return;
    }
    poMeasured->StretchLevels(m_usLevelLow, m_usLevelHigh);
    if (fAmount > 0)
    {
        // At 1 the two levels meet in the middle of the range; the limit keeps a larger amount
        // from moving them past each other.
        const float a = std::min(fAmount, 1.0f);
        // Half of the reduction is taken from each end: levels 10000 and 50000 with amount 0.25
        // move by 5000 to 15000 and 45000.
        const int iDelta = int(float(int(m_usLevelHigh) - int(m_usLevelLow)) * a * 0.5f);
        if (iDelta != 0)
        {
            m_usLevelLow = static_cast<TDensity>(m_usLevelLow + iDelta);
            m_usLevelHigh = static_cast<TDensity>(m_usLevelHigh - iDelta);
        }
    }
}

// ---- Lookups ----

TDensity CUVMap::tUVLookUp(const TY2Vector<float>& vecUV) const
{
    if (!m_pxSlice)
        return m_usBackground;
    const TYIntegerRect<int>& rc = m_rcEffectiveROI;
    // UV 0 and 1 are the outer edges of the image rectangle, while pixel values sit at pixel
    // centres, hence the -0.5. For a rectangle from 0 to 100 without offset, 0.5 gives 49.5,
    // halfway between pixels 49 and 50.
    const float x = float(rc.vecMax.x - rc.vecMin.x) * (vecUV.x - m_vecOffset.x) + float(rc.vecMin.x) - 0.5f;
    const float y = float(rc.vecMax.y - rc.vecMin.y) * (vecUV.y - m_vecOffset.y) + float(rc.vecMin.y) - 0.5f;
    return m_pxSlice->fBilinearValue(x, y, m_bRepeatU, m_bRepeatV, &rc);
}

TY2Vector<float> CUVMap::vecWorldToUV(const TY3Vector<float>& vecWorld) const
{
    // The result is in pixels of the prepared slice, not in the 0 to 1 range tUVLookUp takes. The
    // matrix projects along the map's direction, so points that differ only in depth reach the
    // same pixel.
    const TY3Vector<float> q = m_matWorldToPixel * vecWorld;
    TY2Vector<float> vec(q.x, q.y);
    const TYIntegerRect<int>& rc = m_rcEffectiveROI;
    // An empty rectangle would make fWrap divide by a zero period and return NaN. The rectangle
    // leaves out the margin Prepare adds for blurring, so the image repeats at its own width.
    if (m_bRepeatU && rc.vecMax.x > rc.vecMin.x)
        vec.x = fWrap(vec.x, rc.vecMin.x, rc.vecMax.x);
    if (m_bRepeatV && rc.vecMax.y > rc.vecMin.y)
        vec.y = fWrap(vec.y, rc.vecMin.y, rc.vecMax.y);
    return vec;
}

TDensity CUVMap::tWorldLookUp(const TY3Vector<float>& vecWorld) const
{
    // Without a prepared slice the map reads as its background.
    if (!m_pxSlice)
        return m_usBackground;
    // Repeating coordinates are already wrapped into the image rectangle at this point.
    const TY2Vector<float> vec = vecWorldToUV(vecWorld);
    return m_pxSlice->fBilinearValue(vec.x, vec.y, m_bRepeatU, m_bRepeatV);
}

} // namespace Kv
