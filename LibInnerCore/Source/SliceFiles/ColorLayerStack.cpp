/*
 * Exports a colour field, with a density field as its shape, as a stack of numbered PNG layers
 * limited to a palette of print materials. bSetPalette must fill the settings first; bWrite then
 * fits a pixel frame around the object, resamples both fields at each layer height and turns
 * colours into palette indices. Error diffusion carries residuals from layer to layer and so runs
 * in sequence, while ordered dithering depends only on the pixel's position and colour and can run
 * on the pool. Both treat index 0 as empty, and an empty layer after the first written one ends
 * the stack.
 */
#include "SliceFiles/ColorLayerStack.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "Resampling/VoxelIntResampler.h"
#include "Runtime/Error.h"
#include "Runtime/SafeSaveFile.h"
#include "Runtime/Translation.h"

#include <QBuffer>
#include <QImage>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

namespace Kv::ColorLayerStack
{

namespace
{

// A material name with its colour, alpha in the top byte. 0x32 there is 50 of 255, about 0.2, for
// the translucent ones.
struct SMaterial
{
    const char* szName;
    uint32_t uiARGB;
};

// Tried in this order.
constexpr std::array<SMaterial, 19> aMaterials{{
    {"FullCure720", 0xFFFFFFAA}, {"Tango+", 0xFFFFFF64},      {"TangoBlack+", 0xFF323232},
    {"Agilus30Clr", 0x32FFFF64}, {"Agilus30Blk", 0xFF284D6C}, {"VeroFlexWT", 0xFFFFFFFF},
    {"VeroPureWht", 0xFFF0F0F0}, {"VeroBlack", 0xFF1A1A1D},   {"VeroFlexBK", 0xFF1A1A1D},
    {"VeroClear", 0x32E3E9FD},   {"VeroFlexCLR", 0x32E3E9FD}, {"VeroCyan", 0xFF005A9E},
    {"VeroFlexCY", 0xFF005A9E},  {"VeroMgnt", 0xFFA62162},    {"VeroFlexMGT", 0xFFA62162},
    {"VeroYellow", 0xFFC8BD03},  {"VeroFlexYL", 0xFFC8BD03},  {"VeroBlue", 0xFF9CD0ED},
    {"VeroGrey", 0xFFB9B9B9},
}};

// Ordered dithering thresholds by layer, row and column, each mod 4.
constexpr uint8_t aThresholds[4][4][4] = {
    {{0, 48, 6, 54}, {32, 16, 38, 22}, {4, 52, 2, 50}, {36, 20, 34, 18}},
    {{40, 24, 46, 30}, {8, 56, 14, 62}, {44, 28, 42, 26}, {12, 60, 10, 58}},
    {{3, 51, 5, 53}, {35, 19, 37, 21}, {7, 55, 1, 49}, {39, 23, 33, 17}},
    {{43, 27, 45, 29}, {11, 59, 13, 61}, {47, 31, 41, 25}, {15, 63, 9, 57}},
};

// Alpha is summed like the other channels because its error is carried along too. Nothing is
// clamped, so a colour plus its error may leave the normal range; the palette search copes with
// that.
TYColor<float> operator+(const TYColor<float>& a, const TYColor<float>& b)
{
    return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a};
}

void AddScaled(TYColor<float>& clr, const TYColor<float>& clrAdd, float f)
{
    clr.r += clrAdd.r * f;
    clr.g += clrAdd.g * f;
    clr.b += clrAdd.b * f;
    clr.a += clrAdd.a * f;
}

// What the export of one layer works with: the resampled slices over the pixel rectangle.
struct SPixels
{
    // Empty when the layer could not be sliced; bWrite tests this before it uses the pixels.
    std::shared_ptr<TZSlice<S32BitColor>> poColor;
    std::shared_ptr<CDensityField::CZSlice> poDensity; // may be empty: everything inside

