/*
 * Reads image sets, which hold one texture per element state, and draws them with fixed-function
 * OpenGL. Parsing runs through the child tags in order: images fill the state map, and colour and
 * mirror tags then change the images present at that point. Drawing picks the state's texture or
 * else the default one, takes the variant for the UI scale and lays out quads by fill mode. The
 * variant for scale 1 provides the logical size, the scaled one the texels.
 */
#include "Style/ImageSet.h"

#include "ColorSet.h"
#include "Element.h"
#include "ElementState.h"
#include "UIWarning.h"

#include <QXmlStreamReader>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

namespace
{

// An absent or unreadable count means 1. Zero and negative numbers are passed on, which is why
// UpdateFrameSize and Draw test the counts before dividing by them.
int iFrames(const QXmlStreamAttributes& oAttributes, const char* szName, int iFillMode)
{
    if (!oAttributes.hasAttribute(QLatin1String(szName)))
        return 1;
    bool bOk = false;
    int n = oAttributes.value(QLatin1String(szName)).toString().toInt(&bOk, 10);
    if (!bOk)
        n = 1;
    // Only warns; the count is kept. Repeat mode draws tiles of the whole image and has no notion
    // of a frame.
    if (n != 1 && iFillMode == YMultiDPITexture::eFillRepeat)
        YSetUIWarning(QStringLiteral("Repeat fill mode is not compatible with animation"));
    return n;
}

// The four amounts are left, top, right and bottom. Negative ones move the edge inwards.
TYElementRect oGrown(const TYElementRect& r, const int aiBy[4])
{
    return oYRect(r.vecMin.x - aiBy[0], r.vecMin.y - aiBy[1], r.vecMax.x + aiBy[2], r.vecMax.y + aiBy[3]);
}

// Takes back what oGrown added, but only for positive amounts: 0 to 50 grown by 4 is -4 to 54 and
// returns to 0 to 50. An edge that a negative amount moved inwards stays where it is.
TYElementRect oShrunkByPositive(const TYElementRect& r, const int aiBy[4])
{
    return oYRect(r.vecMin.x + std::max(0, aiBy[0]), r.vecMin.y + std::max(0, aiBy[1]),
                  r.vecMax.x - std::max(0, aiBy[2]), r.vecMax.y - std::max(0, aiBy[3]));
}

void GrowContent(TYElementRect* prectContent, const TYElementRect& r)
{
    if (!prectContent || !bYRectValid(r))
        return;
    // An invalid content box means nothing has been drawn yet, so the first rectangle replaces it
    // and later ones extend it.
    if (!bYRectValid(*prectContent))
        *prectContent = r;
    else
        *prectContent =
            oYRect(std::min(prectContent->vecMin.x, r.vecMin.x), std::min(prectContent->vecMin.y, r.vecMin.y),
                   std::max(prectContent->vecMax.x, r.vecMax.x), std::max(prectContent->vecMax.y, r.vecMax.y));
}

// One textured quad: screen corners (left, top)..(right, bottom) matched to the texel box,
// rotated by fAngle about the quad's centre.
void TexturedQuad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1, float fAngle = 0)
{
    // Drops empty and inverted quads, which the border mode produces when the rectangle is smaller
    // than its borders.
    if (x1 <= x0 || y1 <= y0)
        return;
    // Both tables go round the quad in the same order, so each corner keeps its texel when the
    // corners are rotated.
    float axCorners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    const float afTex[4][2] = {{s0, t0}, {s0, t1}, {s1, t1}, {s1, t0}};
    if (std::fabs(fAngle) > 0.001f)
    {
        // The centre is cut to a whole coordinate: a quad from 0 to 5 turns about 2, not 2.5.
        const float cx = float(int(x0 + x1) / 2), cy = float(int(y0 + y1) / 2);
        const float c = std::cos(fAngle), s = std::sin(fAngle);
        for (auto& a : axCorners)
        {
            const float dx = a[0] - cx, dy = a[1] - cy;
            a[0] = cx + dx * c - dy * s;
            a[1] = cy + dx * s + dy * c;
        }
    }
    for (int i = 0; i < 4; ++i)
    {
        glTexCoord2f(afTex[i][0], afTex[i][1]);
        glVertex2f(axCorners[i][0], axCorners[i][1]);
    }
}

