/*
 * Checks the bytes that the appended array writers put out, raw and zlib-compressed, and the
 * compressor classes behind them. The layout tests add arrays to a writer, write it into a string
 * and read the 64-bit header words back at computed offsets. The sizes returned by add are held
 * against the bytes really written, because a caller adds them up to place the next array.
 * Compressed blocks are inflated with zlib itself, so a mistake shared by writer and reader cannot
 * hide. The remaining tests count the clones a Compressor makes and compare Zlib with zlib's own
 * bound and error code.
 */
#include "quenta/fcm/vtk_data_array.h"
#include "quenta/zlib/zlib_compressor.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <sstream>

namespace
{

using namespace quenta::fcm;

// Reads in the byte order of the machine. The memcpy allows any alignment, but nothing checks that
// offset + 8 lies within the string.
std::uint64_t u64_at(const std::string& bytes, std::size_t offset)
{
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 8);
    return value;
}

std::string payload(VtuArrayWriter& writer)
{
    std::ostringstream stream;
    writer.write(stream);
    return stream.str();
}

// Without the i / 300 term the bytes would repeat every 256, and since 32768 is a multiple of 256,
// all full blocks would look alike. With it, byte 0 is 0 and byte 32768 is 109, so swapped or
// repeated blocks show up.
std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 300) & 0xff);
    return bytes;
}

// Inflates one zlib block with zlib's own reader.
std::string inflate_block(const std::string& bytes, std::size_t offset, std::size_t length,
                          std::size_t expected)
{
    std::string out(expected, '\0');
    // Holds the capacity on entry and the inflated length on return. A block that inflates to more
    // than expected therefore fails the Z_OK check, while a shorter one passes and is trimmed by
    // the resize.
    uLongf out_length = expected;
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &out_length,
                         reinterpret_cast<const Bytef*>(bytes.data() + offset), length),
              Z_OK);
    out.resize(out_length);
    return out;
}

TEST(VtuArrayWriter, RawLayout)
{
    // Raw data are not split: one byte past 32768 still gives a single 8-byte length in front, so
    // 32769 bytes become 32777.
    for (std::size_t size : {std::size_t(0), std::size_t(32768), std::size_t(32769)})
    {
        SCOPED_TRACE(size);
        const std::string data = pattern(size);
        auto writer = make_binary_appended_writer();
        writer->reserve(1);
        EXPECT_EQ(writer->add(std::span<const char>(data)), size + 8);
        // The expected prefix is taken from the memory of size itself, which relies on std::size_t
        // being 8 bytes wide.
        EXPECT_EQ(payload(*writer), std::string(reinterpret_cast<const char*>(&size), 8) + data);
    }
    auto writer = make_binary_appended_writer();
    EXPECT_EQ(writer->header_attributes(),
              (std::vector<std::pair<std::string, std::string>>{{"header_type", "UInt64"}}));
}

TEST(VtuArrayWriter, CompressedLayout)
{
    // last is the size of a partly filled final block and is 0 when the data divide evenly: 32768
    // gives 0, 32769 gives 1, and 100000 leaves 1696 after three full blocks.
    struct Case
    {
        std::size_t size;
        std::uint64_t blocks;
        std::uint64_t last;
    };
    for (const Case& c :
         {Case{0, 0, 0}, Case{32768, 1, 0}, Case{32769, 2, 1}, Case{100000, 4, 100000 % 32768}})
    {
        SCOPED_TRACE(c.size);
        const std::string data = pattern(c.size);
        auto writer = make_zlib_binary_appended_writer(Compressor(quenta::zlib::Zlib()));
        const std::uint64_t added = writer->add(std::span<const char>(data));
        const std::string bytes = payload(*writer);
        // This has to stop the test on a mismatch, because the reads below index into the string
        // without a bounds check.
        ASSERT_EQ(bytes.size(), added);
        EXPECT_EQ(u64_at(bytes, 0), c.blocks);
        EXPECT_EQ(u64_at(bytes, 8), 32768u);
        EXPECT_EQ(u64_at(bytes, 16), c.last);
        // The header is three words (block count, block size, last size) followed by one
        // compressed length per block. With 2 blocks the data start at byte 8 * 5 = 40; with none,
        // the header is the whole output of 24 bytes.
        std::size_t offset = 8 * (c.blocks + 3);
        std::string inflated;
        for (std::uint64_t k = 0; k < c.blocks; ++k)
        {
            const std::uint64_t length = u64_at(bytes, 24 + 8 * k);
            inflated += inflate_block(bytes, offset, length, 32768);
            offset += length;
        }
        // The stored lengths must lead exactly to the end, so there is no padding between the
        // blocks or after them.
        EXPECT_EQ(offset, bytes.size());
        EXPECT_EQ(inflated, data);
    }
    auto writer = make_zlib_binary_appended_writer(Compressor(quenta::zlib::Zlib()));
    EXPECT_EQ(writer->header_attributes(),
              (std::vector<std::pair<std::string, std::string>>{{"header_type", "UInt64"},
                                                                {"compressor", "vtkZLibDataCompressor"}}));
}

