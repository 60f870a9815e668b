/*
 * Copies raw object bytes between streams and memory, in the machine's own layout and byte order
 * and with no header or length added. The typed templates work out an address and a byte count and
 * hand them to one shared reader or writer, which reports a failed stream under the caller's name
 * for the data. Since the stream holds no type information, a reader has to ask for the same types
 * and counts in the order in which they were written. The template bodies live here, so callers
 * can link just the instantiations listed at the end.
 */
#include "quenta/util/binary_io.h"

#include "quenta/util/logging.h"

#include <array>
#include <cstdint>

namespace quenta::util
{
namespace
{

void read_bytes(std::istream& input, char* bytes, std::uint64_t expected_num_bytes, const std::string& name)
{
    input.read(bytes, static_cast<std::streamsize>(expected_num_bytes));
    // istream::read sets failbit as well as eofbit when the stream ends early, so a truncated
    // input already stops here. Bytes beyond the requested ones are not noticed; the next read
    // goes on from there.
    if (input.fail())
        assertion_failed("not input.fail()", "failed to read binary file [ " + name + " ]");
    if (static_cast<std::uint64_t>(input.gcount()) != expected_num_bytes)
        assertion_failed("input.gcount() == expected_num_bytes", "unexpected file size [ " + name + " ]");
}

void write_bytes(std::ostream& output, const char* bytes, std::uint64_t num_bytes, const std::string& name)
{
    output.write(bytes, static_cast<std::streamsize>(num_bytes));
    if (output.fail())
        assertion_failed("not output.fail()", "failed to write binary file [" + name + "]");
}

} // namespace

template <typename T> void binary_read(std::istream& input, T& value, const std::string& name)
{
    read_bytes(input, reinterpret_cast<char*>(&value), sizeof(T), name);
}

// The span's length decides how much is read, so the caller sizes the memory first: 10 doubles
// take 80 bytes from the stream.
template <typename T> void binary_read(std::istream& input, Span<T> values, const std::string& name)
{
    read_bytes(input, reinterpret_cast<char*>(values.data()), values.size() * sizeof(T), name);
}

template <typename T> void binary_write(std::ostream& output, const T& value, const std::string& name)
{
    write_bytes(output, reinterpret_cast<const char*>(&value), sizeof(T), name);
}

template <typename T> void binary_write(std::ostream& output, Span<T> values, const std::string& name)
{
    write_bytes(output, reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T), name);
}

// Seeks to the end and back, so a seekable stream keeps its read position: at byte 16 of 100 the
// answer is 84. tellg gives -1 on a failed stream, so 0 can also mean that the size is unknown.
std::uint64_t remaining_bytes(std::istream& input)
{
    const std::streamoff here = input.tellg();
    input.seekg(0, std::ios::end);
    const std::streamoff end = input.tellg();
    input.seekg(here);
    return here >= 0 && end > here ? static_cast<std::uint64_t>(end - here) : 0;
}

using Doubles3 = std::array<double, 3>;
using Int64s3 = std::array<std::int64_t, 3>;

template void binary_read(std::istream&, short&, const std::string&);
template void binary_read(std::istream&, int&, const std::string&);
template void binary_read(std::istream&, unsigned int&, const std::string&);
template void binary_read(std::istream&, Doubles3&, const std::string&);
template void binary_read(std::istream&, Int64s3&, const std::string&);

template void binary_read(std::istream&, Span<short>, const std::string&);
template void binary_read(std::istream&, Span<unsigned short>, const std::string&);
template void binary_read(std::istream&, Span<int>, const std::string&);
template void binary_read(std::istream&, Span<unsigned int>, const std::string&);
template void binary_read(std::istream&, Span<float>, const std::string&);
template void binary_read(std::istream&, Span<double>, const std::string&);
template void binary_read(std::istream&, Span<std::int64_t>, const std::string&);

template void binary_write(std::ostream&, const short&, const std::string&);
template void binary_write(std::ostream&, const int&, const std::string&);
template void binary_write(std::ostream&, const Doubles3&, const std::string&);
template void binary_write(std::ostream&, const Int64s3&, const std::string&);

template void binary_write(std::ostream&, Span<const short>, const std::string&);
template void binary_write(std::ostream&, Span<const int>, const std::string&);
template void binary_write(std::ostream&, Span<const double>, const std::string&);
template void binary_write(std::ostream&, Span<const std::int64_t>, const std::string&);
// Deduction takes T from the span as passed and does not add const, so writing from a mutable span
// needs its own instantiation.
template void binary_write(std::ostream&, Span<unsigned short>, const std::string&);

} // namespace quenta::util
