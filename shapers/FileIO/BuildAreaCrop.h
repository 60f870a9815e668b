#pragma once

// The exports that draw a part onto the printer's plate (the slice-image stacks and the
// Photon layers) cover the build area only: the print volume's X and Y, centred on voxel
// (0, 0). What lies outside is cut away; they say how much, so that a part that reaches past
// the plate is not lost in silence.

#include "Math/Vector3.h"

#include <QString>

#include <cstdint>

namespace Kv
{

class CDensityField;

namespace BuildArea
{

// The voxels at or above half density of the field, and how many of them lie outside the
// build area of the print volume at the field's resolution. The field's statistics are
// current (it was simplified).
struct SCrop
{
    uint64_t nSolid = 0;
    uint64_t nOutside = 0;
    double dShareOutside() const { return nSolid > 0 ? double(nOutside) / double(nSolid) : 0.0; }
};
SCrop oCrop(const CDensityField& oField, const TY3Vector<float>& vecPrintVolume);

// Logs a warning when the export cuts part of the field away: "<shaper>: 32.1 % of the part's
// voxels lie outside the build area (200 x 200 mm) and are cut away".
void WarnIfCropped(const QString& strShaper, const CDensityField& oField,
                   const TY3Vector<float>& vecPrintVolume);

} // namespace BuildArea

} // namespace Kv
