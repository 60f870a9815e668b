#pragma once

// The one binary STL encoder of the engine's STL writers: an 80-byte header naming the
// build, the facet count, and 50 bytes per facet (a unit normal worked out in double
// precision, the three corners, attribute 0), all little-endian. The file is written beside
// the target, its size verified and only then renamed over the target, so a failed write
// leaves the earlier file as it was.

#include "Math/Vector3.h"

#include <QString>

#include <cstdint>
#include <functional>

class IYActionProgress;

namespace Kv
{

// Writes the three corners of facet i into pvecCorners[0..2].
using FSTLFacetCorners = std::function<void(uint32_t nFacet, TY3Vector<float>* pvecCorners)>;

// False, with "<file>: Error opening file for writing." or "<file>: Error writing file."
// and the system's cause in the error report, when the file cannot be written whole. The
// progress (may be null) hears the fraction of facets written and may abort the write,
// which then also keeps the earlier file.
bool bWriteBinarySTL(const QString& strFileName, uint32_t nFacets, const FSTLFacetCorners& fnCorners,
                     IYActionProgress* poProgress = nullptr);

} // namespace Kv
