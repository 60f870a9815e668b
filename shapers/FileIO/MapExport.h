#pragma once

// The export of an image map: the map rendered at the recipe's voxel size, one pixel per
// voxel, written as an 8-bit grey PNG.

#include "FileIO/ExportShaper.h"

namespace Kv
{

// "ExportMapToPNGFile": "mapInput" (fitted to its native pixel size at the recipe's voxel
// size when it was never fitted, then prepared without an object) into "strFileName".
class CExportMapToPNGFile : public CExportShaper
{
public:
    TShaperParameterList aGetParameters() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

} // namespace Kv
