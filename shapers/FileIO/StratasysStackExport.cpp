#include "FileIO/StratasysStackExport.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/ZSlice.h"
#include "Framework/FileParameter.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "Resampling/VoxelIntResampler.h"
#include "Runtime/Error.h"
#include "Runtime/SafeSaveFile.h"
#include "Runtime/Translation.h"
#include "SparseField/SparseField.h"

#include <QBuffer>
#include <QImage>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

namespace Kv
{

namespace
{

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
    std::shared_ptr<TZSlice<S32BitColor>> poColor;
    std::shared_ptr<CDensityField::CZSlice> poDensity; // may be empty: everything inside

    // False outside; else the pixel's colour in Lab (laid over the base colour where the
    // colour is translucent inside a density field).
    bool bInside(int c, int r, const TYColor<float>& clrBase, TYColor<float>& clrLab) const
    {
        if (poDensity)
        {
            const TDensity* pt = poDensity->ptRow(poDensity->m_rc.vecMin.y + r);
            if (pt[c] < 32768)
                return false;
        }
        const S32BitColor& o = poColor->ptRow(poColor->m_rc.vecMin.y + r)[c];
        TYColor<float> clr(o.r / 255.0f, o.g / 255.0f, o.b / 255.0f, o.a / 255.0f);
        if (poDensity && o.a < 255)
        {
            clr.r = (clr.r - clrBase.r) * clr.a + clrBase.r;
            clr.g = (clr.g - clrBase.g) * clr.a + clrBase.g;
            clr.b = (clr.b - clrBase.b) * clr.a + clrBase.b;
            clr.a = (1.0f - clrBase.a) * clr.a + clrBase.a;
        }
        clr.RGBtoLab();
        clrLab = clr;
        return true;
    }
};

} // namespace

KV_REGISTER_SHAPER(CExportVoxelsToStratasysStack, "ExportVoxelsToStratasysStack", SHAPER_TYPE_OUTPUT);

CExportVoxelsToStratasysStack::SPaletteEntry::SPaletteEntry(const TYColor<float>& clr) : clrLab(clr)
{
    clrLab.RGBtoLab();
    auto fnByte = [](float f)
    { return uint32_t(std::floor(std::max(0.0f, std::min(f, 1.0f)) * 255.0f + 0.5f)); };
    uiARGB = fnByte(clr.a) << 24 | fnByte(clr.r) << 16 | fnByte(clr.g) << 8 | fnByte(clr.b);
    fLuma = clr.a * (0.299f * clr.r + 0.587f * clr.g + 0.114f * clr.b);
}

void CExportVoxelsToStratasysStack::BuildDiffusionKernel(SDiffusionTap (&aTaps)[46], int iWidth)
{
    static constexpr int aiRaw[7] = {0, 7, 5, 3, 1, 0, 0};
    int n = 0;
    float fSum = 0;
    for (int dz = 0; dz <= 2; ++dz)
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
            {
                const int iOffset = dy * iWidth + dx;
                if (dz == 0 && iOffset <= 0)
                    continue;
                const int w = aiRaw[std::abs(dx) + std::abs(dy) + dz];
                if (w == 0 || n == 46)
                    continue;
                aTaps[n++] = {dx, dy, dz, iOffset, float(w)};
                fSum += float(w);
            }
    for (SDiffusionTap& o : aTaps)
        o.weight /= fSum;
}

uint8_t CExportVoxelsToStratasysStack::byClosestColor(const TYColor<float>& clrTarget,
                                                      TYColor<float>* pclrResidual) const
{
    size_t nBest = 0;
    float fBest = FLT_MAX;
    for (size_t i = 0; i < m_aPalette.size(); ++i)
    {
        const TYColor<float>& c = m_aPalette[i].clrLab;
        const float d = (clrTarget.r - c.r) * (clrTarget.r - c.r) +
                        (clrTarget.g - c.g) * (clrTarget.g - c.g) +
                        (clrTarget.b - c.b) * (clrTarget.b - c.b) + (clrTarget.a - c.a) * (clrTarget.a - c.a);
        if (d < fBest)
        {
            fBest = d;
            nBest = i;
        }
    }
    if (pclrResidual)
    {
        const TYColor<float>& c = m_aPalette[nBest].clrLab;
        *pclrResidual = {clrTarget.r - c.r, clrTarget.g - c.g, clrTarget.b - c.b, clrTarget.a - c.a};
    }
    return uint8_t(nBest);
}

