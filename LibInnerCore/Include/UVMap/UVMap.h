#pragma once

// A UV map: a two-dimensional source (a bitmap, an SVG document or a 16-bit density slice)
// turned into a scalar field 0..65535 over model space. A map is created with its
// properties, fitted (an absolute size and origin in model units) and prepared for a voxel
// size (the source rendered into a 16-bit slice at one pixel per voxel, with the matrix
// that takes a world point to a pixel of it). Lookups read only the prepared slice.
//
// Held through std::shared_ptr. A map has no lock: lookups (tUVLookUp, fUVLookUp,
// vecWorldToUV, tWorldLookUp) only read and may run on many threads at once; fitting,
// NormalizeLevels, Prepare and the first strHash change the map and run on one thread per
// map, never while another thread samples it.

#include "DensityField/ZSlice.h"
#include "Math/AxisAlignedBox.h"
#include "Math/IntegerRect.h"
#include "Math/Matrix44.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Operand/Operand.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>

class QSvgRenderer;

namespace Kv
{

class CGeometryInstance;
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

    // The projection frame: R (the U direction), U (the V direction), D (the normalised
    // projection direction), orthonormal and right-handed.
    struct SFrame
    {
        TY3Vector<float> vecR;
        TY3Vector<float> vecU;
        TY3Vector<float> vecD;
        // Rows R, U, D: a world point to frame coordinates (no translation).
        TY44Matrix<float> matWorldToFrame() const;
        // Frame coordinates to a world point.
        TY3Vector<float> vecToWorld(const TY3Vector<float>& vecFrame) const
        {
            return vecR * vecFrame.x + vecU * vecFrame.y + vecD * vecFrame.z;
        }
    };

    CUVMap();
    // Carries every property, the fit, the matrix, the effective vectors, the region, the
    // levels and the cached content hash; shares the image, the slice source and the
    // prepared slice. The pixel scales and the item state start afresh, and the copy loads
    // its own SVG renderer when it first needs one.
    CUVMap(const CUVMap& oSource);
    CUVMap& operator=(const CUVMap&) = delete;
    ~CUVMap() override;

    // ---- Creation: empty on failure, after YSetError ----

    // A map whose source is a copy of the image, with the channel ("auto", "red", ...; any
    // case), invert flag and background (clamped to 0..1).
    static std::shared_ptr<CUVMap> poFromImage(const QImage& oImage, const QString& strChannel, bool bInvert,
                                               float fBackground);
    // The same with the image or SVG (by the ".svg" ending) read through the asset manager.
    // AVIF files are refused by their brand before decoding.
    static std::shared_ptr<CUVMap> poFromFile(const QString& strPath, const QString& strChannel, bool bInvert,
                                              float fBackground);
    // A map whose source is the slice; everything else default.
    static std::shared_ptr<CUVMap> poFromSlice(std::shared_ptr<CDensityField::CZSlice> poSlice);

    // Project files: an empty "ImageMap" element (the image in the entry key + ".png") or
    // "SvgMap" element (the document in key + ".svg") with the map's properties. The
    // background, levels, fitting and preparation are not stored. Neither reports errors.
    bool WriteToXml(CProjectFileWriter& oWriter, const QString& strKey) const;
    // The reader stands on the element and is left at its end; empty when it is no map
    // element, its entry is missing or does not decode, or a vector does not parse.
    static std::shared_ptr<CUVMap> poFromXml(CProjectFileReader& oReader, const QString& strKey);

    // "auto", "red", "green", "blue", "alpha", "luma" (any case): true and the channel, or
    // false and auto.
    static bool bChannelFromString(const QString& strText, EChannel& eChannel);
    static EChannel eChannelFromString(const QString& strText);
    static QString strChannelName(EChannel eChannel);

    // ---- Operand item ----

