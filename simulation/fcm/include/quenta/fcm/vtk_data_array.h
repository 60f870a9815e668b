#pragma once

// Arrays of the VTK result files: their descriptors, and the writers that turn them into the
// bytes of a file's appended data (raw, or in zlib-compressed blocks).

#include "quenta/fcm/compressor.h"
#include "quenta/fcm/postprocessor.h"
#include "quenta/util/nested_vector.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quenta::fcm
{

// One array to write: its name, values per tuple and values (viewed: the builder keeps them alive
// until the file is written).
struct VtkDataArray
{
    using Data = std::variant<std::span<const float>, std::span<const double>, std::span<const unsigned char>,
                              std::span<const std::uint64_t>>;

    VtkDataArray(std::string name, std::uint64_t num_fields, Data data)
        : name(std::move(name)), num_fields(num_fields), data(data)
    {
    }

    std::string name;
    std::uint64_t num_fields;
    Data data;
};

// One descriptor per evaluated postprocessor, viewing its values in the evaluated buffer.
std::vector<VtkDataArray> to_vtk_data_arrays(const EvaluatedPostprocessors& processors);

// Descriptor i has processor i's name and components and views row i of the values.
template <typename P>
std::vector<VtkDataArray> to_vtk_data_arrays(util::NestedVector<float>& values,
                                             const std::vector<P>& processors);

// Receives the bytes of every array of a file in document order and writes the appended data.
class VtuArrayWriter
{
public:
    virtual ~VtuArrayWriter() = default;
    virtual void reserve(std::uint64_t num_arrays) = 0;
    // Returns the bytes the array takes in the appended data: its share of the running offset.
    virtual std::uint64_t add(std::span<const char> bytes) = 0;
    virtual void write(std::ostream& stream) = 0;
    // Attributes of the file's root element.
    virtual std::vector<std::pair<std::string, std::string>> header_attributes() = 0;
};

// Each array as its length (u64) and its bytes; copies nothing, so the arrays live until write.
std::unique_ptr<VtuArrayWriter> make_binary_appended_writer();

// Each array in compressed blocks of 32768 bytes behind a header (u64 entries: the block count,
// the block size, the size of the last block modulo the block size, the compressed sizes).
std::unique_ptr<VtuArrayWriter> make_zlib_binary_appended_writer(Compressor compressor);

} // namespace quenta::fcm
