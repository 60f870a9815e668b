#include "UVMap/UVMap.h"

#include "Hashing/SHA1.h"

#include <QtEndian>

#include <cmath>

namespace Kv
{

namespace
{

template <typename T> void AddLittleEndian(YSHA1& oHash, T t)
{
    char ab[sizeof(T)];
    qToLittleEndian(t, ab);
    oHash.AddData(ab, int(sizeof ab));
}

// Brings a coordinate into [low, high) by whole periods.
float fWrap(float f, int iLow, int iHigh)
{
    const float r = std::fmod(f - float(iLow), float(iHigh - iLow));
    return r >= 0 ? float(iLow) + r : float(iHigh) + r;
}

} // namespace

CUVMap::CUVMap(const CUVMap& o)
    : IOperand::IItem(), oImage(o.oImage), baSvgData(o.baSvgData), pxSourceSlice(o.pxSourceSlice),
      pxSlice(o.pxSlice), vecSize(o.vecSize), vecFittedSize(o.vecFittedSize),
      vecAbsoluteOrigin(o.vecAbsoluteOrigin), vecEffectiveOrigin(o.vecEffectiveOrigin),
      vecOffset(o.vecOffset), vecOrigin(o.vecOrigin), vecDirection(o.vecDirection),
      vecEffectiveDirection(o.vecEffectiveDirection), vecUp(o.vecUp), vecEffectiveUp(o.vecEffectiveUp),
      matWorldToPixel(o.matWorldToPixel), eSourceChannel(o.eSourceChannel), fBlurRadius(o.fBlurRadius),
      fEdgeFeatherLeft(o.fEdgeFeatherLeft), fEdgeFeatherRight(o.fEdgeFeatherRight),
      fEdgeFeatherTop(o.fEdgeFeatherTop), fEdgeFeatherBottom(o.fEdgeFeatherBottom),
      fObjectFeather(o.fObjectFeather), fRotation(o.fRotation), usBackground(o.usBackground),
      usLevelLow(o.usLevelLow), usLevelHigh(o.usLevelHigh), m_rcEffectiveROI(o.m_rcEffectiveROI),
      iBlurMargin(o.iBlurMargin), bWidthPercent(o.bWidthPercent), bHeightPercent(o.bHeightPercent),
      bAbsoluteOrigin(o.bAbsoluteOrigin), m_bRepeatU(o.m_bRepeatU), m_bRepeatV(o.m_bRepeatV),
      bInvert(o.bInvert), bMirroredHorizontally(o.bMirroredHorizontally),
      bMirroredVertically(o.bMirroredVertically), bFitted(o.bFitted), strContentHashText(o.strContentHashText)
{
}

CUVMap::~CUVMap() = default;

std::shared_ptr<CUVMap> CUVMap::poFromSlice(std::shared_ptr<CDensityField::CZSlice> poSlice)
{
    auto poMap = std::make_shared<CUVMap>();
    poMap->pxSourceSlice = std::move(poSlice);
    return poMap;
}

uint64_t CUVMap::lnApproxRAMUsage() const
{
    uint64_t n = sizeof(CUVMap);
    if (pxSlice)
        n += uint64_t(pxSlice->m_iHeight) * pxSlice->m_nStride * 2;
    return n;
}

QString CUVMap::strHash() const
{
    if (strContentHashText.isEmpty() && (!oImage.isNull() || !baSvgData.isEmpty()))
    {
        YSHA1 oContent;
        if (!oImage.isNull())
            oContent.AddData(reinterpret_cast<const char*>(oImage.constBits()), int(oImage.sizeInBytes()));
        else
            oContent.AddData(baSvgData.constData(), int(baSvgData.size()));
        strContentHashText = QString::fromLatin1(oContent.oResult().toHex());
    }
    if (strContentHashText.isEmpty() && pxSourceSlice)
    {
        YSHA1 oContent;
        const auto& o = *pxSourceSlice;
        oContent.AddData(reinterpret_cast<const char*>(o.m_ptValues),
                         int(int64_t(o.m_iHeight) * o.m_nStride * 2));
        strContentHashText = QString::fromLatin1(oContent.oResult().toHex());
    }
    YSHA1 oHash;
    const QByteArray baContent = strContentHashText.toUtf8();
    oHash.AddData(baContent.constData(), int(baContent.size()));
    AddLittleEndian(oHash, vecSize.x);
    AddLittleEndian(oHash, vecSize.y);
    AddLittleEndian(oHash, int32_t(eSourceChannel));
    for (float f : {fBlurRadius, fEdgeFeatherLeft, fEdgeFeatherRight, fEdgeFeatherTop, fEdgeFeatherBottom,
                    fObjectFeather, fRotation})
        AddLittleEndian(oHash, f);
    for (const TY3Vector<float>* pvec : {&vecDirection, &vecOrigin, &vecUp})
        for (int i = 0; i < 3; ++i)
            AddLittleEndian(oHash, (*pvec)[i]);
    AddLittleEndian(oHash, vecOffset.x);
    AddLittleEndian(oHash, vecOffset.y);
    for (bool b : {bAbsoluteOrigin, bWidthPercent, bHeightPercent, m_bRepeatU, m_bRepeatV, bInvert,
                   bMirroredHorizontally, bMirroredVertically})
        AddLittleEndian(oHash, uint8_t(b));
    AddLittleEndian(oHash, vecFittedSize.x);
    AddLittleEndian(oHash, vecFittedSize.y);
    return QString::fromLatin1(oHash.oResult().toHex());
}

std::shared_ptr<IOperand::IItem> CUVMap::pxDuplicate() const
{
    return std::make_shared<CUVMap>(*this);
}

TY2Vector<float> CUVMap::vecWorldToUV(const TY3Vector<float>& vecWorld) const
{
    const TY3Vector<float> q = matWorldToPixel * vecWorld;
    TY2Vector<float> vec(q.x, q.y);
    const TYIntegerRect<int>& rc = m_rcEffectiveROI;
    if (m_bRepeatU && rc.vecMax.x > rc.vecMin.x)
        vec.x = fWrap(vec.x, rc.vecMin.x, rc.vecMax.x);
    if (m_bRepeatV && rc.vecMax.y > rc.vecMin.y)
        vec.y = fWrap(vec.y, rc.vecMin.y, rc.vecMax.y);
    return vec;
}

unsigned short CUVMap::tWorldLookUp(const TY3Vector<float>& vecWorld) const
{
    // Without a prepared slice the map reads as its background.
    if (!pxSlice)
        return usBackground;
    const TY2Vector<float> vec = vecWorldToUV(vecWorld);
    return pxSlice->fBilinearValue(vec.x, vec.y, m_bRepeatU, m_bRepeatV);
}

} // namespace Kv
