#pragma once

// The general purpose flag bits of the zip format that the archive reader and writer test or set.
namespace Kv::ZipFlags
{
constexpr unsigned long nEncrypted = 0x0001;
constexpr unsigned long nDataDescriptor = 0x0008;
constexpr unsigned long nUtf8Name = 0x0800;
} // namespace Kv::ZipFlags