// The largest rect of the image's aspect (w1 x h1) centred in g; false when there is none.
bool bFitInto(const TYElementRect& g, int w1, int h1, TYElementRect& q)
{
    if (w1 <= 0 || h1 <= 0 || !bYRectValid(g))
        return false;
    const int W = iYRectWidth(g), H = iYRectHeight(g);
    // The side with the smaller scale decides. An image of 100 x 50 in a 200 x 200 box could grow
    // 4 times in height but only 2 times in width, so it takes the full width, gets height 100 and
    // starts 50 below the top.
    if (double(H) / h1 > double(W) / w1)
    {
        const int h = int(std::floor(double(h1) * W / w1 + 0.5));
        const int iTop = g.vecMin.y + (H - h) / 2;
        q = oYRect(g.vecMin.x, iTop, g.vecMax.x, iTop + h);
    }
    else
    {
        // The mirrored case: full height, with the width computed from the aspect. Equal scales
        // come here too and fill the box.
        const int w = int(std::floor(double(w1) * H / h1 + 0.5));
        const int iLeft = g.vecMin.x + (W - w) / 2;
        q = oYRect(iLeft, g.vecMin.y, iLeft + w, g.vecMax.y);
    }
    return true;
}

} // namespace

// Leaves the reader behind the image element on each way out, with or without a result, so the
// caller's loop can go straight on. Null means no file was named or it did not load.
std::shared_ptr<YMultiDPITexture> YImageSet::poParseImage(QXmlStreamReader& oReader)
{
    const QXmlStreamAttributes oAttributes = oReader.attributes();
    if (!oAttributes.hasAttribute(QLatin1String("file")))
    {
        oReader.skipCurrentElement();
        return nullptr;
    }
    auto po = std::make_shared<YMultiDPITexture>();
    if (!po->bLoad(oAttributes.value(QLatin1String("file")).toString()))
    {
        oReader.skipCurrentElement();
        return nullptr;
    }
    const QString strFill = oAttributes.value(QLatin1String("fillMode")).toString();
    const struct
    {
        const char* sz;
        int iMode;
    } aModes[] = {{"repeat", YMultiDPITexture::eFillRepeat},
                  {"stretch", YMultiDPITexture::eFillStretch},
                  {"fit", YMultiDPITexture::eFillFit},
                  {"border", YMultiDPITexture::eFillBorder}};
    // An unknown or absent mode leaves the value the texture was created with.
    for (const auto& o : aModes)
        if (strFill.compare(QLatin1String(o.sz), Qt::CaseInsensitive) == 0)
            po->m_iFillMode = o.iMode;
    // Has to follow the fill mode, since borders are read in border mode only.
    if (po->m_iFillMode == YMultiDPITexture::eFillBorder && oAttributes.hasAttribute(QLatin1String("border")))
        YElement::ParseIntList(po->m_aiBorder, oAttributes.value(QLatin1String("border")).toString(), true);
    if (oAttributes.hasAttribute(QLatin1String("oversize")))
        YElement::ParseIntList(po->m_aiOversize, oAttributes.value(QLatin1String("oversize")).toString(), true);
    po->m_nFramesAcross = iFrames(oAttributes, "framesAcross", po->m_iFillMode);
    po->m_nFramesDown = iFrames(oAttributes, "framesDown", po->m_iFillMode);
    oReader.skipCurrentElement();
    return po;
}

