#pragma once

// Writing meshes to files: any mesh view (a mesh buffer, a solid, a contouring result, a
// placed solid of an instance) as binary or ASCII STL or OBJ. Each file is written beside its target
// and renamed over it only when whole.

#include "Mesh/MeshView.h"
#include "Mesh/PooledFileEncoder.h"
#include "Runtime/SafeSaveFile.h"

#include <QString>

#include <string>
#include <vector>

class IYActionProgress;

namespace Kv
{

// One binary STL of the live triangles of every view, in list order, each vertex through its
// view's placement (divided by w when the matrix is projective). False, with "<file>: There
// is no mesh data to be written." when there is no triangle, with "<file>: Too many
// triangles for one STL file." above 0xFFFFFFFF, with "<file>: The mesh refers to a vertex it
// does not have." for an index out of range, or with the encoder's write error; the
// progress (may be null) may abort the write.
bool bWriteMeshViewsToBinarySTL(const std::vector<CMeshView>& aoViews, const QString& strFileName,
                                IYActionProgress* poProgress);
inline bool bWriteMeshViewToBinarySTL(const CMeshView& oView, const QString& strFileName,
                                      IYActionProgress* poProgress)
{
    return bWriteMeshViewsToBinarySTL({oView}, strFileName, poProgress);
}

// The live triangles of the view as ASCII STL: "solid <file's base name>", one facet record per
// triangle (its unit normal, its three corners through the placement, nine significant
// digits), "endsolid <name>". Refused as the binary writer refuses (no triangle, an index out of
// range) and with its file errors; the progress (may be null) may abort the write.
bool bWriteMeshViewToASCIISTL(const CMeshView& oView, const QString& strFileName,
                              IYActionProgress* poProgress);

// How the numbers of an OBJ file are written (C locale either way).
enum class EOBJNumbers
{
    Fixed6,      // "%f": six decimals
    Significant9 // "%.9g": nine significant digits
};

// Writes text through the safe save: an OBJ file of "v" and "f" records, in blocks, or in
// chunks encoded on the pool.
class COBJTextWriter
{
public:
    explicit COBJTextWriter(const QString& strPath) : m_oFile(strPath) {}

    // False, with "<file>: Error opening file for writing." and the cause.
    bool bOpen();
    void Vertex(const TY3Vector<float>& vec, EOBJNumbers eNumbers);
    // One face of nCorners indices counted from 0 (written from 1).
    void Face(const uint32_t* pnCorners, int nCorners);
    // Records encoded on the pool, chunk by chunk in order, after those written so far.
    void Chunks(uint32_t nChunks, const FEncodeChunk& fnEncode);
    // False, with "<file>: Error writing file." and the cause; the target is left as it was.
    bool bCommit();

private:
    void FlushWhenFull();
    void Flush();

    YSafeSaveFile m_oFile;
    std::string m_str;
};

// The positions of the view (through its placement) and its live triangles as OBJ text,
// encoded on the pool. The view's vertices are all written, in order; nothing is checked for
// emptiness here. False
// with the writer's errors, or with "<file>: The mesh refers to a vertex it does not have."
bool bWriteMeshViewToOBJ(const CMeshView& oView, const QString& strFileName, EOBJNumbers eNumbers);

} // namespace Kv
