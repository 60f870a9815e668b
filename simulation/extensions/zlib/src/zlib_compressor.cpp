#include "quenta/zlib/zlib_compressor.h"

#include "quenta/util/logging.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace quenta::zlib
{
namespace
{

constexpr auto max_length = static_cast<std::uint64_t>(std::numeric_limits<uLong>::max());

void check_length(std::uint64_t size)
{
    // Cut to zlib's length type, a size would give a corrupt stream.
    if (!(size <= max_length))
        util::assertion_failed("size <= std::numeric_limits<uLong>::max( )",
                               "zlib cannot take " + std::to_string(size) + " bytes in one call");
}

} // namespace

std::unique_ptr<fcm::CompressorConcept> Zlib::clone() const
{
    return std::make_unique<Zlib>(*this);
}

std::uint64_t Zlib::compressed_size_bound(std::uint64_t n) const
{
    check_length(n);
    return static_cast<std::uint64_t>(compressBound(static_cast<uLong>(n)));
}

std::uint64_t Zlib::compress(std::span<const std::byte> input, std::span<std::byte> output) const
{
    check_length(input.size());
    uLongf length = static_cast<uLongf>(std::min<std::uint64_t>(output.size(), max_length));
    const int code =
        ::compress(reinterpret_cast<Bytef*>(output.data()), &length,
                   reinterpret_cast<const Bytef*>(input.data()), static_cast<uLong>(input.size()));
    if (code != Z_OK)
        throw std::runtime_error("zlib compression failed [" + std::to_string(code) + "].");
    return static_cast<std::uint64_t>(length);
}

} // namespace quenta::zlib
