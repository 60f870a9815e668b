#pragma once

// QZD files: one boolean voxel domain. A 78-byte little-endian header (magic numbers 69 as int32
// and int16, three int64 voxel counts, origin and lengths as three doubles each) followed by one
// uint16 per voxel in flat order; 32767 and above is inside. The writer stores 65535 and 0.

#include "quenta/util/voxel_domain.h"

#include <filesystem>
#include <memory>
#include <string>

namespace quenta::util
{

// Whether the name ends in ".qzd", in any case. Nothing is opened.
bool is_qzd_file(const std::string& filename);

std::unique_ptr<VoxelDomainData<3, bool>> read_binary_voxel(const std::filesystem::path& filename);

// Replaces the file only once the new one is written whole; a failed write leaves it as it was.
void write_binary_voxel(const std::filesystem::path& filename, const VoxelDomainData<3, bool>& domain);

} // namespace quenta::util
