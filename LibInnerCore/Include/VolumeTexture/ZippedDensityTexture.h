#pragma once

// Volume textures of density fields written as zip archives, for viewers outside the engine.

#include "DensityField/DensityField.h"
#include "SparseField/8BitColorField.h"

#include <QString>

#include <memory>

namespace Kv
{

// Builds the volume texture of the field (and of the colour field, when given) with the
// largest 3D texture edge nMaxTextureSize, nPrecision bits per density voxel (4, 5 or 8) and
// nLevel halvings of both fields, and writes it to the path. False with the reason in the
// error report; an existing file at the path is then unchanged.
bool GenerateZippedDensityTexture(std::shared_ptr<CDensityField> poField, std::shared_ptr<C8BitColorField> poColor,
                                  unsigned int nMaxTextureSize, unsigned int nPrecision, unsigned int nLevel,
                                  const QString& strPath);
// The same with the solid voxels coloured at random (the same colours on every run).
bool GenerateZippedDensityTextureWithRandomColor(std::shared_ptr<CDensityField> poField, unsigned int nMaxTextureSize,
                                                 unsigned int nPrecision, unsigned int nLevel, const QString& strPath);
// The colour field of the random variant: a random index at every voxel at or above half
// density, 0 elsewhere, dilated by one voxel. Empty when memory ran out.
std::shared_ptr<C8BitColorField> poRandomColorField(const CDensityField& oField);

} // namespace Kv
