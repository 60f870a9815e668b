#pragma once

// The export of an image map: the map rendered at the recipe's voxel size, one pixel per
// voxel, written as an 8-bit grey PNG.

#include "FileIO/ExportShaper.h"

namespace Kv
{

// "ExportMapToPNGFile": "mapInput" (fitted to its native pixel size at the recipe's voxel
// size when it was never fitted, then prepared without an object) into "strFileName".
class CExportMapToPNGFile : public TTypedShaper<CExportMapToPNGFile, CExportShaper>
{
protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CUVMap> m_poInput{this, SMapInput{QStringLiteral("mapInput")}};
    TParam<QString> m_strFileName{this, SFile{QStringLiteral("strFileName"), QStringLiteral("Output file"),
                                              QString(), QString(), QString(), false}};
};

} // namespace Kv