    IOperand::EOperandType eOperandType() const override { return IOperand::OPERAND_TYPE_MAP; }
    // The image data, the map object and the prepared slice's values.
    uint64_t lnApproxRAMUsage() const override;
    // SHA-1 (lower-case hex) of the source content and of every property that changes a
    // lookup. The first call fills the cached content hash.
    QString strHash() const override;
    std::shared_ptr<IOperand::IItem> pxDuplicate() const override;

    // ---- Properties ----

    const TY2Vector<float>& vecSize() const { return m_vecSize; }
    bool bWidthPercent() const { return m_bWidthPercent; }
    bool bHeightPercent() const { return m_bHeightPercent; }
    const TY3Vector<float>& vecOrigin() const { return m_vecOrigin; }
    bool bAbsoluteOrigin() const { return m_bAbsoluteOrigin; }
    const TY3Vector<float>& vecAbsoluteOrigin() const { return m_vecAbsoluteOrigin; }
    const TY3Vector<float>& vecDirection() const { return m_vecDirection; }
    const TY3Vector<float>& vecUp() const { return m_vecUp; }
    const TY3Vector<float>& vecEffectiveDirection() const { return m_vecEffectiveDirection; }
    const TY3Vector<float>& vecEffectiveUp() const { return m_vecEffectiveUp; }
    const TY3Vector<float>& vecEffectiveOrigin() const { return m_vecEffectiveOrigin; }
    EChannel eSourceChannel() const { return m_eSourceChannel; }
    bool bInvert() const { return m_bInvert; }
    float fBlurRadius() const { return m_fBlurRadius; }
    float fObjectFeather() const { return m_fObjectFeather; }
    float fRotation() const { return m_fRotation; }
    bool bRepeatU() const { return m_bRepeatU; }
    bool bRepeatV() const { return m_bRepeatV; }
    bool bMirroredHorizontally() const { return m_bMirroredHorizontally; }
    bool bMirroredVertically() const { return m_bMirroredVertically; }
    const TYIntegerRect<int>& rcEffectiveROI() const { return m_rcEffectiveROI; }
    const TY2Vector<float>& vecFittedSize() const { return m_vecFittedSize; }
    const TY2Vector<float>& vecPixelsPerUnit() const { return m_vecPixelsPerUnit; }
    const TY2Vector<float>& vecOffset() const { return m_vecOffset; }
    bool bFitted() const { return m_bFitted; }
    // usBackground / 65535.
    float fBackgroundValue() const { return float(m_usBackground) / 65535.0f; }
    // The prepared slice.
    const std::shared_ptr<CDensityField::CZSlice>& oSlice() const { return m_pxSlice; }
    QImage oGetImage() const { return m_oImage; }

    void SetSourceChannel(EChannel eChannel) { m_eSourceChannel = eChannel; }
    void SetInvert(bool b) { m_bInvert = b; }
    void SetBlurRadius(float f) { m_fBlurRadius = f; }
    void SetObjectFeather(float f) { m_fObjectFeather = f; }
    void SetRotation(float fDegrees) { m_fRotation = fDegrees; }
    void SetDirection(const TY3Vector<float>& vec) { m_vecDirection = vec; }
    void SetUpVector(const TY3Vector<float>& vec) { m_vecUp = vec; }
    void SetOrigin(const TY3Vector<float>& vec, bool bAbsolute)
    {
        m_vecOrigin = vec;
        m_bAbsoluteOrigin = bAbsolute;
    }
    void SetRepeat(bool bU, bool bV)
    {
        m_bRepeatU = bU;
        m_bRepeatV = bV;
    }
    void SetMirror(bool bHorizontal, bool bVertical)
    {
        m_bMirroredHorizontally = bHorizontal;
        m_bMirroredVertically = bVertical;
    }
    void SetOffset(float fU, float fV) { m_vecOffset = {fU, fV}; }
    // Stores rint(clamp(value, 0, 1) x 65535).
    void SetBackgroundValue(float fValue) { m_usBackground = usFromFraction(fValue); }
    // All four edge widths.
    void SetEdgeFeather(float fWidth);
    void SetEdgeFeatherPerSide(float fLeft, float fRight, float fTop, float fBottom);
    // Bits left 1, right 2, top 4, bottom 8: the set sides get the largest current width,
    // the others 0.
    void SetEdgeFeatherSides(int iSides);
    // The largest of the four widths.
    float fEdgeFeather() const;
    // The sides whose width is above 0.
    int iEdgeFeatherSides() const;
    // Leaves the fitted flag alone.
    void SetSize(const TY2Vector<float>& vecSize, bool bWidthPercent, bool bHeightPercent);

