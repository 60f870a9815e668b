#pragma once

// NIfTI-1 images as voxel domains. The reader keeps the image's data type as the domain's value
// type; the writers store inside flags as 8-bit values or double values, one file per image
// (".nii", or ".nii.gz" compressed).

#include "quenta/util/voxel_domain.h"

#include <memory>
#include <string>

namespace quenta::util
{

// Whether the name ends in ".nii" or ".nii.gz", in any case. Nothing is opened.
bool is_nifti(const std::string& filename);

// A VoxelDomainData whose value type follows the image's data type (unsigned char, short, int,
// float, double, signed char, unsigned short, unsigned int, long long, unsigned long long). The
// image must have one volume and an axis-aligned, unflipped transform.
std::unique_ptr<VoxelDomain<3>> read_nifti_domain(const std::string& filename);

// Writes the inside flags of any domain, one byte per voxel (1 inside, 0 outside). The file is
// replaced only once the new one is written whole.
void dump_to_nifti(const VoxelDomain<3>& domain, const std::string& filename);

// bool: the flags, one byte per voxel; double: the values.
template <typename T> void dump_to_nifti(const VoxelDomainData<3, T>& domain, const std::string& filename);

template <> void dump_to_nifti<bool>(const VoxelDomainData<3, bool>& domain, const std::string& filename);
template <> void dump_to_nifti<double>(const VoxelDomainData<3, double>& domain, const std::string& filename);

} // namespace quenta::util
