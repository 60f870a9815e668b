#pragma once

// A map's picture as a file: the slice its preparation rendered, as an 8-bit grey PNG with
// the highest row at the top, written beside the path and renamed over it once whole.

#include <QString>

namespace Kv
{

class CUVMap;

namespace MapFiles
{

// False when the map holds no prepared slice (its preparation has reported why) or with the
// file's error in the report; an earlier file at the path is then left as it was.
bool bWritePNG(const CUVMap& oMap, const QString& strPath);

} // namespace MapFiles
} // namespace Kv