    // ---- Fitting (model units) ----

    // Fitted size = native pixel size x the voxel edge; absolute origin = origin. An SVG
    // that does not load leaves the map unchanged.
    void ApplyPixelSize(const CVoxelSize& oVoxelSize);
    void FitToNativeSize(const CVoxelSize& oVoxelSize);
    // ApplyPixelSize at the source's own resolution (a slice's voxel size, an image's
    // logical DPI); an SVG keeps its size. The map is fitted afterwards in every case.
    void FitToPrintSize();
    void ApplySize(const TY2Vector<float>& vecSize);
    void FitToSize(const TY2Vector<float>& vecSize);
    // Fits size and absolute origin to the instance's box in the projection frame: the
    // centre of the box face nearest along the direction, moved by the origin read in frame
    // coordinates (or the origin itself when it is absolute). Stores the effective vectors.
    void ApplyObjectFit(const std::shared_ptr<CGeometryInstance>& poInstance);
    void FitToObject(const std::shared_ptr<CGeometryInstance>& poInstance);
    // The reference's fitted size and absolute origin when it is fitted; the fitted flag of
    // this map stays.
    void CopyFitFrom(const std::shared_ptr<CUVMap>& poReference);

    // The level range from the source's smallest and largest value, narrowed from both ends
    // by half the amount (0..1) of the range.
    void NormalizeLevels(float fAmount);

    // Renders the source into the prepared slice at one pixel per voxel, blurs it, stretches
    // its levels, feathers its edges and the object's silhouette (poObject may be empty) and
    // builds the world-to-pixel matrix. Failures are reported through YSetError.
    void Prepare(const CVoxelSize& oVoxelSize, const std::shared_ptr<CDensityField>& poObject);

    // ---- Lookups (of a prepared map; without a prepared slice they read the background) ----

    // UV (0, 0) is the image's bottom-left corner, (1, 1) its top-right corner.
    TDensity tUVLookUp(const TY2Vector<float>& vecUV) const;
    float fUVLookUp(const TY2Vector<float>& vecUV) const { return float(tUVLookUp(vecUV)) / 65535.0f; }
    // Pixel position of the point's projection in the prepared slice, wrapped into the
    // image's region along the repeating axes.
    TY2Vector<float> vecWorldToUV(const TY3Vector<float>& vecWorld) const;
    // The prepared slice's bilinear value at a world point, with the repeat flags.
    TDensity tWorldLookUp(const TY3Vector<float>& vecWorld) const;
    // The pixels covered by the instance's projection, from the effective frame, origin and
    // pixel scales of the last preparation.
    TYIntegerRect<int> oProjectedPixelBox(const std::shared_ptr<CGeometryInstance>& poInstance) const;

    // ---- Pieces of the operations above that take an object's box ----
    // (The operations that take geometry instances live with the instances, a layer above
    // the map; they reach the map through these.)

    // Builds the frame from the direction, up vector and rotation, and stores the effective
    // direction and up vector.
    SFrame oBuildFrame();
    // The frame of the stored effective direction and up vector, without the rotation.
    SFrame oEffectiveFrame() const;
    // The object fit from the object's box in frame coordinates.
    void ApplyFrameBoxFit(const SFrame& oFrame, const TYAxisAlignedBox<float>& oFrameBox);
    // The projected pixel box from the object's box in the effective frame's coordinates;
    // an invalid box gives an empty rectangle.
    TYIntegerRect<int> rcPixelBoxOfFrameBox(const TYAxisAlignedBox<float>& oFrameBox) const;