// The second array starts exactly where the first add said it would, in both layouts.
TEST(VtuArrayWriter, OffsetsOfTwoArrays)
{
    // In the compressed layout 40000 bytes take two blocks, so the second array must be found
    // behind a header of more than one length.
    const std::string first = pattern(40000), second = "second array";
    for (bool compressed : {false, true})
    {
        SCOPED_TRACE(compressed);
        auto writer = compressed ? make_zlib_binary_appended_writer(Compressor(quenta::zlib::Zlib()))
                                 : make_binary_appended_writer();
        // The first array starts at 0, so its total size, header included, is also the offset of
        // the second.
        const std::uint64_t offset = writer->add(std::span<const char>(first));
        const std::uint64_t second_size = writer->add(std::span<const char>(second));
        const std::string bytes = payload(*writer);
        ASSERT_EQ(bytes.size(), offset + second_size);
        if (compressed)
        {
            EXPECT_EQ(u64_at(bytes, offset), 1u);
            // The 12 bytes of the second array fill one partial block, so the last size is 12 and
            // the data begin 8 * (1 + 3) = 32 bytes into the array.
            EXPECT_EQ(u64_at(bytes, offset + 16), second.size());
            EXPECT_EQ(inflate_block(bytes, offset + 32, u64_at(bytes, offset + 24), second.size()), second);
        }
        else
        {
            EXPECT_EQ(u64_at(bytes, offset), second.size());
            EXPECT_EQ(bytes.substr(offset + 8), second);
        }
    }
}

// A compressor that counts its copies.
struct Counting : CompressorConcept
{
    explicit Counting(std::shared_ptr<int> copies) : copies(std::move(copies)) {}
    std::unique_ptr<CompressorConcept> clone() const override
    {
        // Only clone counts, and the counter is shared, so the test can still read it after a
        // Compressor has been moved or destroyed.
        ++*copies;
        return std::make_unique<Counting>(copies);
    }
    std::uint64_t compressed_size_bound(std::uint64_t n) const override { return n + 1; }
    std::uint64_t compress(std::span<const std::byte> input, std::span<std::byte>) const override
    {
        return input.size();
    }
    std::shared_ptr<int> copies;
};

TEST(Compressor, CopySelfAssignmentAndMove)
{
    auto copies = std::make_shared<int>(0);
    auto source = std::make_unique<Compressor>(Counting(copies));
    EXPECT_EQ(*copies, 1);
    Compressor copy(*source);
    EXPECT_EQ(*copies, 2);
    // Destroying the source first shows that the copy owns its own compressor and does not point
    // into the source.
    source.reset();
    EXPECT_EQ(copy.compressed_size_bound(4), 5u);
    // Going through a reference keeps compilers from warning about an obvious self-assignment. It
    // must neither clone nor lose the held compressor.
    Compressor& self = copy;
    copy = self;
    EXPECT_EQ(*copies, 2);
    EXPECT_EQ(copy.compressed_size_bound(4), 5u);
    Compressor moved(std::move(copy));
    EXPECT_EQ(*copies, 2);
    EXPECT_EQ(moved.compressed_size_bound(9), 10u);
}

TEST(Zlib, Compress)
{
    const quenta::zlib::Zlib zlib;
    const std::string data = pattern(32768);
    const auto input = std::as_bytes(std::span<const char>(data));
    const std::uint64_t bound = zlib.compressed_size_bound(32768);
    EXPECT_EQ(bound, compressBound(32768));
    std::vector<std::byte> out(bound);
    const std::uint64_t size = zlib.compress(input, out);
    EXPECT_LE(size, bound);
    std::string bytes(reinterpret_cast<const char*>(out.data()), size);
    EXPECT_EQ(inflate_block(bytes, 0, size, 32768), data);

    // A clone compresses identically.
    const auto clone = zlib.clone();
    std::vector<std::byte> again(bound);
    ASSERT_EQ(clone->compress(input, again), size);
    // Only the first size bytes were written by compress; the rest of both buffers is not part of
    // the result.
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<long>(size), again.begin()));

    // An empty input is a short valid stream.
    const std::uint64_t empty = zlib.compress({}, out);
    EXPECT_GT(empty, 0u);
    EXPECT_LT(empty, 16u);
    bytes.assign(reinterpret_cast<const char*>(out.data()), empty);
    EXPECT_EQ(inflate_block(bytes, 0, empty, 1), "");

    // One byte cannot hold the stream, so zlib returns Z_BUF_ERROR, which is the -5 in the
    // message.
    std::vector<std::byte> tiny(1);
    try
    {
        zlib.compress(input, tiny);
        ADD_FAILURE() << "no failure";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "zlib compression failed [-5].");
    }
}

} // namespace