    // False outside; else the pixel's colour in Lab (laid over the base colour where the
    // colour is translucent inside a density field).
    bool bInside(int c, int r, const TYColor<float>& clrBase, TYColor<float>& clrLab) const
    {
        if (poDensity)
        {
            // Rows are addressed from the slice's own lower edge while r counts from 0. Both
            // slices are resampled to the same pixel rectangle, so one (c, r) names the same spot
            // in each. A density of exactly 32768 is inside.
            const TDensity* pt = poDensity->ptRow(poDensity->m_rc.vecMin.y + r);
            if (pt[c] < 32768)
                return false;
        }
        const S32BitColor& o = poColor->ptRow(poColor->m_rc.vecMin.y + r)[c];
        TYColor<float> clr(o.r / 255.0f, o.g / 255.0f, o.b / 255.0f, o.a / 255.0f);
        // A channel of 1 at alpha 0.5 over a base of 0.2 becomes (1 - 0.2) * 0.5 + 0.2 = 0.6.
        // Without a density slice the colour keeps its alpha, so a nearly clear pixel can still
        // match the transparent palette entry and come out empty.
        if (poDensity && o.a < 255)
        {
            clr.r = (clr.r - clrBase.r) * clr.a + clrBase.r;
            clr.g = (clr.g - clrBase.g) * clr.a + clrBase.g;
            clr.b = (clr.b - clrBase.b) * clr.a + clrBase.b;
            clr.a = (1.0f - clrBase.a) * clr.a + clrBase.a;
        }
        // Blending has to be done before this step, while both colours are RGB. Palette entries go
        // through the same conversion, which makes the distances comparable.
        clr.RGBtoLab();
        clrLab = clr;
        return true;
    }
};

} // namespace

SPaletteEntry::SPaletteEntry(const TYColor<float>& clr) : clrLab(clr)
{
    clrLab.RGBtoLab();
    auto fnByte = [](float f)
    { return uint32_t(std::floor(std::max(0.0f, std::min(f, 1.0f)) * 255.0f + 0.5f)); };
    uiARGB = fnByte(clr.a) << 24 | fnByte(clr.r) << 16 | fnByte(clr.g) << 8 | fnByte(clr.b);
    fLuma = clr.a * (0.299f * clr.r + 0.587f * clr.g + 0.114f * clr.b);
}

// Fills the taps with the neighbours that are visited later: those after the pixel in its own
// layer, and a 5 x 5 patch in each of the next two. The raw weight falls with the step distance
// |dx| + |dy| + dz and is 0 from 5 steps on. For an image at least 3 pixels wide this gives 12 +
// 21 + 13 = 46 taps.
void BuildDiffusionKernel(SDiffusionTap (&aTaps)[46], int iWidth)
{
    static constexpr int aiRaw[7] = {0, 7, 5, 3, 1, 0, 0};
    int n = 0;
    float fSum = 0;
    for (int dz = 0; dz <= 2; ++dz)
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
            {
                const int iOffset = dy * iWidth + dx;
                // In the pixel's own layer an offset of 0 or less is the pixel itself or one
                // already decided, where an error could no longer have any effect.
                if (dz == 0 && iOffset <= 0)
                    continue;
                const int w = aiRaw[std::abs(dx) + std::abs(dy) + dz];
                if (w == 0 || n == 46)
                    continue;
                aTaps[n++] = {dx, dy, dz, iOffset, float(w)};
                fSum += float(w);
            }
    // Makes the weights add up to 1, so the whole residual is handed on. The 46 raw weights sum to
    // 48 + 59 + 25 = 132, and the next pixel in the row gets 7/132.
    for (SDiffusionTap& o : aTaps)
        o.weight /= fSum;
}