    static TDensity usFromFraction(float fValue);

    // ---- State ----

    // Sources: the slice, else the image, else the SVG document.
    QImage m_oImage;
    std::shared_ptr<CDensityField::CZSlice> m_pxSourceSlice;
    // Loaded from m_baSvgData when first needed.
    mutable std::unique_ptr<QSvgRenderer> m_poSvgRenderer;
    QByteArray m_baSvgData;
    std::shared_ptr<CDensityField::CZSlice> m_pxSlice;
    // Requested width and height: fractions of the fitted size when the percent flags are
    // set (1 = 100 %), else model units.
    TY2Vector<float> m_vecSize{1, 1};
    TY2Vector<float> m_vecFittedSize{0, 0};
    TY3Vector<float> m_vecAbsoluteOrigin{0, 0, 0};
    TY3Vector<float> m_vecEffectiveOrigin{0, 0, 0};
    TY2Vector<float> m_vecPixelsPerUnit{0, 0};
    // Fractions or multiples of the map's width and height.
    TY2Vector<float> m_vecOffset{0, 0};
    TY3Vector<float> m_vecOrigin{0, 0, 0};
    // Zero means +Z.
    TY3Vector<float> m_vecDirection{0, 0, 0};
    TY3Vector<float> m_vecEffectiveDirection{0, 0, 0};
    // Zero or colinear with the direction means a default.
    TY3Vector<float> m_vecUp{0, 0, 0};
    TY3Vector<float> m_vecEffectiveUp{0, 0, 0};
    TY44Matrix<float> m_matWorldToPixel;
    EChannel m_eSourceChannel = CHANNEL_AUTO;
    float m_fBlurRadius = 0;
    float m_fEdgeFeatherLeft = 0;
    float m_fEdgeFeatherRight = 0;
    float m_fEdgeFeatherTop = 0;
    float m_fEdgeFeatherBottom = 0;
    float m_fObjectFeather = 0;
    float m_fRotation = 0; // degrees about the projection direction
    TDensity m_usBackground = 0;
    TDensity m_usLevelLow = 0;
    TDensity m_usLevelHigh = 65535;
    // Pixels of the image inside the prepared slice: minimum inclusive, maximum exclusive.
    TYIntegerRect<int> m_rcEffectiveROI;
    int m_iBlurMargin = 0;
    bool m_bWidthPercent = true;
    bool m_bHeightPercent = true;
    bool m_bAbsoluteOrigin = false;
    bool m_bRepeatU = false;
    bool m_bRepeatV = false;
    bool m_bInvert = false;
    bool m_bMirroredHorizontally = false;
    bool m_bMirroredVertically = false;
    bool m_bFitted = false;
    // Hash of the source content, computed on the first strHash and carried by copies.
    mutable QString m_strContentHash;

private:
    // The renderer holding the SVG document, loaded on first use; null when there is no
    // document or it does not load.
    QSvgRenderer* poSvg() const;
    // The native pixel size; false when the source is an SVG that does not load (or there
    // is no source).
    bool bNativeSize(int& w, int& h) const;
    // The source rendered to w x h pixels as a new slice (Prepare's step 9); empty when
    // there is none.
    std::shared_ptr<CDensityField::CZSlice> poRenderSource(const CVoxelSize& oVoxelSize, int w, int h) const;
    // The edge and object feathering of a prepared slice.
    void Feather(const CVoxelSize& oVoxelSize, const CDensityField& oObject);
    // Feather's work; throws std::bad_alloc before it changes the prepared slice.
    void FeatherSlice(const CVoxelSize& oVoxelSize, const CDensityField& oObject);
};

} // namespace Kv
