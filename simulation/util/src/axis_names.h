#pragma once

// The axes' names in the voxel file readers' messages.
namespace quenta::util::detail
{
inline constexpr const char* axis_names[] = {"X", "Y", "Z"};
} // namespace quenta::util::detail
