#pragma once

// A UV map: a two-dimensional source (here a 16-bit density slice) turned into a scalar
// field 0..65535 over model space, read by UV coordinates or by projecting a world point
// along the map's direction onto its plane. Lookups read only the prepared slice, one pixel
// per voxel, through matWorldToPixel. Held through std::shared_ptr; no lock: lookups may
// run on many threads, everything else on one thread per map.

#include "DensityField/ZSlice.h"
#include "Math/IntegerRect.h"
#include "Math/Matrix44.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Operand/Operand.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>

namespace Kv
{

class CProjectFileReader;
class CProjectFileWriter;

class CUVMap : public IOperand::IItem
{
public:
    enum EChannel : int32_t
    {
        CHANNEL_AUTO = 0,
        CHANNEL_RED = 1,
        CHANNEL_GREEN = 2,
        CHANNEL_BLUE = 3,
        CHANNEL_ALPHA = 4,
        CHANNEL_LUMA = 5,
    };

    CUVMap() = default;
    // Carries every property and shares the slices; the pixel scales and the item state
    // start afresh.
    CUVMap(const CUVMap& oSource);
    CUVMap& operator=(const CUVMap&) = delete;
    ~CUVMap() override;

    // A map whose source is an image or SVG file (read through the asset manager), with the
    // channel ("auto", "red", ...), invert flag and background (0 to 1). Empty, reported
    // with the prefix "OpenImageFile: ", for an unreadable, undecodable or AVIF file and an
    // unknown channel.
    static std::shared_ptr<CUVMap> poFromFile(const QString& strPath, const QString& strChannel, bool bInvert,
                                              float fBackground);
    // A map whose source is the slice.
    static std::shared_ptr<CUVMap> poFromSlice(std::shared_ptr<CDensityField::CZSlice> poSlice);

    // Project files: an empty "ImageMap" element (the image in the entry key + ".png") or
    // "SvgMap" element (the document in key + ".svg") with the map's properties. The
    // background, levels, fitting and preparation are not stored. Neither reports errors.
    bool WriteToXml(CProjectFileWriter& oWriter, const QString& strKey) const;
    // The reader stands on the element and is left at its end; empty when it is no map
    // element, its entry is missing or does not decode, or a vector does not parse.
    static std::shared_ptr<CUVMap> poFromXml(CProjectFileReader& oReader, const QString& strKey);
    // "auto", "red", "green", "blue", "alpha", "luma" (any case).
    static bool bChannelFromString(const QString& strText, EChannel& eChannel);
    static QString strChannelName(EChannel eChannel);

    IOperand::EOperandType eOperandType() const override { return IOperand::OPERAND_TYPE_MAP; }
    uint64_t lnApproxRAMUsage() const override;
    // Hash of the source content and of the properties that shape the map.
    QString strHash() const override;
    std::shared_ptr<IOperand::IItem> pxDuplicate() const override;

    // The prepared slice.
    const std::shared_ptr<CDensityField::CZSlice>& oSlice() const { return pxSlice; }
    // Pixel position of the point's projection in the prepared slice, wrapped into the
    // image's region along the repeating axes.
    TY2Vector<float> vecWorldToUV(const TY3Vector<float>& vecWorld) const;
    // The prepared slice's bilinear value at a world point, with the repeat flags.
    unsigned short tWorldLookUp(const TY3Vector<float>& vecWorld) const;

    bool bRepeatU() const { return m_bRepeatU; }
    bool bRepeatV() const { return m_bRepeatV; }
    void SetRepeat(bool bU, bool bV)
    {
        m_bRepeatU = bU;
        m_bRepeatV = bV;
    }
    const TYIntegerRect<int>& rcEffectiveROI() const { return m_rcEffectiveROI; }

    // Bitmap and SVG sources (the SVG is kept as its document).
    QImage oImage;
    QByteArray baSvgData;
    std::shared_ptr<CDensityField::CZSlice> pxSourceSlice;
    std::shared_ptr<CDensityField::CZSlice> pxSlice;
    TY2Vector<float> vecSize{1, 1};
    TY2Vector<float> vecFittedSize{0, 0};
    TY3Vector<float> vecAbsoluteOrigin{0, 0, 0};
    TY3Vector<float> vecEffectiveOrigin{0, 0, 0};
    TY2Vector<float> vecPixelsPerUnit{0, 0};
    TY2Vector<float> vecOffset{0, 0};
    TY3Vector<float> vecOrigin{0, 0, 0};
    TY3Vector<float> vecDirection{0, 0, 0};
    TY3Vector<float> vecEffectiveDirection{0, 0, 0};
    TY3Vector<float> vecUp{0, 0, 0};
    TY3Vector<float> vecEffectiveUp{0, 0, 0};
    TY44Matrix<float> matWorldToPixel;
    EChannel eSourceChannel = CHANNEL_AUTO;
    float fBlurRadius = 0;
    float fEdgeFeatherLeft = 0;
    float fEdgeFeatherRight = 0;
    float fEdgeFeatherTop = 0;
    float fEdgeFeatherBottom = 0;
    float fObjectFeather = 0;
    float fRotation = 0;
    unsigned short usBackground = 0;
    unsigned short usLevelLow = 0;
    unsigned short usLevelHigh = 65535;
    // Pixels of the image inside the prepared slice: minimum inclusive, maximum exclusive.
    TYIntegerRect<int> m_rcEffectiveROI;
    int iBlurMargin = 0;
    bool bWidthPercent = true;
    bool bHeightPercent = true;
    bool bAbsoluteOrigin = false;
    bool m_bRepeatU = false;
    bool m_bRepeatV = false;
    bool bInvert = false;
    bool bMirroredHorizontally = false;
    bool bMirroredVertically = false;
    bool bFitted = false;
    // Hash of the source content, computed on the first strHash and carried by copies.
    mutable QString strContentHashText;
};

} // namespace Kv
