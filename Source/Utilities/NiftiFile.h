#pragma once

// The flat interface's NIfTI family: a label volume opened from a file, turned into density
// fields that are solid where the voxel's label is one of the chosen values.

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#include <vector>

// A handle even when the file cannot be read; its fields are then empty.
KV_API void* NiftiFile_NiftiFile(const char* szPath, const char* szLabels);
KV_API void NiftiFile_LogNiftiProperties(void* hFile);
KV_API TY3Vector<float> NiftiFile_vecGetOriginalOrigin(void* hFile);
KV_API TY3Vector<float> NiftiFile_vecGetOriginalVoxelSize(void* hFile);
// A new density field each call; an empty handle, with an error, when the file gave none.
KV_API void* NiftiFile_oLoadIntoDensityField(void* hFile);

namespace Kv::FlatInterface
{
// The label values of a list text: items split at ",", empty ones dropped, each read as a
// base-10 64-bit integer (0 when it is no number), in order.
std::vector<long long> anLabelsFromApi(const char* szLabels);
} // namespace Kv::FlatInterface
