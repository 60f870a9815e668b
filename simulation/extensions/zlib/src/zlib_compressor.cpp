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

// One deflate state per thread, reset for every call: a fresh state per call (zlib's one-call
// compress) allocates and clears a few hundred KB each time, which costs more than compressing a
// 32 KB block. The output is the same complete zlib stream at the default level.
class Deflater
{
public:
    Deflater()
    {
        stream_.zalloc = Z_NULL;
        stream_.zfree = Z_NULL;
        stream_.opaque = Z_NULL;
        ready_ = deflateInit(&stream_, Z_DEFAULT_COMPRESSION) == Z_OK;
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater()
    {
        if (ready_)
            deflateEnd(&stream_);
    }

    // zlib's code; the produced length in `length`.
    int compress(Bytef* output, uLongf& length, const Bytef* input, uLong size)
    {
        if (!ready_)
            return Z_MEM_ERROR;
        if (deflateReset(&stream_) != Z_OK)
            return Z_STREAM_ERROR;
        // zlib's counters are 32-bit: feed and drain in pieces, as its one-call form does.
        constexpr uLong piece = std::numeric_limits<uInt>::max();
        stream_.next_in = const_cast<Bytef*>(input);
        stream_.next_out = output;
        // The counts of the previous call are still there: the pieces below set them afresh.
        stream_.avail_in = 0;
        stream_.avail_out = 0;
        uLong left_in = size, left_out = length;
        int code = Z_OK;
        do
        {
            if (stream_.avail_out == 0)
            {
                stream_.avail_out = static_cast<uInt>(std::min(left_out, piece));
                left_out -= stream_.avail_out;
            }
            if (stream_.avail_in == 0)
            {
                stream_.avail_in = static_cast<uInt>(std::min(left_in, piece));
                left_in -= stream_.avail_in;
            }
            code = deflate(&stream_, left_in != 0 ? Z_NO_FLUSH : Z_FINISH);
        } while (code == Z_OK);
        length = stream_.total_out;
        return code == Z_STREAM_END ? Z_OK : code;
    }

private:
    z_stream stream_{};
    bool ready_ = false;
};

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
    thread_local Deflater deflater;
    const int code =
        deflater.compress(reinterpret_cast<Bytef*>(output.data()), length,
                          reinterpret_cast<const Bytef*>(input.data()), static_cast<uLong>(input.size()));
    if (code != Z_OK)
        throw std::runtime_error("zlib compression failed [" + std::to_string(code) + "].");
    return static_cast<std::uint64_t>(length);
}

} // namespace quenta::zlib