// The order of the child tags counts. A fill, tint or mirror acts on the images read before it, so
// an image that follows keeps its own look. Without a name the whole element is skipped and the
// result is null.
std::shared_ptr<YImageSet> YImageSet::poFromXml(QXmlStreamReader& oReader, TColorSets& mapColorSets)
{
    if (!oReader.attributes().hasAttribute(QLatin1String("name")))
    {
        oReader.skipCurrentElement();
        return nullptr;
    }
    auto po = std::make_shared<YImageSet>();
    po->m_strName = oReader.attributes().value(QLatin1String("name")).toString();
    while (oReader.readNextStartElement())
    {
        const QString strTag = oReader.name().toString();
        const EYElementState eState = eElementStateFromName(strTag);
        // The name lookup also answers with the default state for tags that name no state, so a
        // real "default" tag has to be told apart from "fill", "mirror" and the rest.
        const bool bDefault = strTag.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0;
        if (eState != eStateDefault || bDefault)
        {
            const auto poTexture = poParseImage(oReader);
            if (!poTexture)
                continue;
            // A second image for the same state replaces the first.
            po->m_mapTextures[eState] = poTexture;
            po->UpdateFrameSize(eState);
        }
        else if (strTag.compare(QLatin1String("fill"), Qt::CaseInsensitive) == 0)
            po->ApplyColor(oReader, mapColorSets, true);
        else if (strTag.compare(QLatin1String("tint"), Qt::CaseInsensitive) == 0 ||
                 strTag.compare(QLatin1String("recolor"), Qt::CaseInsensitive) == 0)
            po->ApplyColor(oReader, mapColorSets, false);
        else if (strTag.compare(QLatin1String("mirror"), Qt::CaseInsensitive) == 0)
        {
            const auto bTrue = [&oReader](const char* sz)
            { return oReader.attributes().value(QLatin1String(sz)).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0; };
            const bool bHorizontal = bTrue("horizontal"), bVertical = bTrue("vertical");
            for (auto& oEntry : po->m_mapTextures)
                for (auto& oVariant : oEntry.second->m_aVariants)
                    YMultiDPITexture::bMirror(oVariant, bHorizontal, bVertical);
            oReader.skipCurrentElement();
        }
        else
            oReader.skipCurrentElement();
    }
    return po;
}

// The colour text is first looked up as the name of a colour set, then parsed as a colour. A
// parsed colour is stored in the shared map under its own text, so the next use of that text finds
// the set. Text that is neither changes nothing.
void YImageSet::ApplyColor(QXmlStreamReader& oReader, TColorSets& mapColorSets, bool bFill)
{
    const QString strColor = oReader.attributes().value(QLatin1String("color")).toString();
    // Moved up here so that the early returns below leave the reader in the right place; the
    // colour text has been copied already.
    oReader.skipCurrentElement();
    std::shared_ptr<YColorSet> poColors;
    const auto it = mapColorSets.find(strColor);
    if (it != mapColorSets.end())
        poColors = it->second;
    else
    {
        TYColor<float> clr;
        if (!YColorSet::bParse(YColorSet::oGlobalPalette(), strColor, TYColor<float>(0, 0, 0, 1), clr))
            return;
        poColors = std::make_shared<YColorSet>(strColor, clr);
        mapColorSets[strColor] = poColors;
    }
    if (!poColors)
        return;
    // States without an image of their own get a copy of the default as it is now.
    const auto itDefault = m_mapTextures.find(eStateDefault);
    // Null when the set has no default image yet; then only states with an image of their own can
    // be coloured.
    const std::shared_ptr<YMultiDPITexture> poDefault =
        itDefault == m_mapTextures.end() ? nullptr : std::make_shared<YMultiDPITexture>(*itDefault->second);
    for (int iState = 0; iState <= eStateDefault; ++iState)
    {
        const bool bOwnColour = poColors->bHasColor(iState);
        // A state with its own colour is handled even without an image and gets a copy of the
        // default. A state without one is handled only if it has an image and the set has a
        // default colour. Skipped states without an image still show the default image through
        // poTexture.
        if (!bOwnColour && !poColors->bHasColor(eStateDefault))
            continue;
        if (!bOwnColour && m_mapTextures.count(iState) == 0)
            continue;
        // The index operator inserts a null entry for a state not seen before. It has to be filled
        // or erased below, because ReleaseGL, mirroring and Draw use the entries without expecting
        // null ones.
        auto& poTexture = m_mapTextures[iState];
        if (!poTexture)
        {
            if (!poDefault)
            {
                m_mapTextures.erase(iState);
                continue;
            }
            poTexture = std::make_shared<YMultiDPITexture>(*poDefault);
        }
        for (auto& oVariant : poTexture->m_aVariants)
        {
            if (bFill)
                YMultiDPITexture::FillColor(oVariant, poColors->clrGet(iState));
            else
                YMultiDPITexture::ReleaseTexture(oVariant);
        }
    }
}

// A state without an image shows the default one; null when there is none either. The map keeps
// the ownership, so the pointer is valid only as long as the entry is.
YMultiDPITexture* YImageSet::poTexture(int iState) const
{
    auto it = m_mapTextures.find(iState);
    if (it == m_mapTextures.end())
        it = m_mapTextures.find(eStateDefault);
    return it == m_mapTextures.end() ? nullptr : it->second.get();
}

