#pragma once

// The compressor interface of the result-file writers, and the value type that owns one.
// Implementations live in extension libraries (zlib); this library exports the base's destructor.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>

namespace quenta::fcm
{

class CompressorConcept
{
public:
    virtual ~CompressorConcept();
    virtual std::unique_ptr<CompressorConcept> clone() const = 0;
    // The most bytes compress can make of n input bytes.
    virtual std::uint64_t compressed_size_bound(std::uint64_t n) const = 0;
    // Compresses all of the input into the start of the output (its size is the room); returns
    // the bytes written.
    virtual std::uint64_t compress(std::span<const std::byte> input, std::span<std::byte> output) const = 0;
};

// A polymorphic compressor with value semantics: copies clone the concept. A moved-from
// compressor holds none and must not be used.
class Compressor
{
public:
    template <typename Concept>
    requires std::is_base_of_v<CompressorConcept, Concept> Compressor(Concept implementation)
        : concept_(implementation.clone())
    {
    }
    Compressor(const Compressor& other) : concept_(other.concept_->clone()) {}
    Compressor(Compressor&& other) noexcept = default;
    Compressor& operator=(const Compressor& other)
    {
        if (this != &other)
            concept_ = other.concept_->clone();
        return *this;
    }
    Compressor& operator=(Compressor&& other) noexcept = default;
    ~Compressor() = default;

    std::uint64_t compress(std::span<const std::byte> input, std::span<std::byte> output) const
    {
        return concept_->compress(input, output);
    }
    std::uint64_t compressed_size_bound(std::uint64_t n) const { return concept_->compressed_size_bound(n); }

private:
    std::unique_ptr<CompressorConcept> concept_;
};

} // namespace quenta::fcm
