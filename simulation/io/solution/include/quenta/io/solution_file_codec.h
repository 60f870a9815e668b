#pragma once

// The encoder and decoder of solution files: exactly the bytes of the version 1 layout
// (solution_file_records.h). Errors are thrown as std::system_error of the generic category:
// result_out_of_range when the bytes end before an item, or a count announces more elements than
// the bytes left can hold (nothing is allocated for it); bad_message for a variant index past its
// alternatives; invalid_argument for a variant without a value on writing; no_buffer_space when
// the output would not fit. Decoding stops after the body: trailing bytes are ignored.

#include "quenta/io/solution_file_records.h"

#include <cstddef>
#include <vector>

namespace quenta::io
{

template <typename Buffer> class Serializer;
template <typename Buffer> class Deserializer;

template <> class Serializer<std::vector<std::byte>>
{
public:
    // Appends the encoding of the file.
    void serialize(const v1::KvFile& file);

    const std::vector<std::byte>& data() const { return data_; }
    std::vector<std::byte>&& take() && { return std::move(data_); }

private:
    std::vector<std::byte> data_;
};

template <> class Deserializer<std::vector<char>>
{
public:
    explicit Deserializer(std::vector<char> bytes) : bytes_(std::move(bytes)) {}

    // Decodes one file from byte 0.
    void deserialize(v1::KvFile& file) const;

private:
    std::vector<char> bytes_;
};

} // namespace quenta::io