void CExportVoxelsToStratasysStack::MixtureCounts(const TYColor<float>& clrLab,
                                                  std::array<uint8_t, 256>& anCounts) const
{
    std::array<TYColor<float>, 64> aErrors{};
    anCounts.fill(0);
    TYColor<float> clrResidual;
    for (int m = 0; m < 64; ++m)
    {
        ++anCounts[byClosestColor(clrLab + aErrors[size_t(m)], &clrResidual)];
        if (m == 63)
            break;
        AddScaled(aErrors[size_t(m + 1)], clrResidual, 7.0f / 16);
        AddScaled(aErrors[size_t(std::min(m + 2, 63))], clrResidual, 5.0f / 16);
        AddScaled(aErrors[size_t(std::min(m + 3, 63))], clrResidual, 3.0f / 16);
        AddScaled(aErrors[size_t(std::min(m + 4, 63))], clrResidual, 1.0f / 16);
    }
}

uint8_t CExportVoxelsToStratasysStack::byOrderedPixel(const std::array<uint8_t, 256>& anCounts,
                                                      unsigned nLayer, int c, int r) const
{
    const int iThreshold = aThresholds[nLayer % 4][r % 4][c % 4];
    int nSum = 0;
    for (size_t k = 0; k < m_aPalette.size(); ++k)
        if ((nSum += anCounts[k]) > iThreshold)
            return uint8_t(k);
    return uint8_t(m_aPalette.size() - 1);
}

bool CExportVoxelsToStratasysStack::bSaveLayer(const QImage& oImage, unsigned nLayer)
{
    const QString strName = m_strPrefix + QStringLiteral("%1.png").arg(nLayer, 4, 10, QLatin1Char('0'));
    QByteArray ab;
    QBuffer oBuffer(&ab);
    YSafeSaveFile oFile(strName);
    if (oBuffer.open(QIODevice::WriteOnly) &&
        oImage.convertToFormat(QImage::Format_ARGB32).save(&oBuffer, "PNG") && oFile.bOpen() &&
        oFile.bWrite(ab) && oFile.bCommit())
        return true;
    if (!m_bSaveFailed.exchange(true))
        m_strFailedFile = strName;
    return false;
}

namespace
{

QImage oLayerImage(int w, int h, const std::vector<CExportVoxelsToStratasysStack::SPaletteEntry>& aPalette)
{
    QImage oImage(w, h, QImage::Format_Indexed8);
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
        const uchar* p = oImage.constScanLine(r);
        if (std::any_of(p, p + oImage.width(), [](uchar c) { return c != 0; }))
            return true;
    }
    return false;
}

} // namespace

void CExportVoxelsToStratasysStack::OrderedDitherThreadFn(unsigned nLayer,
                                                          std::shared_ptr<TZSlice<S32BitColor>> poColor,
                                                          std::shared_ptr<CDensityField::CZSlice> poDensity,
                                                          int iWidth, int iHeight)
{
    if (m_bStop)
        return;
    QImage oImage = oLayerImage(iWidth, iHeight, m_aPalette);
    const SPixels oPixels{std::move(poColor), std::move(poDensity)};
    // Neighbouring pixels mostly share their colour: the mixture of a colour is worked out
    // once for a run of pixels of that colour.
    TYColor<float> clrLab, clrMixed;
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
    if (bAnyPixel(oImage))
    {
        bSaveLayer(oImage, nLayer);
        m_bWritten = true;
    }
    else if (m_bWritten)
        m_bStop = true;
}

TShaperParameterList CExportVoxelsToStratasysStack::aGetParameters()
{
    return {std::make_shared<CDensityParameter>(QStringLiteral("denInput"), false),
            std::make_shared<CFileParameter>(QStringLiteral("strFileName"), QStringLiteral("Output file"),
                                             QString(), QString(), QString(), false),
            std::make_shared<CStringEditBoxParameter>(QStringLiteral("colInput"), QStringLiteral("Color"),
                                                      QString(), QString(), false),
            std::make_shared<CFloatEditBoxParameter>(QStringLiteral("fLayerThickness"),
                                                     QStringLiteral("Layer thickness"), 0.0f, 1, QString()),
            std::make_shared<CStringEditBoxParameter>(
                QStringLiteral("strDithering"), QStringLiteral("Dithering"), QString(), QString(), false),
            std::make_shared<CStringEditBoxParameter>(
                QStringLiteral("strMaterials"), QStringLiteral("Materials"), QString(), QString(), false)};
}

