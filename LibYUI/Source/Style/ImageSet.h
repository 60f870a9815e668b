#pragma once

// An image set of UI XML ("ImageSet"): an image per element state (entry 9 the default),
// each a multi-DPI texture with its fill mode, border, oversize and animation frames, and
// how widgets draw it. GUI thread, context current while drawing.

#include "ElementRect.h"
#include "Textures/MultiDPITexture.h"

#include <QString>

#include <map>
#include <memory>

class QXmlStreamReader;
class YColorSet;

class YImageSet
{
public:
    using TColorSets = std::map<QString, std::shared_ptr<YColorSet>>;

    // From the reader on an "ImageSet" start element, read to its end: state images, then
    // "fill", "tint", "recolor" and "mirror" children in order. Colours name sets of the map
    // or are colour expressions (registered in the map under their text). Null without
    // "name".
    static std::shared_ptr<YImageSet> poFromXml(QXmlStreamReader& oReader, TColorSets& mapColorSets);
    // One image element ("file", "fillMode", "border", "oversize", "framesAcross",
    // "framesDown"), read to its end; null without a file or when it does not load.
    static std::shared_ptr<YMultiDPITexture> poParseImage(QXmlStreamReader& oReader);

    // Draws the state's image (else the default image) into the rectangle (logical pixels)
    // at the UI scale with the opacity; prectContent grows by what was drawn.
    void Draw(const TYElementRect& rect, int iState, float fUIScale, float fOpacity,
              TYElementRect* prectContent = nullptr, int iFrame = 0, float fAngle = 0);
    // Frames of the state's texture (else the default's), else 1.
    int nFrames(int iState) const;
    // Sets the natural size from the state's texture while it is 0 x 0.
    void UpdateFrameSize(int iState);
    std::map<int, std::shared_ptr<YMultiDPITexture>> oGetTextures() const { return m_mapTextures; }
    // Every uploaded texture (before the context goes away).
    void ReleaseGL();

    QString m_strName;
    int m_iNaturalWidth = 0;
    int m_iNaturalHeight = 0;
    std::map<int, std::shared_ptr<YMultiDPITexture>> m_mapTextures;

private:
    YMultiDPITexture* poTexture(int iState) const;
    void ApplyColor(QXmlStreamReader& oReader, TColorSets& mapColorSets, bool bFill);
};
