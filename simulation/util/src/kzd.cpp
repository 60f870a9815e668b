// KZD archives into boolean voxel domains, in two streamed passes over the bricks: the first
// finds the box of the inside voxels, the second sets their flags in a window around that box.
// The stored field is never held whole.

#include "quenta/util/kzd.h"

#include "quenta/util/bit_vector.h"
#include "quenta/util/logging.h"
#include "quenta/util/text.h"
#include "quenta/zip/archive.h"

#include <pugixml.hpp>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace quenta::util
{
namespace
{

using Index3 = std::array<std::uint64_t, 3>;

// A brick has 256 voxels along an edge, cut into 16 grains of 16 voxels. Grains per brick and
// voxels per grain are therefore both 16 * 16 * 16 = 4096. The grain bitmap takes 512 bytes and a
// stored grain 8192, at two bytes per voxel.
constexpr std::uint64_t BrickEdge = 256;
constexpr std::uint64_t GrainEdge = 16;
constexpr std::uint64_t GrainsPerBrick = 4096;
constexpr std::uint64_t VoxelsPerGrain = 4096;
constexpr std::uint64_t GrainBitBytes = GrainsPerBrick / 8;
constexpr std::uint64_t GrainBytes = VoxelsPerGrain * 2;
// Voxels added on each side of the inside box, though below it no further than index 0.
constexpr std::uint64_t Margin = 10;

using GrainValues = std::array<std::int16_t, VoxelsPerGrain>;
// One bit per voxel of a grain's 256 rows along x: bit x of row y + 16·z is set where the voxel is
// inside (negative).
using GrainRows = std::array<std::uint16_t, VoxelsPerGrain / GrainEdge>;

// Values lie with x fastest, so row r covers the values from 16 * r to 16 * r + 15. Zero counts as
// outside. A row in which just voxels 2 and 3 are negative gives the mask 4 + 8 = 12.
GrainRows inside_rows(const GrainValues& values)
{
    GrainRows rows{};
    for (std::size_t r = 0; r < rows.size(); ++r)
    {
        std::uint16_t mask = 0;
        for (std::size_t x = 0; x < GrainEdge; ++x)
            mask = static_cast<std::uint16_t>(mask | (values[r * GrainEdge + x] < 0 ? 1u << x : 0u));
        rows[r] = mask;
    }
    return rows;
}

// Turns a grain's flat number into its position in the brick, x fastest: 300 gives {12, 2, 1}. The
// last coordinate is not reduced, so n must be below 4096.
Index3 unravel16(std::uint64_t n)
{
    return {n % 16, (n / 16) % 16, n / 256};
}

// The query has to select an attribute, not an element; an element passes the first check and
// fails the second. An attribute that is present but empty comes back as empty text.
std::string attribute(const pugi::xml_document& document, const char* query)
{
    const pugi::xpath_node node = document.select_node(query);
    if (!node)
        assertion_failed("node", std::string("cannot find KZD xml node ") + query);
    if (!node.attribute())
        assertion_failed("node.attribute()", std::string("cannot find KZD xml node attribute ") + query);
    return node.attribute().value();
}

// The engine writes voxelsPerUnit as a float ("2.5", "1e+06"): read as a decimal number in the C
// locale, all of the text, positive and finite.
double parse_voxels_per_unit(const std::string& text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts "inf" and "nan" and stops without error at the first character it
    // cannot use, so it needs these further tests: "2.5x" yields 2.5 with end short of the text's
    // end. The form !(value > 0) refuses NaN too.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || !(value > 0))
        assertion_failed("voxels_per_unit > 0 and std::isfinite( voxels_per_unit )",
                         "invalid KZD voxelsPerUnit [" + text + "]");
    return value;
}

KzdManifest read_manifest(zip::Archive& archive)
{
    // Read up to the first zero byte, as the parser takes a zero-terminated text.
    const std::string text = archive.entry("manifest.xml")->deflate<std::string>();
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_string(text.c_str());
    if (!result)
        assertion_failed("result",
                         std::string("failed to parse KZD manifest") + " [" + result.description() + "]");

    KzdManifest manifest;
    KzdDensityField& field = manifest.density_field;
    field.version = attribute(document, "//DensityField/@version");
    field.uuid = attribute(document, "//DensityField/@uuid");
    field.dataMin = parse_array<int, 3>(attribute(document, "//DensityField/@dataMin"), ',');
    field.dataMax = parse_array<int, 3>(attribute(document, "//DensityField/@dataMax"), ',');
    field.voxelsPerUnit = parse_voxels_per_unit(attribute(document, "//DensityField/@voxelsPerUnit"));
    field.gradientsValid = to<bool>(attribute(document, "//DensityField/@gradientsValid"));
    if (field.version != "2.0")
        assertion_failed("manifest.density_field.version == \"2.0\"",
                         "unrecognized KZD version [" + field.version + "]");
    // Equal bounds are accepted and give an axis without bricks. The walk then finds nothing, and
    // the reader fails later with its message about an empty field.
    for (int d = 0; d < 3; ++d)
        if (field.dataMax[d] < field.dataMin[d])
            assertion_failed("manifest.density_field.dataMin[d] <= manifest.density_field.dataMax[d]",
                             "invalid KZD data box [" + to_string(field.dataMin, ",") + "]-[" +
                                 to_string(field.dataMax, ",") + "]");
    return manifest;
}

// The brick grid of the stored box and the entries that hold it.
struct BrickLayout
{
    std::string folder;
    Index3 bricks{};
    std::uint64_t num_bricks = 0;

    explicit BrickLayout(const KzdDensityField& field) : folder("voxels/" + field.uuid + "/bricks/")
    {
        // The upper bound is exclusive, so the width is max - min, taken in 64 bits because the
        // difference of two ints may not fit an int. Adding 255 before the division rounds up: 257
        // voxels need (257 + 255) / 256 = 2 bricks.
        for (int d = 0; d < 3; ++d)
            bricks[d] =
                (static_cast<std::uint64_t>(static_cast<std::int64_t>(field.dataMax[d]) - field.dataMin[d]) +
                 BrickEdge - 1) /
                BrickEdge;
        // Each axis holds fewer than 2^24 bricks, so the product of two fits and the third is checked.
        const std::uint64_t plane = bricks[0] * bricks[1];
        if (plane != 0 && bricks[2] > std::numeric_limits<std::uint64_t>::max() / plane)
            assertion_failed("num_bricks fits", "invalid KZD data box: too many bricks");
        num_bricks = plane * bricks[2];
    }
};

// Fails unless the entry holds the bytes its layout needs; a short entry would read as zeros.
void check_entry_size(const zip::ArchiveEntry& entry, std::uint64_t needed, const std::string& name)
{
    if (entry.size() < needed)
        assertion_failed("entry.size() >= needed_bytes",
                         "KZD entry [" + name + "] is too short: " + std::to_string(entry.size()) +
                             " bytes where " + std::to_string(needed) + " are needed");
}

// Copies the bytes as stored, so values are taken in the machine's byte order. Repeated calls on
// one entry continue where the last stopped, which the grain loop depends on.
template <typename T> void read_into(zip::ArchiveEntry& entry, T* values, std::uint64_t count)
{
    entry.deflate_to(std::as_writable_bytes(std::span(values, count)));
}

// Walks every brick in flat order. on_grain (first voxel index, inside rows) receives each stored
// grain; on_inside_box (first voxel index, edge) each uniform grain (edge 16) or unallocated
// brick (edge 256) whose value is negative. Indices count from dataMin.
template <typename OnGrain, typename OnInsideBox>
void walk_bricks(zip::Archive& archive, const BrickLayout& layout, OnGrain&& on_grain,
                 OnInsideBox&& on_inside_box)
{
    const std::string allocation_name = layout.folder + "allocation";
    auto allocation_entry = archive.entry(allocation_name);
    // One bit per brick, rounded up to whole bytes: 9 bricks need 2.
    check_entry_size(*allocation_entry, (layout.num_bricks + 7) / 8, allocation_name);
    BitVector allocation(layout.num_bricks);
    const Span<std::uint8_t> allocation_bytes = allocation.as_writable_bytes();
    read_into(*allocation_entry, allocation_bytes.data(), allocation_bytes.size());

    GrainValues values{};
    std::array<std::uint8_t, GrainBitBytes> grain_bits{};
    for (std::uint64_t b = 0; b < layout.num_bricks; ++b)
    {
        // Brick numbers run with x fastest: in a layout of 3 x 2 bricks per layer, brick 7 is {1,
        // 0, 1}. With no bricks at all the loop body is not entered, so the divisions never meet a
        // zero.
        const Index3 brick{b % layout.bricks[0], (b / layout.bricks[0]) % layout.bricks[1],
                           b / (layout.bricks[0] * layout.bricks[1])};
        const Index3 brick_first{brick[0] * BrickEdge, brick[1] * BrickEdge, brick[2] * BrickEdge};
        const std::string name = layout.folder + "data/" + std::to_string(b);
        auto entry = archive.entry(name);
        std::int16_t uniform = 0;
        // An unallocated brick still has an entry, holding one 16-bit value that stands for all
        // its voxels.
        if (!allocation[b])
        {
            check_entry_size(*entry, 2, name);
            read_into(*entry, &uniform, 1);
            if (uniform < 0)
                on_inside_box(brick_first, BrickEdge);
            continue;
        }
        // Checked in two steps, because the full size is known only once the bitmap has been read.
        check_entry_size(*entry, GrainBitBytes, name);
        read_into(*entry, grain_bits.data(), grain_bits.size());
        std::uint64_t needed = GrainBitBytes;
        // A set bit means a stored grain, a clear one a single value. With 3 stored grains the
        // entry needs 512 + 3 * 8192 + 4093 * 2 = 33274 bytes.
        for (std::uint64_t g = 0; g < GrainsPerBrick; ++g)
            needed += (grain_bits[g / 8] >> (g % 8)) & 1 ? GrainBytes : 2;
        check_entry_size(*entry, needed, name);
        // The grains follow each other in the stream without offsets, so each must be read in this
        // order, even a uniform one that is outside; skipping one would shift all that come after
        // it.
        for (std::uint64_t g = 0; g < GrainsPerBrick; ++g)
        {
            const Index3 grain = unravel16(g);
            const Index3 first{brick_first[0] + grain[0] * GrainEdge, brick_first[1] + grain[1] * GrainEdge,
                               brick_first[2] + grain[2] * GrainEdge};
            if ((grain_bits[g / 8] >> (g % 8)) & 1)
            {
                read_into(*entry, values.data(), values.size());
                on_grain(first, inside_rows(values));
            }
            else
            {
                read_into(*entry, &uniform, 1);
                if (uniform < 0)
                    on_inside_box(first, GrainEdge);
            }
        }
    }
}

// Each factor is compared with what the limit leaves before it is multiplied, so the product
// cannot wrap on the way. The counts must not be zero, as they are divided by; the window's are at
// least 11. Staying within 2^62 also lets an index fit the signed offsets of the flag iterators.
std::uint64_t checked_product(const Index3& counts)
{
    constexpr std::uint64_t Limit = std::uint64_t{1} << 62;
    if (counts[0] > Limit || counts[1] > Limit / counts[0] || counts[2] > Limit / (counts[0] * counts[1]))
        assertion_failed("flat_num_voxels fits", "the KZD field is too large");
    return counts[0] * counts[1] * counts[2];
}

} // namespace

// Decides by the name alone; the file is not opened.
bool is_kzd(const std::filesystem::path& filename)
{
    const std::string name = filename.string();
    return name.size() >= 4 && ends_with(name, ".kzd");
}

// Returns a domain that covers the window around the inside voxels, not the whole stored box; its
// origin is shifted to match. The window must be known before the flags can be allocated, hence
// the two walks over the same bricks.
std::unique_ptr<VoxelDomain<3>> read_kzd_domain(const std::filesystem::path& filename)
{
    auto archive = zip::open_zip(filename);
    const KzdManifest manifest = read_manifest(*archive);
    const KzdDensityField& field = manifest.density_field;
    const BrickLayout layout(field);

    // First pass: the box [lo*, hi*) of the inside voxels.
    Index3 lo_star;
    // Starts as an inverted box, lowest at the maximum and highest at 0, so the first voxel
    // included sets both ends.
    lo_star.fill(std::numeric_limits<std::uint64_t>::max());
    Index3 hi_star{};
    // Takes inclusive corners, while hi_star is exclusive, hence the + 1.
    auto include = [&](const Index3& first, const Index3& last)
    {
        for (int d = 0; d < 3; ++d)
        {
            lo_star[d] = std::min(lo_star[d], first[d]);
            hi_star[d] = std::max(hi_star[d], last[d] + 1);
        }
    };
    walk_bricks(
        *archive, layout,
        [&](const Index3& first, const GrainRows& rows)
        {
            // Empty rows are skipped before the bit counts below, which give a voxel position only
            // for a nonzero mask. Row 35 is y = 3, z = 2 within the grain.
            for (std::uint64_t r = 0; r < rows.size(); ++r)
                if (rows[r] != 0)
                {
                    const std::uint64_t y = first[1] + r % GrainEdge, z = first[2] + r / GrainEdge;
                    // The lowest and highest set bits are the row's first and last inside voxels.
                    // Mask 12 has 2 zeros at the low end and 12 at the high end of its 16 bits,
                    // giving 2 and 16 - 1 - 12 = 3. The highest bit relies on the mask being a
                    // 16-bit type.
                    include({first[0] + std::countr_zero(rows[r]), y, z},
                            {first[0] + GrainEdge - 1 - std::countl_zero(rows[r]), y, z});
                }
        },
        [&](const Index3& first, std::uint64_t edge) {
            include(first, {first[0] + edge - 1, first[1] + edge - 1, first[2] + edge - 1});
        });
    // Each call of include leaves at least 1 here, so 0 means that no inside voxel was found.
    if (hi_star[0] == 0)
        assertion_failed("inside voxel found",
                         " The density field inside " + stringify(filename) + " is empty");

    // The window: up to 10 outside voxels below, 10 above.
    Index3 lo, hi, count;
    for (int d = 0; d < 3; ++d)
    {
        // The minimum keeps the unsigned subtraction from wrapping: 25 becomes 15, but 4 becomes
        // 0. The upper end is not limited to the stored box; voxels beyond it keep the value false
        // and so count as outside.
        lo[d] = lo_star[d] - std::min(lo_star[d], Margin);
        hi[d] = hi_star[d] + Margin;
        count[d] = hi[d] - lo[d];
    }
    // x runs fastest, and both callbacks of the second pass compute their flag positions with
    // these strides.
    const Index3 stride{1, count[0], count[0] * count[1]};
    std::vector<bool> flags;
    try
    {
        flags.assign(checked_product(count), false);
    }
    catch (const std::bad_alloc&)
    {
        assertion_failed("flags allocated", "not enough memory for the voxels of " + stringify(filename));
    }

    // Second pass: the flags. The archive is opened anew so every entry streams from its start.
    archive = zip::open_zip(filename);
    // Tests a cube of the given edge, with n as its lowest voxel, against [lo, hi) on each axis.
    auto in_window = [&](const Index3& n, std::uint64_t edge)
    {
        for (int d = 0; d < 3; ++d)
            if (n[d] < lo[d] || n[d] + edge > hi[d])
                return false;
        return true;
    };
    auto fail_outside = []
    { assertion_failed("not is_inside( grain_voxels.at( voxel.i ) )", "voxel deflating failed"); };
    walk_bricks(
        *archive, layout,
        [&](const Index3& first, const GrainRows& rows)
        {
            for (std::uint64_t r = 0; r < rows.size(); ++r)
            {
                if (rows[r] == 0)
                    continue;
                const std::uint64_t y = first[1] + r % GrainEdge, z = first[2] + r / GrainEdge;
                // The window comes from the first pass, so a voxel outside it means the data read
                // differently this time. Testing the two end voxels is enough, since the others
                // lie between them on the same row.
                if (!in_window({first[0] + std::countr_zero(rows[r]), y, z}, 1) ||
                    !in_window({first[0] + GrainEdge - 1 - std::countl_zero(rows[r]), y, z}, 1))
                    fail_outside();
                // This is the position of the grain's x = 0, which may lie below the window and
                // make the sum wrap. Adding the bit's offset wraps it back: with first[0] = 16 and
                // lo[0] = 20, bit 14 lands at -4 + 14 = 10 along x. Only the tested voxels are
                // ever written.
                const std::uint64_t row =
                    (first[0] - lo[0]) + (y - lo[1]) * stride[1] + (z - lo[2]) * stride[2];
                // Each round clears the lowest set bit, so the loop runs once per inside voxel:
                // 12, then 8, then 0.
                for (unsigned mask = rows[r]; mask != 0; mask &= mask - 1)
                    flags[row + std::countr_zero(mask)] = true;
            }
        },
        [&](const Index3& first, std::uint64_t edge)
        {
            // Also a uniform box must lie in the window, or changed data would write past the flags.
            if (!in_window(first, edge))
                fail_outside();
            // Sets one run of edge voxels along x for each y and z, as just those are adjacent in
            // the flags.
            for (std::uint64_t z = 0; z < edge; ++z)
                for (std::uint64_t y = 0; y < edge; ++y)
                {
                    const std::uint64_t row = (first[0] - lo[0]) + (first[1] + y - lo[1]) * stride[1] +
                                              (first[2] + z - lo[2]) * stride[2];
                    const auto begin = flags.begin() + static_cast<std::ptrdiff_t>(row);
                    std::fill(begin, begin + static_cast<std::ptrdiff_t>(edge), true);
                }
        });
    archive.reset();

    // The length of a voxel's edge: 2.5 voxels per unit give 0.4.
    const double s = 1.0 / field.voxelsPerUnit;
    std::array<double, 3> origin, lengths;
    for (int d = 0; d < 3; ++d)
    {
        // Window indices count from dataMin, so the two are added, in 64 bits because the sum may
        // not fit an int. With dataMin -20, lo 15 and an edge of 0.4 the origin is -5 * 0.4 = -2.
        origin[d] = static_cast<double>(static_cast<std::int64_t>(field.dataMin[d]) +
                                        static_cast<std::int64_t>(lo[d])) *
                    s;
        lengths[d] = static_cast<double>(count[d]) * s;
    }
    // The grid has one cell per voxel of the window, in the same x-fastest order as the flags,
    // which are moved and not copied.
    return std::make_unique<VoxelDomainData<3, bool>>(fcm::GridGeometry<3>(origin, lengths, count),
                                                      std::move(flags));
}

} // namespace quenta::util
