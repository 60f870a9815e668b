#pragma once

// A coloured part as one indexed PNG per printing layer for full-colour material-jetting
// printers, at 600 x 300 dots per inch. The shape comes from the density field (inside at half
// density), the colour from a colour field whose voxels are a whole multiple of the density
// voxels; each colour is mixed from a palette of printer materials by ordered dithering (a
// 4 x 4 x 4 threshold pattern over a 64-sample mixture) or by error diffusion over the current
// and the next two layers.
//
// The writer looks nothing up: the palette, the layer thickness, the dithering and the pool
// that renders the ordered layers are handed in. Each layer file is written beside its name
// and renamed over it once whole.

#include "Math/Color.h"
#include "SparseField/SparseField.h"

#include <QString>

#include <cstdint>
#include <vector>

class YThreadPool;

namespace Kv
{

class CDensityField;

namespace ColorLayerStack
{

struct SPaletteEntry
{
    explicit SPaletteEntry(const TYColor<float>& clr);
    TYColor<float> clrLab; // L*, a*, b*, alpha x 100
    uint32_t uiARGB = 0;   // 0xAARRGGBB
    float fLuma = 0;       // the palette's sort key
};

struct SSettings
{
    // The transparent entry first, then up to 255 visible colours sorted by luma.
    std::vector<SPaletteEntry> aPalette;
    // What translucent colours inside the part are laid over: the first visible material.
    TYColor<float> clrBase{0, 0, 0, 1};
    float fLayerThickness = 0; // units
    bool bDiffusion = false;
};

// The palette of a material list (names of printer materials or hexadecimal colours
// AARRGGBB, split at ',' or '|'), replacing the settings' palette and base. False after the
// message for an unknown material.
bool bSetPalette(const QString& strMaterials, SSettings& oSettings);

// One tap of the error diffusion kernel: the offset to a later pixel, in this layer (dz 0) or
// one of the next two, and its share of the error.
struct SDiffusionTap
{
    int dx = 0, dy = 0, dz = 0;
    int offset = 0; // dy x image width + dx
    float weight = 0;
};
void BuildDiffusionKernel(SDiffusionTap (&aTaps)[46], int iWidth);

// The palette index whose Lab colour is nearest the target (the lower index on a tie); the
// residual, when asked for, is the target minus that colour.
uint8_t byClosestColor(const std::vector<SPaletteEntry>& aPalette, const TYColor<float>& clrTarget,
                       TYColor<float>* pclrResidual);

// Writes "<name without its extension>0000.png", "...0001.png", ... from the lowest layer
// holding a pixel up to the first empty layer after it. The density field's window grows to
// hold the colour field's. False with the reason in the error report.
bool bWrite(CDensityField& oField, TSparseField<S32BitColor, TColorSum>& oColorField,
            const QString& strFileName, const SSettings& oSettings, YThreadPool& oPool);

} // namespace ColorLayerStack
} // namespace Kv
