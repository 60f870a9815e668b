/*
 * Writes a map's current slice to an 8-bit PNG file, and returns false without writing when the
 * map has no slice.
 */
#include "UVMap/MapPicture.h"

#include "UVMap/UVMap.h"

namespace Kv::MapFiles
{

bool bWritePNG(const CUVMap& oMap, const QString& strPath)
{
    const std::shared_ptr<CDensityField::CZSlice>& poSlice = oMap.oSlice();
    if (!poSlice)
        return false;
    return poSlice->bWriteToImageFile(strPath, QStringLiteral("PNG"), nullptr, nullptr, nullptr,
                                      CDensityField::CZSlice::PF_8BIT);
}

} // namespace Kv::MapFiles