// Searches for the smallest squared distance over the three Lab channels and alpha. The palette
// needs at least one entry, and at most 256 for the index to fit the return type. The residual is
// target minus chosen colour, so adding it to later targets makes up for the mismatch.
uint8_t byClosestColor(const std::vector<SPaletteEntry>& aPalette, const TYColor<float>& clrTarget,
                       TYColor<float>* pclrResidual)
{
    size_t nBest = 0;
    float fBest = FLT_MAX;
    for (size_t i = 0; i < aPalette.size(); ++i)
    {
        const TYColor<float>& c = aPalette[i].clrLab;
        const float d = (clrTarget.r - c.r) * (clrTarget.r - c.r) +
                        (clrTarget.g - c.g) * (clrTarget.g - c.g) +
                        (clrTarget.b - c.b) * (clrTarget.b - c.b) + (clrTarget.a - c.a) * (clrTarget.a - c.a);
        // Strictly smaller, so of two equally close entries the one with the lower index wins.
        if (d < fBest)
        {
            fBest = d;
            nBest = i;
        }
    }
    if (pclrResidual)
    {
        const TYColor<float>& c = aPalette[nBest].clrLab;
        *pclrResidual = {clrTarget.r - c.r, clrTarget.g - c.g, clrTarget.b - c.b, clrTarget.a - c.a};
    }
    return uint8_t(nBest);
}

// Rebuilds the palette from a list separated by commas or, when that yields no more than one part,
// by bars. Each part is a hexadecimal ARGB value, with or without #, or a material name in any
// case. An unknown part sets the error and returns false, with the palette filled only up to that
// point.
bool bSetPalette(const QString& strMaterials, SSettings& oSettings)
{
    std::vector<SPaletteEntry>& aPalette = oSettings.aPalette;
    aPalette.clear();
    QStringList astrParts = strMaterials.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (astrParts.size() <= 1)
        astrParts = strMaterials.split(QLatin1Char('|'), Qt::SkipEmptyParts);

    // The entry for empty pixels goes in before any material, and the sort at the end relies on
    // that.
    aPalette.emplace_back(TYColor<float>::clrTransparent());
    bool bHaveBase = false;
    for (const QString& strPart : astrParts)
    {
        const QString strValue = strPart.startsWith(QLatin1Char('#')) ? strPart.mid(1) : strPart;
        bool bHex = false;
        // Hexadecimal is tried before the names. The alpha digits matter: FF0000 reads as alpha 0
        // and is dropped further down, while FFFF0000 is opaque red.
        uint32_t uiARGB = strValue.toUInt(&bHex, 16);
        if (!bHex)
        {
            const auto it =
                std::find_if(aMaterials.begin(), aMaterials.end(),
                             [&](const SMaterial& o)
                             { return strValue.compare(QLatin1String(o.szName), Qt::CaseInsensitive) == 0; });
            if (it == aMaterials.end())
            {
                YSetError(YTr("Project.ExportVoxelsToStratasysStack: Unknown material / color: ") + strPart);
                return false;
            }
            uiARGB = it->uiARGB;
        }
        const TYColor<float> clr(float((uiARGB >> 16) & 0xFF) / 255.0f, float((uiARGB >> 8) & 0xFF) / 255.0f,
                                 float(uiARGB & 0xFF) / 255.0f, float(uiARGB >> 24) / 255.0f);
        // The limit lies just above 1/255, so alpha bytes 0 and 1 are skipped. Indices are single
        // bytes, so 256 entries is the maximum, the transparent one included.
        if (clr.a <= 0.004f || aPalette.size() == 256)
            continue;
        // The first accepted colour becomes the base that translucent voxels are laid over. It is
        // noted here because the sort loses the order of the list.
        if (!bHaveBase)
        {
            oSettings.clrBase = clr;
            bHaveBase = true;
        }
        aPalette.emplace_back(clr);
    }
    // Goes from dark to light. The transparent entry has brightness 0 and was added first, so a
    // stable sort keeps it at index 0 even next to pure black, which also has 0. The writers use
    // index 0 for pixels outside.
    std::stable_sort(aPalette.begin(), aPalette.end(),
                     [](const SPaletteEntry& a, const SPaletteEntry& b) { return a.fLuma < b.fLuma; });
    return true;
}

