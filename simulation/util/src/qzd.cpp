/*
 * Reads and writes voxel domains as binary .qzd files. The layout is two leading marks, three
 * signed 64-bit counts, the origin, the edge lengths, then one 16-bit value per voxel. Reader and
 * writer go through these fields in the same order and with the same widths, so a change to one
 * needs the same change in the other. Reading turns the values into flags by a threshold, and
 * writing stores the two extreme values.
 */
#include "quenta/util/qzd.h"

#include "axis_names.h"
#include "quenta/util/binary_io.h"
#include "quenta/util/logging.h"
#include "quenta/util/replace_file.h"
#include "quenta/util/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <vector>

namespace quenta::util
{
namespace
{

constexpr std::int32_t magic_byte_1 = 69;
constexpr std::int16_t magic_byte_2 = 69;
// The smallest value that counts as inside: 32767 is inside, 32766 is outside.
constexpr std::uint16_t InsideThreshold = 32767;
// 4 + 2 bytes for the marks and 3 * 8 bytes each for counts, origin and lengths: 6 + 72 = 78. Has
// to follow any change of the header fields.
constexpr std::uint64_t HeaderBytes = 78;

} // namespace

bool is_qzd_file(const std::string& filename)
{
    return filename.size() >= 4 && ends_with(filename, ".qzd");
}

// Validates the header field by field and allocates for the voxels only after the counts have been
// compared with the file's size.
std::unique_ptr<VoxelDomainData<3, bool>> read_binary_voxel(const std::filesystem::path& filename)
{
    const std::string quoted = stringify(filename);
    if (!is_qzd_file(filename.string()))
        assertion_failed("is_qzd_file( filename.string() )", quoted + " is not a .qzd file");
    std::ifstream file(filename, std::ios::binary);
    if (file.fail())
        assertion_failed("not file.fail()", "can't open file " + quoted);

    // The two marks differ in width, 4 and 2 bytes; reading either with another type would shift
    // the fields after it.
    if (binary_read<std::int32_t>(file, filename.string()) != magic_byte_1)
        assertion_failed("util::binary_read<std::int32_t>( file, filename.string() ) == magic_byte_1",
                         "First header of .qzd " + quoted + " incorrect. This is not an original .qzd file");
    if (binary_read<std::int16_t>(file, filename.string()) != magic_byte_2)
        assertion_failed("util::binary_read<std::int16_t>( file, filename.string() ) == magic_byte_2",
                         "Second header of .qzd " + quoted + " incorrect. This is not an original .qzd file");

    const auto signed_num_voxels =
        binary_read<std::array<std::int64_t, 3>>(file, "Number of voxels for " + quoted);
    // Besides refusing negative counts, this keeps zero out of the divisions in the overflow test
    // below.
    for (int d = 0; d < 3; ++d)
        if (!(signed_num_voxels[d] > 0))
            assertion_failed("signed_num_voxels[" + std::to_string(d) + "] > 0",
                             stringify(filename, " file has a value of voxel number along ",
                                       detail::axis_names[d],
                                       " direction which is negative or null: ", signed_num_voxels[d]));

    const auto origin = binary_read<std::array<double, 3>>(file, "can't read origin in " + quoted);
    const auto lengths = binary_read<std::array<double, 3>>(file, "can't read lengths in " + quoted);
    for (int d = 0; d < 3; ++d)
        if (!std::isfinite(origin[d]))
            assertion_failed("std::isfinite( origin[" + std::to_string(d) + "] )",
                             stringify(filename, " file: domain origin ", detail::axis_names[d],
                                       " coordinate has an invalid value ", origin[d]));
    // The negated form also catches NaN, for which lengths[d] > 0 is false.
    for (int d = 0; d < 3; ++d)
        if (!(lengths[d] > 0 && std::isfinite(lengths[d])))
            assertion_failed("lengths[" + std::to_string(d) + "] > 0 and std::isfinite( lengths[" +
                                 std::to_string(d) + "] )",
                             stringify(filename, " file has ", detail::axis_names[d],
                                       " length negative or null: wrong argument passed ", lengths[d]));

    // The counts are the file's word: before anything is allocated for them, the file must hold
    // that many values (a product that overflows cannot be held either).
    const std::array<std::uint64_t, 3> num_voxels{static_cast<std::uint64_t>(signed_num_voxels[0]),
                                                  static_cast<std::uint64_t>(signed_num_voxels[1]),
                                                  static_cast<std::uint64_t>(signed_num_voxels[2])};
    // Half of the range, because a value takes two bytes and 2 * count must not overflow either.
    const std::uint64_t max_count = std::numeric_limits<std::uint64_t>::max() / 2;
    // Dividing the limit avoids forming a product that could wrap. The first test shows that the
    // product of two counts fits, which the second one relies on.
    const bool fits = num_voxels[0] <= max_count / num_voxels[1] &&
                      num_voxels[0] * num_voxels[1] <= max_count / num_voxels[2];
    const std::uint64_t count = fits ? num_voxels[0] * num_voxels[1] * num_voxels[2] : 0;
    // 10x10x10 voxels need 2000 bytes after the header. A file with more than that is accepted and
    // the rest is not read.
    if (!fits || remaining_bytes(file) < 2 * count)
        assertion_failed("not input.fail()", "failed to read binary file [ Reading Voxels Values ]");

    std::vector<std::uint16_t> voxel_data(count);
    binary_read(file, Span<std::uint16_t>(voxel_data), "Reading Voxels Values");
    std::vector<bool> flags(count);
    for (std::uint64_t n = 0; n < count; ++n)
        flags[n] = voxel_data[n] >= InsideThreshold;
    // Looks at the raw values, not at the flags: a file whose largest value is 100 passes, though
    // none of its voxels counts as inside.
    if (std::all_of(voxel_data.begin(), voxel_data.end(), [](std::uint16_t v) { return v == 0; }))
        assertion_failed(
            "not std::all_of( voxel_data.begin(), voxel_data.end(), []( bool i ) { return i == false; } )",
            " The density field inside " + quoted + " is empty");
    return std::make_unique<VoxelDomainData<3, bool>>(fcm::GridGeometry<3>(origin, lengths, num_voxels),
                                                      std::move(flags));
}

// The name and the number of flags are checked before replace_file is called, so a refused domain
// touches no file.
void write_binary_voxel(const std::filesystem::path& filename, const VoxelDomainData<3, bool>& domain)
{
    const std::string name = filename.string();
    if (!is_qzd_file(name))
        assertion_failed("is_qzd_file( filename.string() )",
                         "Cannot write QZD file: file name should end with .qzd");
    const fcm::GridGeometry<3> grid = domain.grid();
    const std::uint64_t count = grid.flat_num_cells();
    const std::vector<bool>& flags = domain.vector();
    // The loop below reads count flags, so a shorter vector would be read past its end.
    if (flags.size() != count)
        assertion_failed("domain.vector().size() == grid.flat_num_cells()",
                         "Cannot write QZD file " + name + ": the domain's values do not match its grid");

    // The lambda writes to the path it is given, while its error messages carry the name the
    // caller asked for.
    replace_file(filename, "",
                 [&](const std::filesystem::path& beside)
                 {
                     std::ofstream output(beside, std::ios::binary | std::ios::trunc);
                     binary_write(output, magic_byte_1, name);
                     binary_write(output, magic_byte_2, name);
                     // The reader takes the counts as signed 64-bit integers, so they are written
                     // in that type whatever the grid uses.
                     const std::array<std::int64_t, 3> counts{static_cast<std::int64_t>(grid.num_cells()[0]),
                                                              static_cast<std::int64_t>(grid.num_cells()[1]),
                                                              static_cast<std::int64_t>(grid.num_cells()[2])};
                     binary_write(output, counts, name);
                     binary_write(output, grid.origin(), name);
                     binary_write(output, grid.lengths(), name);

                     std::vector<std::uint16_t> values(count, 0);
                     // 65535 and 0 lie on either side of InsideThreshold, so reading the file
                     // gives the same flags back.
                     for (std::uint64_t n = 0; n < count; ++n)
                         values[n] = flags[n] ? 65535 : 0;
                     binary_write(output, Span<std::uint16_t>(values), name);
                     // Closing flushes the buffer and sets the fail state if that does not work,
                     // so it has to come before the test. The file size is also final only now.
                     output.close();
                     // The size is compared as well as the stream state: 1000 voxels must give 78
                     // + 2000 = 2078 bytes.
                     if (output.fail() || std::filesystem::file_size(beside) != HeaderBytes + 2 * count)
                         assertion_failed("not output.fail()", "failed to write binary file [" + name + "]");
                 });
}

} // namespace quenta::util
