#pragma once

// "ExportVoxelsToStratasysStack": a coloured part as one indexed PNG per printing layer for
// full-colour material-jetting printers, at 600 x 300 dots per inch. The shape comes from
// the density field (inside at half density), the colour from a colour field whose voxels
// are a whole multiple of the density voxels; each colour is mixed from the listed printer
// materials by ordered dithering (a 4 x 4 x 4 threshold pattern over a 64-sample mixture) or
// by error diffusion over the current and the next two layers.

#include "DensityField/DensityField.h"
#include "FileIO/ExportShaper.h"
#include "Math/Color.h"
#include "SparseField/SparseField.h"

#include <QString>

class QImage;

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Kv
{

class CExportVoxelsToStratasysStack : public CExportShaper
{
public:
    TShaperParameterList aGetParameters() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;

    // The export once its arguments are fetched: layers fLayerThickness (units) apart, the
    // materials as in "strMaterials". The density field's window grows to hold the colour
    // field's. False with the reason in the error report.
    bool bWriteStack(const std::shared_ptr<CDensityField>& poField,
                     const std::shared_ptr<TSparseField<S32BitColor, TColorSum>>& poColorField,
                     const QString& strFileName, float fLayerThickness, bool bDiffusion,
                     const QString& strMaterials);

    struct SPaletteEntry
    {
        explicit SPaletteEntry(const TYColor<float>& clr);
        TYColor<float> clrLab; // L*, a*, b*, alpha x 100
        uint32_t uiARGB = 0;   // 0xAARRGGBB
        float fLuma = 0;       // the palette's sort key
    };

    // One tap of the error diffusion kernel: the offset to a later pixel, in this layer
    // (dz 0) or one of the next two, and its share of the error.
    struct SDiffusionTap
    {
        int dx = 0, dy = 0, dz = 0;
        int offset = 0; // dy x image width + dx
        float weight = 0;
    };
    static void BuildDiffusionKernel(SDiffusionTap (&aTaps)[46], int iWidth);

    // The palette index whose Lab colour is nearest the target (the lower index on a tie);
    // the residual, when asked for, is the target minus that colour.
    uint8_t byClosestColor(const TYColor<float>& clrTarget, TYColor<float>* pclrResidual) const;

private:
    // How many of the 64 samples of a colour's mixture each palette entry takes.
    void MixtureCounts(const TYColor<float>& clrLab, std::array<uint8_t, 256>& anCounts) const;
    // The palette index of the pixel (c, r) of a layer whose colour mixes as anCounts.
    uint8_t byOrderedPixel(const std::array<uint8_t, 256>& anCounts, unsigned nLayer, int c, int r) const;
    // Renders and writes one layer by ordered dithering.
    void OrderedDitherThreadFn(unsigned nLayer, std::shared_ptr<TZSlice<S32BitColor>> poColor,
                               std::shared_ptr<CDensityField::CZSlice> poDensity, int iWidth, int iHeight);
    bool bSaveLayer(const QImage& oImage, unsigned nLayer);

    std::vector<SPaletteEntry> m_aPalette;
    TYColor<float> m_clrBase{0, 0, 0, 1};
    QString m_strPrefix;
    std::atomic<bool> m_bWritten{false};
    std::atomic<bool> m_bStop{false};
    // A layer image that could not be saved: its name, set once.
    std::atomic<bool> m_bSaveFailed{false};
    QString m_strFailedFile;
};

} // namespace Kv