namespace
{

QImage oLayerImage(int w, int h, const std::vector<SPaletteEntry>& aPalette)
{
    QImage oImage(w, h, QImage::Format_Indexed8);
    // 23622 dots per metre are 600 per inch and 11811 are 300, the same resolutions bStackFrame
    // uses. The pixels themselves are not set here; the caller has to write every one.
    oImage.setDotsPerMeterX(23622);
    oImage.setDotsPerMeterY(11811);
    QVector<QRgb> aTable;
    for (const auto& o : aPalette)
        aTable << o.uiARGB;
    oImage.setColorTable(aTable);
    return oImage;
}

bool bAnyPixel(const QImage& oImage)
{
    for (int r = 0; r < oImage.height(); ++r)
    {
        // Looks only at the first width() bytes, since scan lines can end in padding with
        // arbitrary content.
        const uchar* p = oImage.constScanLine(r);
        if (std::any_of(p, p + oImage.width(), [](uchar c) { return c != 0; }))
            return true;
    }
    return false;
}

// A layer's PNG bytes: the indexed picture as 32-bit colour.
bool bEncodeLayer(const QImage& oImage, QByteArray& ab)
{
    QBuffer oBuffer(&ab);
    return oBuffer.open(QIODevice::WriteOnly) &&
           oImage.convertToFormat(QImage::Format_ARGB32).save(&oBuffer, "PNG");
}

// One run of the writer: the settings, where the layer files go, and the first file that could
// not be written.
class CStackWriter
{
public:
    CStackWriter(const SSettings& oSettings, const QString& strPrefix)
        : m_aPalette(oSettings.aPalette), m_clrBase(oSettings.clrBase), m_strPrefix(strPrefix)
    {
    }

    // How many of the 64 samples of a colour's mixture each palette entry takes.
    void MixtureCounts(const TYColor<float>& clrLab, std::array<uint8_t, 256>& anCounts) const;
    // The palette index of the pixel (c, r) of a layer whose colour mixes as anCounts.
    uint8_t byOrderedPixel(const std::array<uint8_t, 256>& anCounts, unsigned nLayer, int c, int r) const;
    // One layer by ordered dithering; any thread.
    QImage oOrderedLayer(unsigned nLayer, const SPixels& oPixels, int iWidth, int iHeight) const;
    // Writes layer nLayer's file from its PNG bytes (bEncoded false: they could not be made).
    bool bSaveLayer(const QByteArray& ab, bool bEncoded, unsigned nLayer);
    bool bSaveLayer(const QImage& oImage, unsigned nLayer)
    {
        QByteArray ab;
        const bool bEncoded = bEncodeLayer(oImage, ab);
        return bSaveLayer(ab, bEncoded, nLayer);
    }