int YImageSet::nFrames(int iState) const
{
    const YMultiDPITexture* po = poTexture(iState);
    // Without an image the count is 1, so callers can treat it as a still picture.
    return po ? po->m_nFramesAcross * po->m_nFramesDown : 1;
}

void YImageSet::UpdateFrameSize(int iState)
{
    const auto it = m_mapTextures.find(iState);
    // The first image that yields a size fixes it for the whole set, so the order of the state
    // tags decides which one that is.
    if (it == m_mapTextures.end() || m_iNaturalWidth != 0 || m_iNaturalHeight != 0)
        return;
    YMultiDPITexture& o = *it->second;
    const YMultiDPITexture::SVariant* poOne = o.poVariant(1);
    if (!poOne || o.m_nFramesAcross <= 0 || o.m_nFramesDown <= 0)
        return;
    // Measured on the variant for scale 1, so the size is in logical pixels and covers a single
    // frame.
    m_iNaturalWidth = poOne->oImage.width() / o.m_nFramesAcross;
    m_iNaturalHeight = poOne->oImage.height() / o.m_nFramesDown;
    // A 64 wide image with 2 frames across and an oversize of 4 on both sides gives 32 - 8 = 24.
    // In these two modes Draw likewise leaves positive margins out of the content box.
    if (o.m_iFillMode == YMultiDPITexture::eFillNone || o.m_iFillMode == YMultiDPITexture::eFillBorder)
    {
        m_iNaturalWidth -= o.m_aiOversize[0] + o.m_aiOversize[2];
        m_iNaturalHeight -= o.m_aiOversize[1] + o.m_aiOversize[3];
    }
}

// Needs the context that owns the textures to be current; LoadUIFile takes care of that before it
// drops the sets.
void YImageSet::ReleaseGL()
{
    for (auto& oEntry : m_mapTextures)
        oEntry.second->ReleaseTextures();
}

