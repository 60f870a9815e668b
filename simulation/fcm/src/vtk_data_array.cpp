/*
 * Turns postprocessing results into VTK data arrays and writes array bytes as appended binary
 * data, plain or compressed. Both writers take arrays through add, which returns the number of
 * bytes that write will emit for the array, and write puts them out in the order they were added.
 * The plain writer only remembers where the bytes are, whereas the compressed one does its work in
 * add.
 */
#include "quenta/fcm/vtk_data_array.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <omp.h>

namespace quenta::fcm
{

CompressorConcept::~CompressorConcept() = default;

std::vector<VtkDataArray> to_vtk_data_arrays(const EvaluatedPostprocessors& processors)
{
    std::vector<VtkDataArray> arrays;
    arrays.reserve(processors.num_postprocessors());
    for (const PostprocessedData& processor : processors.processor_data())
        arrays.emplace_back(
            processor.name, processor.num_fields,
            std::visit([](auto span) -> VtkDataArray::Data
                       { return std::span<const typename decltype(span)::element_type>(span); },
                       processor.data));
    return arrays;
}

// Row i of values belongs to processors[i], so values needs at least as many rows as there are
// processors. The spans made here point into values.
template <typename P>
std::vector<VtkDataArray> to_vtk_data_arrays(util::NestedVector<float>& values,
                                             const std::vector<P>& processors)
{
    std::vector<VtkDataArray> arrays;
    arrays.reserve(processors.size());
    for (std::size_t i = 0; i < processors.size(); ++i)
    {
        const util::Span<float> row = values.span(i);
        arrays.emplace_back(processors[i].name(), processors[i].num_fields(),
                            std::span<const float>(row.data(), row.size()));
    }
    return arrays;
}

template std::vector<VtkDataArray> to_vtk_data_arrays(util::NestedVector<float>&,
                                                      const std::vector<Postprocessor<3>>&);
template std::vector<VtkDataArray> to_vtk_data_arrays(util::NestedVector<float>&,
                                                      const std::vector<GridPostprocessor<3>>&);

namespace
{

template <typename Header> std::string header_type()
{
    return "UInt" + std::to_string(8 * sizeof(Header));
}

template <typename Header> void write_little_endian(std::ostream& stream, Header value)
{
    // The machine is little-endian (x86-64): the bytes go out as they are.
    stream.write(reinterpret_cast<const char*>(&value), sizeof(Header));
}

// Stores spans, not bytes: the arrays passed to add must stay alive and unchanged until write has
// run.
template <typename Header> class VtuAppendedBuffer final : public VtuArrayWriter
{
public:
    void reserve(std::uint64_t num_arrays) override { arrays_.reserve(num_arrays); }

    std::uint64_t add(std::span<const char> bytes) override
    {
        arrays_.push_back(bytes);
        // Counts the length prefix too: 100 bytes with an 8-byte header take 108.
        return bytes.size() + sizeof(Header);
    }

    void write(std::ostream& stream) override
    {
        for (const auto& bytes : arrays_)
        {
            write_little_endian<Header>(stream, static_cast<Header>(bytes.size()));
            stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
    }

    std::vector<std::pair<std::string, std::string>> header_attributes() override
    {
        return {{"header_type", header_type<Header>()}};
    }

private:
    std::vector<std::span<const char>> arrays_;
};

// Compresses in add and keeps the result, so the caller's bytes are not needed afterwards. For
// each array, buffer_ holds a header of n + 3 entries followed by the compressed blocks without
// gaps. block_size_ must not be 0, since add divides by it.
template <typename Header> class VtuCompressedBuffer final : public VtuArrayWriter
{
public:
    VtuCompressedBuffer(std::uint64_t block_size, Compressor compressor, std::string compressor_name)
        : block_size_(block_size), compressor_(std::move(compressor)),
          compressor_name_(std::move(compressor_name))
    {
    }

    void reserve(std::uint64_t) override {}

    std::uint64_t add(std::span<const char> bytes) override
    {
        const std::uint64_t size = bytes.size();
        // Rounds up: 70000 bytes in blocks of 32768 give n = 3, with 4464 bytes in the last block
        // and 6 header entries. Empty input gives n = 0 and a header alone.
        const std::uint64_t n = (size + block_size_ - 1) / block_size_;
        const std::uint64_t bound = compressor_.compressed_size_bound(block_size_);
        const std::uint64_t header_bytes = (n + 3) * sizeof(Header);
        std::vector<Header> header(n + 3, 0);
        header[0] = static_cast<Header>(n);
        header[1] = static_cast<Header>(block_size_);
        // Is 0 when the last block is full, as for 65536 bytes in two blocks of 32768.
        header[2] = static_cast<Header>(size % block_size_);

        // The worst case for all blocks at once; each block is compressed into its own slot, on
        // every core (blocks are independent), then the slots are closed up in order.
        const std::size_t start = buffer_.size();
        buffer_.resize(start + header_bytes + n * bound);
        // Taken after the resize, which may move the storage; the buffer must not grow while
        // threads write through this pointer.
        std::byte* slots = buffer_.data() + start + header_bytes;
        const auto* input = reinterpret_cast<const std::byte*>(bytes.data());
        // An exception must not leave an OpenMP region, so the first one is kept here and rethrown
        // after the threads have joined. The remaining blocks are still processed.
        std::exception_ptr failure;
#pragma omp parallel if (n > 1)
        {
            const Compressor compressor = compressor_;
#pragma omp for schedule(dynamic)
            for (std::int64_t k = 0; k < static_cast<std::int64_t>(n); ++k)
            {
                const std::uint64_t begin = static_cast<std::uint64_t>(k) * block_size_;
                const std::uint64_t length = std::min(block_size_, size - begin);
                try
                {
                    header[static_cast<std::size_t>(k) + 3] = static_cast<Header>(compressor.compress(
                        std::span<const std::byte>(input + begin, length),
                        std::span<std::byte>(slots + static_cast<std::uint64_t>(k) * bound, bound)));
                }
                catch (...)
                {
#pragma omp critical(quenta_vtu_compression_failure)
                    if (!failure)
                        failure = std::current_exception();
                }
            }
        }
        if (failure)
        {
            // Drops the unfinished array, so that write still finds the earlier ones intact.
            buffer_.resize(start);
            std::rethrow_exception(failure);
        }
        std::uint64_t total = 0;
        for (std::uint64_t k = 0; k < n; ++k)
        {
            const auto length = static_cast<std::uint64_t>(header[k + 3]);
            // While no block exceeds bound, total is at most k * bound, so moving in ascending
            // order spares the blocks still to come. With bound 100 and lengths 40 and 60, block 1
            // moves from 100 to 40. Source and target can overlap, hence memmove.
            if (total != k * bound)
                std::memmove(slots + total, slots + k * bound, length);
            total += length;
        }
        // Comes after the loop because the header contains the compressed lengths.
        std::memcpy(buffer_.data() + start, header.data(), header_bytes);
        buffer_.resize(start + header_bytes + total);
        return header_bytes + total;
    }

    void write(std::ostream& stream) override
    {
        stream.write(reinterpret_cast<const char*>(buffer_.data()),
                     static_cast<std::streamsize>(buffer_.size()));
    }

    std::vector<std::pair<std::string, std::string>> header_attributes() override
    {
        return {{"header_type", header_type<Header>()}, {"compressor", compressor_name_}};
    }

private:
    std::uint64_t block_size_;
    std::vector<std::byte> buffer_;
    Compressor compressor_;
    std::string compressor_name_;
};

} // namespace

std::unique_ptr<VtuArrayWriter> make_binary_appended_writer()
{
    return std::make_unique<VtuAppendedBuffer<std::uint64_t>>();
}

// The compressor passed in has to produce zlib data, because the name given here tells readers how
// to decode the blocks.
std::unique_ptr<VtuArrayWriter> make_zlib_binary_appended_writer(Compressor compressor)
{
    return std::make_unique<VtuCompressedBuffer<std::uint64_t>>(32768, std::move(compressor),
                                                                "vtkZLibDataCompressor");
}

} // namespace quenta::fcm