bool CExportVoxelsToStratasysStack::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                                                   IYActionProgress*)
{
    const QString strShaper = strRegisteredName(*this);
    std::shared_ptr<CDensityInstance> poInstance;
    std::shared_ptr<TColorField> poColorField;
    QString strFileName, strDithering, strMaterials;
    float fLayerThickness = 0;
    if (!poRecipe->bGetDensityArgument(oArguments, strShaper, QStringLiteral("denInput"), poInstance) ||
        !poRecipe->bGetColorArgument(oArguments, strShaper, QStringLiteral("colInput"), poColorField) ||
        !poRecipe->bGetStringArgument(oArguments, strShaper, QStringLiteral("strFileName"), strFileName) ||
        !poRecipe->bGetFloatArgument(oArguments, strShaper, QStringLiteral("fLayerThickness"),
                                     fLayerThickness, 1e-6f, FLT_MAX) ||
        !poRecipe->bGetStringArgument(oArguments, strShaper, QStringLiteral("strDithering"), strDithering))
        return false;
    bool bDiffusion = false;
    if (strDithering.compare(QLatin1String("diffusion"), Qt::CaseInsensitive) == 0)
        bDiffusion = true;
    else if (strDithering.compare(QLatin1String("ordered"), Qt::CaseInsensitive) != 0)
    {
        YSetError(YTr("ExportVoxelsToStratasysStack: Unknown dithering type: ") + strDithering);
        return false;
    }
    if (!poRecipe->bGetStringArgument(oArguments, strShaper, QStringLiteral("strMaterials"), strMaterials))
        return false;
    return bWriteStack(poInstance->poField(), poColorField, strFileName, fLayerThickness, bDiffusion,
                       strMaterials);
}

namespace
{

// The palette of "strMaterials" (names or hexadecimal colours, split at ',' or '|'): the
// transparent entry first, then up to 255 visible colours sorted by luma; the first visible
// colour is the base. False after the message for an unknown material.
bool bParseMaterials(const QString& strMaterials,
                     std::vector<CExportVoxelsToStratasysStack::SPaletteEntry>& aPalette,
                     TYColor<float>& clrBase)
{
    QStringList astrParts = strMaterials.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (astrParts.size() <= 1)
        astrParts = strMaterials.split(QLatin1Char('|'), Qt::SkipEmptyParts);

    aPalette.emplace_back(TYColor<float>::clrTransparent());
    bool bHaveBase = false;
    for (const QString& strPart : astrParts)
    {
        const QString strValue = strPart.startsWith(QLatin1Char('#')) ? strPart.mid(1) : strPart;
        bool bHex = false;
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
        if (clr.a <= 0.004f || aPalette.size() == 256)
            continue;
        if (!bHaveBase)
        {
            clrBase = clr;
            bHaveBase = true;
        }
        aPalette.emplace_back(clr);
    }
    std::stable_sort(aPalette.begin(), aPalette.end(),
                     [](const CExportVoxelsToStratasysStack::SPaletteEntry& a,
                        const CExportVoxelsToStratasysStack::SPaletteEntry& b) { return a.fLuma < b.fLuma; });
    return true;
}

// Where the layers are read and what they become: n density voxels per colour voxel, the
// density field's content box (four voxels more, within its window) and the pixels at
// 600 x 300 dots per inch.
struct SStackFrame
{
    int n = 1;
    int W = 0, H = 0;
    TYIntegerRect<int> rcPixels, rcDensity, rcColor;
};

bool bStackFrame(CDensityField& oField, const TColorField& oColorField, SStackFrame& o)
{
    const float fVoxelsPerUnit = oField.oVoxelSize().m_fVoxelsPerUnit;
    const float fRatio = fVoxelsPerUnit / oColorField.m_oVoxelSize.m_fVoxelsPerUnit;
    const int n = int(fRatio);
    if (n < 1 || std::abs(float(n) - fRatio) >= 1e-6f)
    {
        YSetError(YTr("Color and density voxel sizes have to have an integer ratio"));
        return false;
    }
    const TYIntegerBox<int>& oColorWindow = oColorField.oDataWindow();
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
    const float fPerInch = 25.4f * fVoxelsPerUnit;
    const float sx = 600.0f / fPerInch, sy = 300.0f / fPerInch;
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
SPixels oLayerPixels(CDensityField& oField, TColorField& oColorField, float z, const SStackFrame& o,
                     TVoxelIntResampler<CDensityField>& oDensityResampler,
                     TVoxelIntResampler<TColorField>& oColorResampler)
{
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
QImage oDiffusedLayer(const CExportVoxelsToStratasysStack& oExport, const SPixels& oPixels,
                      const SStackFrame& o,
                      const std::vector<CExportVoxelsToStratasysStack::SPaletteEntry>& aPalette,
                      const TYColor<float>& clrBase,
                      const CExportVoxelsToStratasysStack::SDiffusionTap (&aTaps)[46],
                      std::array<std::vector<TYColor<float>>, 3>& aaErrors)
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
            p[c] =
                oExport.byClosestColor(clrLab + aaErrors[0][size_t(r) * size_t(W) + size_t(c)], &clrResidual);
            for (const CExportVoxelsToStratasysStack::SDiffusionTap& t : aTaps)
                if (c + t.dx >= 0 && c + t.dx < W && r + t.dy >= 0 && r + t.dy < H)
                    AddScaled(aaErrors[size_t(t.dz)][size_t(r + t.dy) * size_t(W) + size_t(c + t.dx)],
                              clrResidual, t.weight);
        }
    }
    return oImage;
}

} // namespace