    // A reference, so the settings given to the constructor must outlive the writer.
    const std::vector<SPaletteEntry>& m_aPalette;
    const TYColor<float> m_clrBase;
    const QString m_strPrefix;
    // A layer image that could not be saved: its name, the first one.
    bool m_bSaveFailed = false;
    QString m_strFailedFile;
};

// Dithers one colour along a line of 64 samples and counts the picks, so the counts add up to 64.
// A colour midway between two entries gives about 32 for each.
void CStackWriter::MixtureCounts(const TYColor<float>& clrLab, std::array<uint8_t, 256>& anCounts) const
{
    std::array<TYColor<float>, 64> aErrors{};
    anCounts.fill(0);
    TYColor<float> clrResidual;
    for (int m = 0; m < 64; ++m)
    {
        ++anCounts[byClosestColor(m_aPalette, clrLab + aErrors[size_t(m)], &clrResidual)];
        if (m == 63)
            break;
        // The shares add up to 16/16. Near the end they fold onto the last sample so that no error
        // is lost: from sample 61, sample 62 gets 7/16 and sample 63 gets 9/16.
        AddScaled(aErrors[size_t(m + 1)], clrResidual, 7.0f / 16);
        AddScaled(aErrors[size_t(std::min(m + 2, 63))], clrResidual, 5.0f / 16);
        AddScaled(aErrors[size_t(std::min(m + 3, 63))], clrResidual, 3.0f / 16);
        AddScaled(aErrors[size_t(std::min(m + 4, 63))], clrResidual, 1.0f / 16);
    }
}

uint8_t CStackWriter::byOrderedPixel(const std::array<uint8_t, 256>& anCounts, unsigned nLayer, int c,
                                     int r) const
{
    // The table holds each value from 0 to 63 once, so a 4 x 4 x 4 block of one colour reproduces
    // the counts exactly. With counts 16 and 48 for the first two entries, threshold 15 picks
    // entry 0 and threshold 16 picks entry 1.
    const int iThreshold = aThresholds[nLayer % 4][r % 4][c % 4];
    int nSum = 0;
    for (size_t k = 0; k < m_aPalette.size(); ++k)
        if ((nSum += anCounts[k]) > iThreshold)
            return uint8_t(k);
    // Not reached with counts from MixtureCounts: their sum of 64 exceeds the highest threshold,
    // 63.
    return uint8_t(m_aPalette.size() - 1);
}

bool CStackWriter::bSaveLayer(const QByteArray& ab, bool bEncoded, unsigned nLayer)
{
    // Layer 7 becomes the prefix followed by 0007.png.
    const QString strName = m_strPrefix + QStringLiteral("%1.png").arg(nLayer, 4, 10, QLatin1Char('0'));
    YSafeSaveFile oFile(strName);
    if (bEncoded && oFile.bOpen() && oFile.bWrite(ab) && oFile.bCommit())
        return true;
    // A failure does not stop the export; the first name is kept and bWrite reports it at the end.
    // These fields have no lock, so saving must stay on one thread, as bFlush does after its tasks
    // are done.
    if (!m_bSaveFailed)
    {
        m_bSaveFailed = true;
        m_strFailedFile = strName;
    }
    return false;
}

QImage CStackWriter::oOrderedLayer(unsigned nLayer, const SPixels& oPixels, int iWidth, int iHeight) const
{
    QImage oImage = oLayerImage(iWidth, iHeight, m_aPalette);
    // Neighbouring pixels mostly share their colour: the mixture of a colour is worked out
    // once for a run of pixels of that colour.
    TYColor<float> clrLab, clrMixed;
    // The remembered mixture is local to the call, which lets several threads render layers
    // through the same writer.
    std::array<uint8_t, 256> anCounts{};
    bool bMixed = false;
    for (int r = 0; r < iHeight; ++r)
    {
        uchar* p = oImage.scanLine(r);
        for (int c = 0; c < iWidth; ++c)
        {
            if (!oPixels.bInside(c, r, m_clrBase, clrLab))
            {
                p[c] = 0;
                continue;
            }
            if (!bMixed || clrLab.r != clrMixed.r || clrLab.g != clrMixed.g || clrLab.b != clrMixed.b ||
                clrLab.a != clrMixed.a)
            {
                MixtureCounts(clrLab, anCounts);
                clrMixed = clrLab;
                bMixed = true;
            }
            p[c] = byOrderedPixel(anCounts, nLayer, c, r);
        }
    }
    return oImage;
}

// The ordered layers after the first written one, a round at a time: the pool renders and
// encodes the round's layers side by side, then they are written in layer order up to the
// first empty one, which ends the stack. Whichever task finishes first, the files are those of
// one thread working up the layers.
class COrderedRounds
{
public:
    COrderedRounds(CStackWriter& oWriter, YThreadPool& oPool, int iWidth, int iHeight)
        : m_oWriter(oWriter), m_oPool(oPool), m_iWidth(iWidth), m_iHeight(iHeight),
          m_nRound(2 * std::max(1u, oPool.nThreadCount()))
    {
    }

    // Layer nLayer, which follows the one added before. False once the stack has ended.
    bool bAdd(unsigned nLayer, const SPixels& oPixels)
    {
        // Only the first number of a round is stored. Task i works on m_nFirst + i, which is why
        // layers must be added without gaps.
        if (m_aoPending.empty())
            m_nFirst = nLayer;
        m_aoPending.push_back(oPixels);
        return m_aoPending.size() < m_nRound || bFlush();
    }

