#pragma once

// The zlib compressor of the result-file writers: each call makes one complete zlib stream at
// zlib's default level, as readers of "vtkZLibDataCompressor" blocks expect. Stateless, so any
// number of threads may use one object.

#include "quenta/fcm/compressor.h"

namespace quenta::zlib
{

class Zlib : public fcm::CompressorConcept
{
public:
    Zlib() = default;
    Zlib(const Zlib&) = default;
    ~Zlib() override = default;

    std::unique_ptr<fcm::CompressorConcept> clone() const override;
    std::uint64_t compressed_size_bound(std::uint64_t n) const override;
    // Fails with "zlib compression failed [<code>]." (for example -5 for too little room); sizes
    // beyond zlib's length type are refused.
    std::uint64_t compress(std::span<const std::byte> input, std::span<std::byte> output) const override;
};

} // namespace quenta::zlib
