/*
 * Checks the solution file codec by comparing v1::KvFile records with hand-written bytes, in both
 * directions. file_with_values and bytes_with_values describe the same file, once as a record and
 * once as bytes, so a change to one needs the matching change in the other. decode_error turns a
 * thrown system_error into its errc, which lets the tests on truncated and malformed input compare
 * results by value. full_file puts content into the members that the smaller file leaves as
 * placeholders, and serves the round trip, the cut at each length and the valueless variant.
 */
#include "quenta/io/solution_file_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <system_error>

namespace
{

using namespace quenta::io;
using namespace std::string_literals;

// The string is built from pointer and size, so zero bytes inside the data are kept. It is a copy,
// made while the serializer that owns the bytes is still alive.
std::string encoded(const v1::KvFile& file)
{
    Serializer<std::vector<std::byte>> serializer;
    serializer.serialize(file);
    const auto& bytes = serializer.data();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

v1::KvFile decoded(const std::string& bytes)
{
    v1::KvFile file;
    Deserializer<std::vector<char>>(std::vector<char>(bytes.begin(), bytes.end())).deserialize(file);
    return file;
}

// An errc of zero means that decoding succeeded, so comparing the result with a real error then
// fails. Exceptions other than system_error are not caught here and fail the calling test.
std::errc decode_error(const std::string& bytes)
{
    try
    {
        decoded(bytes);
    }
    catch (const std::system_error& error)
    {
        // The number is only meaningful as an errc when it belongs to the generic category.
        EXPECT_EQ(error.code().category(), std::generic_category());
        return static_cast<std::errc>(error.code().value());
    }
    return std::errc{};
}

// Copies the value's memory as it lies, so T must be trivially copyable and free of padding. The
// byte order is the host's; the literals in the tests, such as 01 00 for the short 1, assume
// little endian.
template <typename T> std::string raw(const T& value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof(T));
}

// Element counts take 8 bytes in the layout, whatever the element type.
std::string count(std::uint64_t n) { return raw(n); }

const v1::GridData<3> grid{{0.5, -1, 2}, {1, 2, 3}, {2, 1, 5}};

// A file whose members are all Placeholder except the voxelizations with one domain.
v1::KvFile file_with_values(v1::SerializedValues values)
{
    v1::SerializedSolution solution;
    solution.model = v1::Placeholder{};
    solution.dimension = v1::Placeholder{};
    v1::SerializedDomains domains;
    domains.grid = grid;
    // The grid is stored twice, once for the whole set and once for its single domain;
    // bytes_with_values repeats raw(grid) for the same reason.
    domains.domains.container.push_back(v1::SerializedDomain{grid, std::move(values)});
    solution.voxelizations = std::move(domains);
    solution.block_location_map = v1::Placeholder{};
    solution.dofs = v1::Placeholder{};
    solution.projected_solution = v1::Placeholder{};
    solution.solids = v1::DefaultSolidFromVoxels{v1::Placeholder{}};
    v1::KvFile file;
    file.signature = v1::KvFile::KvSignature;
    file.solution = std::move(solution);
    return file;
}

std::string bytes_with_values(const std::string& values)
{
    // After the signature come index bytes: 00 picks the solution, 01 01 the placeholders for
    // model and dimension, 00 the domains. At the end 01 01 01 stand for block map, dofs and
    // projection, then 00 01 for solids from voxels with a placeholder basis. The s suffix is
    // needed, since a plain literal would end at its first zero byte.
    return "Kv\x00\x01\x01\x00"s + raw(grid) + count(1) + raw(grid) + values + "\x01\x01\x01\x00\x01"s;
}

// The leftmost character becomes element 0, which matters when comparing with packed bytes, where
// element 0 is the lowest bit.
std::vector<bool> bits(const std::string& pattern)
{
    std::vector<bool> result;
    for (char c : pattern)
        result.push_back(c == '1');
    return result;
}

TEST(SolutionFileCodec, ExactBytes)
{
    struct Case
    {
        const char* what;
        v1::SerializedValues values;
        std::string bytes;
    };
    // The first byte is the index of the value type, then comes the count. Booleans are packed
    // lowest bit first into n / 8 + 1 bytes, so 0 and 8 booleans end in an extra zero byte. For
    // 1011000011 the first eight set bits 0, 2 and 3, which is 1 + 4 + 8 = 0x0D, and the last two
    // give 0x03.
    const Case cases[] = {
        {"no booleans", v1::VectorBoolWrapper{{}}, "\x00"s + count(0) + "\x00"s},
        {"8 true", v1::VectorBoolWrapper{bits("11111111")}, "\x00"s + count(8) + "\xFF\x00"s},
        {"10 booleans", v1::VectorBoolWrapper{bits("1011000011")}, "\x00"s + count(10) + "\x0D\x03"s},
        {"5 shorts", v1::ContainerWrapper<std::vector<short>>(std::vector<short>{1, -2, 3, 256, -32768}),
         "\x04"s + count(5) + "\x01\x00\xFE\xFF\x03\x00\x00\x01\x00\x80"s},
        {"doubles", v1::ContainerWrapper<std::vector<double>>(std::vector<double>{0.25}),
         "\x02"s + count(1) + raw(0.25)},
        {"unsigned 64", v1::ContainerWrapper<std::vector<unsigned long long>>(std::vector<unsigned long long>{7}),
         "\x0A"s + count(1) + raw(std::uint64_t{7})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string expected = bytes_with_values(c.bytes);
        EXPECT_EQ(encoded(file_with_values(c.values)), expected);
        // Decoding gives records that encode to the same bytes.
        EXPECT_EQ(encoded(decoded(expected)), expected);
    }
    // The packed booleans read back bit for bit.
    const v1::KvFile file = decoded(bytes_with_values("\x00"s + count(10) + "\x0D\x03"s));
    const auto& domain = std::get<v1::SerializedDomains>(std::get<v1::SerializedSolution>(file.solution).voxelizations)
                             .domains.container.at(0);
    EXPECT_EQ(std::get<v1::VectorBoolWrapper>(domain.values).container, bits("1011000011"));
}

TEST(SolutionFileCodec, PlaceholderAndSignature)
{
    v1::KvFile placeholder;
    placeholder.signature = v1::KvFile::KvSignature;
    placeholder.solution = v1::Placeholder{};
    // A placeholder is its index byte alone, with no content after it.
    EXPECT_EQ(encoded(placeholder), "Kv\x01"s);
    const v1::KvFile file = decoded("Kv\x01"s);
    EXPECT_TRUE(std::holds_alternative<v1::Placeholder>(file.solution));
    // The decoder takes the signature as it is.
    EXPECT_EQ(decoded("Xy\x01"s).signature, (std::array<char, 2>{'X', 'y'}));
    // An empty model text is its count alone.
    v1::SerializedSolution solution;
    solution.model = v1::ContainerWrapper<std::string>(std::string());
    placeholder.solution = solution;
    // The twelve bytes are 2 for the signature, one index each for solution and model, and 8 for
    // the count. The members after the model are not compared.
    EXPECT_EQ(encoded(placeholder).substr(0, 12), "Kv\x00\x00"s + count(0));
}

// A file with every member holding content.
v1::KvFile full_file()
{
    v1::SerializedSolution solution;
    solution.model = v1::ContainerWrapper<std::string>("{\"type\":\"thermal\"}"s);
    solution.dimension = static_cast<unsigned char>(3);
    v1::SerializedDomains domains;
    domains.grid = grid;
    // Seven booleans need 7 / 8 + 1 = 1 byte, which with the count makes the 9 in the size sum of
    // the round trip test.
    domains.domains.container.push_back(v1::SerializedDomain{grid, v1::VectorBoolWrapper{bits("1100101")}});
    domains.domains.container.push_back(
        v1::SerializedDomain{grid, v1::ContainerWrapper<std::vector<float>>(std::vector<float>{1.5f, -2.f})});
    solution.voxelizations = std::move(domains);
    v1::SerializedBlockLocationMap map;
    map.blocks.container = {{8, 1, 8}, {6, 6, 1}};
    map.location_map.container = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    map.num_dofs = 9;
    solution.block_location_map = std::move(map);
    solution.dofs = v1::ContainerWrapper<std::vector<double>>(std::vector<double>{1, 2, 3});
    v1::ProjectedSolution projection;
    projection.numbering.ids.container = {3, 2, 1};
    // The layout gives num_fields and num_functions two bytes together, between the ids and the
    // values.
    projection.numbering.num_fields = 3;
    projection.numbering.num_functions = 216;
    projection.values.container = {0.5, 0.25};
    projection.degree = 5;
    solution.projected_solution = std::move(projection);
    solution.solids = v1::DefaultSolidFromVoxels{v1::IntegratedLegendre{5}};
    v1::KvFile file;
    file.signature = v1::KvFile::KvSignature;
    file.solution = std::move(solution);
    return file;
}

TEST(SolutionFileCodec, RoundTripTruncationAndTrailingBytes)
{
    const std::string bytes = encoded(full_file());
    // Sizes of the layout: 3 + model (1 + 8 + 18) + dimension 2 + voxelizations (1 + 72 + 8 + 73 + 9 +
    // 73 + 16) + map (1 + 8 + 48 + 8 + 112 + 8) + dofs (1 + 8 + 24) + projection (1 + 8 + 24 + 2 + 8 +
    // 16 + 1) + solids 3.
    EXPECT_EQ(bytes.size(), 3u + 27 + 2 + 252 + 185 + 33 + 60 + 3);
    EXPECT_EQ(encoded(decoded(bytes)), bytes);
    // Decoding stops after the last member and ignores what follows, so appended bytes change
    // nothing.
    EXPECT_EQ(encoded(decoded(bytes + "trailing")), bytes);
    // Runs over each proper prefix, from the empty input to one byte short. A cut inside a count,
    // an index or the data must give the same error code.
    for (std::size_t length = 0; length < bytes.size(); ++length)
        EXPECT_EQ(decode_error(bytes.substr(0, length)), std::errc::result_out_of_range) << length;
}

TEST(SolutionFileCodec, HostileCountsAndIndices)
{
    // 2^60 elements announced in a short file: refused before anything is allocated.
    const std::string huge = count(std::uint64_t{1} << 60);
    EXPECT_EQ(decode_error("Kv\x00\x00"s + huge + "{}"), std::errc::result_out_of_range);
    EXPECT_EQ(decode_error(bytes_with_values("\x00"s + huge)), std::errc::result_out_of_range);
    EXPECT_EQ(decode_error(bytes_with_values("\x02"s + huge)), std::errc::result_out_of_range);
    // Here the count is of domains, and a grid alone takes 72 bytes: 2^60 of them exceed 2^64, so
    // a plain product of count and size would wrap around.
    EXPECT_EQ(decode_error("Kv\x00\x01\x01\x00"s + raw(grid) + huge), std::errc::result_out_of_range);
    // Index bytes past the alternatives.
    EXPECT_EQ(decode_error("Kv\x02"s), std::errc::bad_message);
    EXPECT_EQ(decode_error("Kv\x00\x02"s), std::errc::bad_message);
    // 0x0A, the unsigned 64-bit values, is still accepted in ExactBytes, so 0x0B is the first
    // index past the end.
    EXPECT_EQ(decode_error(bytes_with_values("\x0B"s + count(0))), std::errc::bad_message);
    // The basis of the solids.
    EXPECT_EQ(decode_error("Kv\x00\x01\x01\x00"s + raw(grid) + count(1) + raw(grid) + "\x0A"s + count(0) +
                           "\x01\x01\x01\x00\x02"s),
              std::errc::bad_message);
}

TEST(SolutionFileCodec, ValuelessVariantIsNotWritten)
{
    struct Throws
    {
        // The conversion runs while the variant builds its new alternative, when the old value is
        // already destroyed; throwing at that moment is what leaves the variant without a value.
        operator v1::ContainerWrapper<std::vector<double>>() const { throw 1; }
    };
    v1::KvFile file = full_file();
    auto& solution = std::get<v1::SerializedSolution>(file.solution);
    try
    {
        solution.dofs.emplace<0>(Throws{});
    }
    catch (int)
    {
    }
    // The standard allows but does not promise this state after a failed emplace, so it is checked
    // before the test relies on it.
    ASSERT_TRUE(solution.dofs.valueless_by_exception());
    try
    {
        encoded(file);
        ADD_FAILURE();
    }
    catch (const std::system_error& error)
    {
        EXPECT_EQ(error.code(), std::make_error_code(std::errc::invalid_argument));
    }
}

} // namespace