    // Renders and writes the pending layers. False when one of them was empty.
    bool bFlush()
    {
        struct SLayer
        {
            QByteArray ab;
            bool bAny = false, bEncoded = false;
        };
        // Sized before any task starts and never resized, so each task can fill its own element
        // without a lock.
        std::vector<SLayer> ao(m_aoPending.size());
        for (size_t i = 0; i < m_aoPending.size(); ++i)
            m_oPool.AddSynchronousWork(
                [this, &ao, i]
                {
                    const QImage oImage =
                        m_oWriter.oOrderedLayer(m_nFirst + unsigned(i), m_aoPending[i], m_iWidth, m_iHeight);
                    ao[i].bAny = bAnyPixel(oImage);
                    if (ao[i].bAny)
                        ao[i].bEncoded = bEncodeLayer(oImage, ao[i].ab);
                });
        // The tasks read m_aoPending and write to the local results, so all of them must have
        // finished before either goes away.
        m_oPool.WaitForWork(false);
        m_aoPending.clear();
        for (size_t i = 0; i < ao.size(); ++i)
        {
            // Layers of this round above the empty one are already rendered but are thrown away,
            // as a single thread would never have reached them.
            if (!ao[i].bAny)
                return false;
            m_oWriter.bSaveLayer(ao[i].ab, ao[i].bEncoded, m_nFirst + unsigned(i));
        }
        return true;
    }

private:
    CStackWriter& m_oWriter;
    YThreadPool& m_oPool;
    const int m_iWidth, m_iHeight;
    // Two layers per pool thread, and at least two. This also bounds how many resampled slices are
    // held at once.
    const size_t m_nRound;
    unsigned m_nFirst = 0;
    std::vector<SPixels> m_aoPending;
};

// Where the layers are read and what they become: n density voxels per colour voxel, the
// density field's content box (four voxels more, within its window) and the pixels at
// 600 x 300 dots per inch.
struct SStackFrame
{
    int n = 1;
    int W = 0, H = 0;
    TYIntegerRect<int> rcPixels, rcDensity, rcColor;
};

bool bStackFrame(CDensityField& oField, const TSparseField<S32BitColor, TColorSum>& oColorField,
                 SStackFrame& o)
{
    const float fVoxelsPerUnit = oField.oVoxelSize().m_fVoxelsPerUnit;
    const float fRatio = fVoxelsPerUnit / oColorField.m_oVoxelSize.m_fVoxelsPerUnit;
    // The colour voxel must span a whole number of density voxels: a ratio of 3 passes, 2.5 gives
    // n = 2 and is refused, and 0.5 gives n = 0 and is refused too.
    const int n = int(fRatio);
    if (n < 1 || std::abs(float(n) - fRatio) >= 1e-6f)
    {
        YSetError(YTr("Color and density voxel sizes have to have an integer ratio"));
        return false;
    }
    const TYIntegerBox<int>& oColorWindow = oColorField.oDataWindow();
    // The density window is grown over the colour window, scaled by n, before the boxes are read,
    // because the window limits the frame worked out below.
    if (!oField.ExpandToContain({oColorWindow.vecMin * n, oColorWindow.vecMax * n}))
    {
        YSetError(QStringLiteral("ExportVoxelsToStratasysStack: Out of memory"));
        return false;
    }
    const TYIntegerBox<int> oBox = oField.oBoundingBox();
    const TYIntegerBox<int> oWindow = oField.oDataWindow();
    const int X0 = std::max(oBox.vecMin.x - 4, oWindow.vecMin.x),
              Y0 = std::max(oBox.vecMin.y - 4, oWindow.vecMin.y);
    const int X1 = std::min(oBox.vecMax.x + 4, oWindow.vecMax.x),
              Y1 = std::min(oBox.vecMax.y + 4, oWindow.vecMax.y);
    // Density voxels per inch, with the unit taken as a millimetre. At 20 voxels per unit that is
    // 508, so 508 voxels become 600 pixels across but only 300 rows.
    const float fPerInch = 25.4f * fVoxelsPerUnit;
    const float sx = 600.0f / fPerInch, sy = 300.0f / fPerInch;
    // Each edge is rounded on its own and the size is their difference, so the pixel grid stays
    // tied to the field's origin. floor with + 0.5 rounds the same way on both sides of zero.
    const int px0 = int(std::floor(float(X0) * sx + 0.5f)), px1 = int(std::floor(float(X1) * sx + 0.5f));
    const int py0 = int(std::floor(float(Y0) * sy + 0.5f)), py1 = int(std::floor(float(Y1) * sy + 0.5f));
    o.n = n;
    o.W = px1 - px0;
    o.H = py1 - py0;
    o.rcPixels = TYIntegerRect<int>({px0, py0}, {px1, py1});
    o.rcDensity = TYIntegerRect<int>({X0, Y0}, {X1, Y1});
    o.rcColor = TYIntegerRect<int>({X0 / n, Y0 / n}, {X1 / n, Y1 / n});
    return true;
}

// The layer at height z (density voxels) resampled over the pixel rectangle; no colour
// slice when the colour field has none there.
SPixels oLayerPixels(CDensityField& oField, TSparseField<S32BitColor, TColorSum>& oColorField, float z,
                     const SStackFrame& o, TVoxelIntResampler<CDensityField>& oDensityResampler,
                     TVoxelIntResampler<TSparseField<S32BitColor, TColorSum>>& oColorResampler)
{
    // z counts density voxels, while the colour field's heights count its own voxels, n times
    // larger.
    const std::shared_ptr<TZSlice<S32BitColor>> poColorSlice =
        oColorField.poGetZSlice(z / float(o.n), nullptr);
    if (!poColorSlice)
        return {};
    const std::shared_ptr<CDensityField::CZSlice> poDensitySlice =
        oField.poGetSliceAtHeight(z, nullptr, false);
    return SPixels{
        oColorResampler.poResample(poColorSlice.get(), o.rcColor, o.rcPixels, false, false, false, false),
        poDensitySlice ? oDensityResampler.poResample(poDensitySlice.get(), o.rcDensity, o.rcPixels, false,
                                                      false, false, false)
                       : nullptr};
}

// One layer by error diffusion: each inside pixel takes the palette colour closest to its
// colour plus the error carried to it, and passes its residual on to the taps (this layer and
// the next two; the caller moves the errors on by a layer).
QImage oDiffusedLayer(const SPixels& oPixels, const SStackFrame& o,
                      const std::vector<SPaletteEntry>& aPalette, const TYColor<float>& clrBase,
                      const SDiffusionTap (&aTaps)[46], std::array<std::vector<TYColor<float>>, 3>& aaErrors)
{
    const int W = o.W, H = o.H;
    QImage oImage = oLayerImage(W, H, aPalette);
    TYColor<float> clrLab, clrResidual;
    for (int r = 0; r < H; ++r)
    {
        uchar* p = oImage.scanLine(r);
        for (int c = 0; c < W; ++c)
        {
            if (!oPixels.bInside(c, r, clrBase, clrLab))
            {
                p[c] = 0;
                continue;
            }
            // Slot 0 holds the errors meant for this layer, including those from pixels just done
            // in the same pass, so the pixel order is part of the result. Errors carried to
            // outside pixels are dropped.
            p[c] = byClosestColor(aPalette, clrLab + aaErrors[0][size_t(r) * size_t(W) + size_t(c)],
                                  &clrResidual);
            // Column and row are tested separately, so a tap past the right edge does not wrap
            // into the next row. The share of a tap outside the image is lost.
            for (const SDiffusionTap& t : aTaps)
                if (c + t.dx >= 0 && c + t.dx < W && r + t.dy >= 0 && r + t.dy < H)
                    AddScaled(aaErrors[size_t(t.dz)][size_t(r + t.dy) * size_t(W) + size_t(c + t.dx)],
                              clrResidual, t.weight);
        }
    }
    return oImage;
}

} // namespace

