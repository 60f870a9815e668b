#pragma once

// The layer files of a density field: slice stacks (PNG or BMP pictures, SVX archives) and
// printer layer files of the outlines (CLI, EOS SLI). Each reads the field through its slices
// and writes beside its target, renaming over it once whole: a failed or aborted export leaves
// an earlier file as it was. False with the reason in the error report (an abort: no text).

#include "Math/IntVector2.h"
#include "Math/Vector3.h"

#include <QString>

class IYActionProgress;

namespace Kv
{

class CDensityField;

namespace SliceFiles
{

// One image per layer cut every layer thickness (units) from the iso bounding box's floor:
// PNG or BMP, into a zip archive or a folder, framed to the build area (print volume X and Y
// in units, centred on the origin) and scaled to the optical resolution (pixels, ignored when
// 0), with a pixel format word of CZSlice::oAsImage.
bool bWriteImageStack(const CDensityField& oField, const QString& strPath,
                      const TY3Vector<float>& vecPrintVolume, const TY2IntVector<int>& vecOpticalResolution,
                      double dLayerThickness, bool bPNG, bool bZip, int iPixelFormat,
                      IYActionProgress* poProgress);

// An SVX archive: one 8-bit grey PNG per voxel layer of the bounding box and a manifest.
bool bWriteSVX(const CDensityField& oField, const QString& strPath, IYActionProgress* poProgress);

// One layer every layer thickness (units) from the iso bounding box's floor, the partial top
// layer left out, each labelled with its top height, placed on a plate of the print volume
// (units). CLI in its ASCII or binary form; EOS SLI.
bool bWriteCLI(const CDensityField& oField, const QString& strPath, const TY3Vector<float>& vecPrintVolume,
               double dLayerThickness, IYActionProgress* poProgress, bool bASCII);
bool bWriteSLI(const CDensityField& oField, const QString& strPath, const TY3Vector<float>& vecPrintVolume,
               double dLayerThickness, IYActionProgress* poProgress);

} // namespace SliceFiles
} // namespace Kv
