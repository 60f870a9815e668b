#pragma once

// Reading STL (binary and ASCII) and OBJ file images into new mesh buffers. The readers
// build unwelded triangle soups in the file's own units; the file name only labels the
// messages. A file that cannot be read gives null and the reason in the error report; a
// partial mesh is never returned.

#include "Mesh/MeshIOData.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <utility>

namespace Kv
{

// Binary when the image has a whole facet, a non-zero count and room for all facets
// (extra bytes are ignored), else ASCII up to 1 GiB.
std::shared_ptr<CMeshIOData> poReadSTL(const QString& strFileName, const QByteArray& abBytes);
// What poReadSTL and then the mesh data's oWeldVerticesDroppingMerged with oWeldSize give
// (the weld's counts in oWeld), on a binary image without making the vertices the weld would
// drop. Null with the reason as poReadSTL; on an abort, mesh data that is not to be used.
std::shared_ptr<CMeshIOData> poReadWeldedSTL(const QString& strFileName, const QByteArray& abBytes,
                                             const CVoxelSize& oWeldSize, IYActionProgress* poProgress,
                                             std::pair<uint32_t, uint32_t>& oWeld);
// Triangles and quads; an image whose first face is an N-gon gives empty mesh data.
std::shared_ptr<CMeshIOData> poReadOBJ(const QString& strFileName, const QByteArray& abBytes);

// Reads three numbers at pText (runs of "0123456789eE-+." separated by whitespace) as
// scanf's "%f %f %f" does in the C locale, whatever the process's locale. Writes a zero
// byte behind the third run while converting and restores it, so the text must be
// writable and zero-terminated. Returns the position behind the third run, or null when
// fewer than three numbers converted.
char* ScanSTLVector(char* pText, float* pfOut);

} // namespace Kv