bool CExportVoxelsToStratasysStack::bWriteStack(const std::shared_ptr<CDensityField>& poField,
                                                const std::shared_ptr<TColorField>& poColorField,
                                                const QString& strFileName, float fLayerThickness,
                                                bool bDiffusion, const QString& strMaterials)
{
    m_aPalette.clear();
    m_bWritten = false;
    m_bStop = false;
    m_bSaveFailed = false;
    m_strFailedFile.clear();
    SStackFrame o;
    if (!bParseMaterials(strMaterials, m_aPalette, m_clrBase) || !bStackFrame(*poField, *poColorField, o))
        return false;
    const int W = o.W, H = o.H;
    if (W <= 0 || H <= 0)
        return true;

    SDiffusionTap aTaps[46];
    std::array<std::vector<TYColor<float>>, 3> aaErrors;
    if (bDiffusion)
    {
        for (auto& a : aaErrors)
            a.assign(size_t(W) * size_t(H), TYColor<float>());
        BuildDiffusionKernel(aTaps, W);
    }
    TVoxelIntResampler<CDensityField> oDensityResampler;
    TVoxelIntResampler<TColorField> oColorResampler;
    const int iDot = strFileName.lastIndexOf(QLatin1Char('.'));
    m_strPrefix = iDot < 0 ? QString() : strFileName.left(iDot);

    YThreadPool* poPool = YThreadPool::poGlobal();
    const TYIntegerBox<int> oBox = poField->oBoundingBox();
    const float fStep = poField->oVoxelSize().m_fVoxelsPerUnit * fLayerThickness;
    unsigned nLayer = 0;
    for (float z = float(oBox.vecMin.z); z < float(oBox.vecMax.z); z += fStep)
    {
        const SPixels oPixels =
            oLayerPixels(*poField, *poColorField, z, o, oDensityResampler, oColorResampler);
        if (!oPixels.poColor)
        {
            YSetError(QStringLiteral("Unexpected error during slicing"));
            poPool->WaitForWork(false);
            return false;
        }
        if (bDiffusion)
        {
            const QImage oImage = oDiffusedLayer(*this, oPixels, o, m_aPalette, m_clrBase, aTaps, aaErrors);
            std::rotate(aaErrors.begin(), aaErrors.begin() + 1, aaErrors.end());
            std::fill(aaErrors[2].begin(), aaErrors[2].end(), TYColor<float>());
            if (bAnyPixel(oImage))
            {
                bSaveLayer(oImage, nLayer++);
                m_bWritten = true;
            }
            else if (m_bWritten)
                break;
        }
        else if (!m_bWritten)
        {
            OrderedDitherThreadFn(nLayer, oPixels.poColor, oPixels.poDensity, W, H);
            if (m_bWritten)
                ++nLayer;
        }
        else
        {
            poPool->AddSynchronousWork(
                [this, nLayer, oPixels, W, H]
                { OrderedDitherThreadFn(nLayer, oPixels.poColor, oPixels.poDensity, W, H); });
            ++nLayer;
            if (m_bStop)
                break;
        }
    }
    poPool->WaitForWork(false);
    if (m_bSaveFailed)
    {
        YSetError(YTr("Error writing output file: ") + m_strFailedFile);
        return false;
    }
    return true;
}

} // namespace Kv
