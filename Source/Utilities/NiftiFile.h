#pragma once

// The flat interface's NIfTI family: a label volume opened from a file, turned into density
// fields that are solid where the voxel's label is one of the chosen values.

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#include <vector>

#define KV_FLAT_LIST "Utilities/NiftiFileExports.inc"
#include "Utilities/FlatDeclare.inc"

namespace Kv::FlatInterface
{
// The label values of a list text: items split at ",", empty ones dropped, each read as a
// base-10 64-bit integer (0 when it is no number), in order.
std::vector<long long> anLabelsFromApi(const char* szLabels);
} // namespace Kv::FlatInterface