// Needs a current OpenGL context whose vertex coordinates are logical pixels. Only the modes that
// draw a single quad use fAngle; repeat and border ignore it.
void YImageSet::Draw(const TYElementRect& rect, int iState, float fUIScale, float fOpacity,
                     TYElementRect* prectContent, int iFrame, float fAngle)
{
    YMultiDPITexture* po = poTexture(iState);
    if (!po)
        return;
    YMultiDPITexture::SVariant* poVariant = po->poVariant(fUIScale);
    YMultiDPITexture::SVariant* poOne = po->poVariant(1);
    if (!poVariant || !poOne || po->m_nFramesAcross <= 0 || po->m_nFramesDown <= 0)
        return;
    // Comes before the bind, which reads the texture name.
    YMultiDPITexture::Upload(*poVariant);
    glEnable(GL_TEXTURE_RECTANGLE);
    glBindTexture(GL_TEXTURE_RECTANGLE, poVariant->nTexture);
    // Rectangle textures cannot repeat: repeat mode draws tiles.
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Modulate multiplies the texels by the current colour, and that is how the opacity set below
    // reaches the image.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, fOpacity);

    const int iTexWidth = poVariant->oImage.width(), iTexHeight = poVariant->oImage.height();
    const int fw = iTexWidth / po->m_nFramesAcross, fh = iTexHeight / po->m_nFramesDown;
    // Frames run row by row: with 4 across, frame 6 is column 2 of row 1. The row is not wrapped,
    // so iFrame has to stay below nFrames.
    const int iColumn = iFrame % po->m_nFramesAcross, iRow = iFrame / po->m_nFramesAcross;
    // Rectangle textures are addressed in texels, not from 0 to 1.
    const float s0 = float(fw * iColumn), s1 = float(fw * (iColumn + 1));
    const float t0 = float(fh * iRow), t1 = float(fh * (iRow + 1));
    const int w1 = poOne->oImage.width() / po->m_nFramesAcross, h1 = poOne->oImage.height() / po->m_nFramesDown;
    const int* aiOver = po->m_aiOversize;

    // Between here and glEnd only vertex data may be sent, so the state is set above, and each
    // case must leave by break rather than return.
    glBegin(GL_QUADS);
    switch (po->m_iFillMode)
    {
    case YMultiDPITexture::eFillRepeat:
    {
        // One texel per device pixel: tiles of the image's size over the scale.
        const float fTileW = float(iTexWidth) / fUIScale, fTileH = float(iTexHeight) / fUIScale;
        for (float y = float(rect.vecMin.y); y < float(rect.vecMax.y); y += fTileH)
            for (float x = float(rect.vecMin.x); x < float(rect.vecMax.x); x += fTileW)
            {
                // The last tile of a row or column is cut, not squeezed: a 32 wide tile over 80
                // pixels at scale 1 ends with a piece of 16 that shows only its first 16 texels.
                const float x1 = std::min(x + fTileW, float(rect.vecMax.x));
                const float y1 = std::min(y + fTileH, float(rect.vecMax.y));
                TexturedQuad(x, y, x1, y1, 0, 0, (x1 - x) * fUIScale, (y1 - y) * fUIScale);
            }
        GrowContent(prectContent, rect);
        break;
    }
    case YMultiDPITexture::eFillBorder:
    {
        const TYElementRect b = oGrown(rect, aiOver);
        // Borders are given in logical pixels, so their texel width follows the scale: 5 at 1.5
        // becomes 8.
        const auto Texels = [fUIScale](int i) { return float(std::lround(double(i) * fUIScale)); };
        const float sl = Texels(po->m_aiBorder[0]), st = Texels(po->m_aiBorder[1]);
        const float sr = Texels(po->m_aiBorder[2]), sb = Texels(po->m_aiBorder[3]);
        // The four cuts per axis make nine cells. The corners keep the border size, and the edges
        // and the middle stretch with the rectangle.
        const float ax[4] = {float(b.vecMin.x), float(b.vecMin.x + po->m_aiBorder[0]),
                             float(b.vecMax.x - po->m_aiBorder[2]), float(b.vecMax.x)};
        const float ay[4] = {float(b.vecMin.y), float(b.vecMin.y + po->m_aiBorder[1]),
                             float(b.vecMax.y - po->m_aiBorder[3]), float(b.vecMax.y)};
        // The cuts are taken from the edges of the current frame, so bordered images can be
        // animated too.
        const float as[4] = {s0, s0 + sl, s1 - sr, s1};
        const float at[4] = {t0, t0 + st, t1 - sb, t1};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                TexturedQuad(ax[i], ay[j], ax[i + 1], ay[j + 1], as[i], at[j], as[i + 1], at[j + 1]);
        GrowContent(prectContent, oShrunkByPositive(b, aiOver));
        break;
    }
    default:
    {
        TYElementRect q;
        if (po->m_iFillMode == YMultiDPITexture::eFillStretch)
            q = oGrown(rect, aiOver);
        else if (po->m_iFillMode == YMultiDPITexture::eFillFit)
        {
            // No fitting box exists for an empty image or an invalid rectangle; the break still
            // reaches glEnd.
            if (!bFitInto(oGrown(rect, aiOver), w1, h1, q))
                break;
        }
        else
        {
            // Centres the image at its own size in the grown rectangle. With 0 to 100, a left
            // oversize of 10 and width 50, the left edge is (0 - 10 + 100 - 50) / 2 = 20.
            const int iLeft = (rect.vecMin.x - aiOver[0] + rect.vecMax.x + aiOver[2] - w1) / 2;
            const int iTop = (rect.vecMin.y - aiOver[1] + rect.vecMax.y + aiOver[3] - h1) / 2;
            q = oYRect(iLeft, iTop, iLeft + w1, iTop + h1);
        }
        TexturedQuad(float(q.vecMin.x), float(q.vecMin.y), float(q.vecMax.x), float(q.vecMax.y), s0, t0, s1, t1,
                     fAngle);
        // The content box is that of the unrotated quad, whatever the angle.
        GrowContent(prectContent,
                    po->m_iFillMode == YMultiDPITexture::eFillNone ? oShrunkByPositive(q, aiOver) : q);
        break;
    }
    }
    glEnd();
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glDisable(GL_TEXTURE_RECTANGLE);
    // Blending is switched off, not restored, so a caller that needs it must enable it again. The
    // current colour and the texture environment stay as set here.
    glDisable(GL_BLEND);
}
