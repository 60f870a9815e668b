#pragma once

// The one binary STL encoder of the engine's STL writers: an 80-byte header naming the
// build, the facet count, and 50 bytes per facet (a unit normal worked out in double
// precision, the three corners, attribute 0), all little-endian. The facets are encoded on
// the engine's pool while the file is written (Mesh/PooledFileEncoder.h); the bytes are
// those of one thread encoding them in order. The file is written beside the target, its
// size verified and only then renamed over the target, so a failed write leaves the earlier
// file as it was.

#include "Math/Vector3.h"
#include "Mesh/PooledFileEncoder.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class IYActionProgress;

namespace Kv
{

// Writes the three corners of facet i into pvecCorners[0..2]. Called from several pool
// threads at once, for the facets in any order: it may only read what they share.
using FSTLFacetCorners = std::function<void(uint32_t nFacet, TY3Vector<float>* pvecCorners)>;

// False, with "<file>: Error opening file for writing." or "<file>: Error writing file."
// and the system's cause in the error report, when the file cannot be written whole. The
// progress (may be null) hears the fraction of facets written and may abort the write,
// which then also keeps the earlier file.
bool bWriteBinarySTL(const QString& strFileName, uint32_t nFacets, const FSTLFacetCorners& fnCorners,
                     IYActionProgress* poProgress = nullptr);

// The same for writers that cut their facets into chunks of their own: fnEncode appends
// chunk c's facets, in file order, each nSTLFacetSize bytes from pEncodeSTLFacet; the chunks
// together hold nFacets facets (the write fails otherwise).
bool bWriteBinarySTLChunks(const QString& strFileName, uint32_t nFacets, uint32_t nChunks,
                           const FEncodeChunk& fnEncode, IYActionProgress* poProgress);
constexpr size_t nSTLFacetSize = 50;
// Encodes a facet of three corners at p; returns the end of its bytes.
char* pEncodeSTLFacet(char* p, const TY3Vector<float>* pvecCorners);

// Facets per chunk the writers cut: enough to keep the writes few and a round of chunks
// per thread small.
constexpr uint32_t nSTLFacetsPerChunk = 1 << 13;

} // namespace Kv
