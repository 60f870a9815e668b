#pragma once

// Mesh files: one call writes a mesh view to a file in a format. Every format goes through
// the same write beside the target, check and rename, so that a failed or aborted write
// leaves an earlier file as it was. 3MF is written by the writer its owner installs when the
// engine loads (it lives above this layer); without one the 3MF write fails with an error.
//
// A new format: a value of EMeshFormat, its case in bWriteMeshFile (MeshFormats.cpp) and its
// name in strMeshFormatName.

#include "Mesh/MeshFileWriters.h"
#include "Mesh/MeshView.h"

#include <QString>

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

class IYActionProgress;

namespace Kv
{

enum class EMeshFormat
{
    BinarySTL,
    OBJ,
    ThreeMF,
    ASCIISTL,
};

// "STL" (either STL), "OBJ", "3MF": the format's name in messages.
QString strMeshFormatName(EMeshFormat eFormat);

// How a format writes what the view holds.
struct SMeshFileStyle
{
    // OBJ: how its numbers are written.
    EOBJNumbers eOBJNumbers = EOBJNumbers::Fixed6;
    // OBJ: faces of four corners written after the view's triangles, as a mesher gave them
    // (other formats take the view's triangles only, where such quads come split).
    const std::vector<std::array<uint32_t, 4>>* paQuads = nullptr;
};

// The live triangles of the view (through its placement) as a file of the format. False with
// the reason in the error report: "<file>: Nothing to write into the <format> file" for a view
// without triangles, the encoders' and file errors otherwise; false without a reason when the
// progress (may be null) asks to stop.
bool bWriteMeshFile(const CMeshView& oMesh, const QString& strPath, EMeshFormat eFormat,
                    IYActionProgress* poProgress, const SMeshFileStyle& oStyle = {});

// The 3MF writer: the view as one mesh object, written beside the target and renamed over it.
using F3MFWriter = bool (*)(const CMeshView& oMesh, const std::filesystem::path& oPath,
                            IYActionProgress* poProgress);
void Set3MFWriter(F3MFWriter pfnWriter);
F3MFWriter pfn3MFWriter();

} // namespace Kv