// Returns false on an error and true when every layer was saved. A frame without area is no error
// and writes no files.
bool bWrite(CDensityField& oField, TSparseField<S32BitColor, TColorSum>& oColorField,
            const QString& strFileName, const SSettings& oSettings, YThreadPool& oPool)
{
    SStackFrame o;
    if (!bStackFrame(oField, oColorField, o))
        return false;
    const int W = o.W, H = o.H;
    if (W <= 0 || H <= 0)
        return true;

    const bool bDiffusion = oSettings.bDiffusion;
    SDiffusionTap aTaps[46];
    std::array<std::vector<TYColor<float>>, 3> aaErrors;
    if (bDiffusion)
    {
        for (auto& a : aaErrors)
            a.assign(size_t(W) * size_t(H), TYColor<float>());
        BuildDiffusionKernel(aTaps, W);
    }
    TVoxelIntResampler<CDensityField> oDensityResampler;
    TVoxelIntResampler<TSparseField<S32BitColor, TColorSum>> oColorResampler;
    // The extension is cut off to form the prefix: "part.png" leads to part0000.png, part0001.png
    // and so on.
    const int iDot = strFileName.lastIndexOf(QLatin1Char('.'));
    CStackWriter oWriter(oSettings, iDot < 0 ? QString() : strFileName.left(iDot));
    COrderedRounds oRounds(oWriter, oPool, W, H);
    bool bWritten = false, bEnded = false;

    const TYIntegerBox<int> oBox = oField.oBoundingBox();
    // Layer step in density voxels: 20 voxels per unit and a thickness of 0.03 give 0.6, so
    // neighbouring layers may fall within the same voxel. The thickness must be above zero, or z
    // would not advance.
    const float fStep = oField.oVoxelSize().m_fVoxelsPerUnit * oSettings.fLayerThickness;
    unsigned nLayer = 0;
    for (float z = float(oBox.vecMin.z); z < float(oBox.vecMax.z); z += fStep)
    {
        const SPixels oPixels = oLayerPixels(oField, oColorField, z, o, oDensityResampler, oColorResampler);
        if (!oPixels.poColor)
        {
            YSetError(QStringLiteral("Unexpected error during slicing"));
            return false;
        }
        if (bDiffusion)
        {
            const QImage oImage =
                oDiffusedLayer(oPixels, o, oSettings.aPalette, oSettings.clrBase, aTaps, aaErrors);
            // Errors for the next layer move to slot 0 and those for the one after to slot 1. The
            // used slot comes round to the end and is cleared for a layer not touched so far.
            std::rotate(aaErrors.begin(), aaErrors.begin() + 1, aaErrors.end());
            std::fill(aaErrors[2].begin(), aaErrors[2].end(), TYColor<float>());
            if (bAnyPixel(oImage))
            {
                // The number advances only when a layer is saved, so empty layers below the object
                // use up none and the first file is 0000.
                oWriter.bSaveLayer(oImage, nLayer++);
                bWritten = true;
            }
            else if (bWritten)
                break;
        }
        else if (!bWritten)
        {
            // Up to the first layer with a pixel, one at a time.
            const QImage oImage = oWriter.oOrderedLayer(nLayer, oPixels, W, H);
            // Finding the first layer with a pixel comes before the rounds, because there an empty
            // layer would end the stack.
            if (bAnyPixel(oImage))
            {
                oWriter.bSaveLayer(oImage, nLayer++);
                bWritten = true;
            }
        }
        else if (!oRounds.bAdd(nLayer++, oPixels))
        {
            bEnded = true;
            break;
        }
    }
    // Writes the last, partly filled round. Diffusion never adds to the rounds, and after an early
    // end nothing is pending.
    if (!bDiffusion && !bEnded)
        oRounds.bFlush();
    if (oWriter.m_bSaveFailed)
    {
        YSetError(YTr("Error writing output file: ") + oWriter.m_strFailedFile);
        return false;
    }
    return true;
}

} // namespace Kv::ColorLayerStack
