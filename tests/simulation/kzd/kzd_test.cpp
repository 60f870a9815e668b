// KZD archives made by hand (with minizip's writer) for the manifest and brick rules.

#include "quenta/util/kzd.h"

#include "../util/log_capture.h"
#include "../util/scratch_folder.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstring>
#include <map>

namespace
{

using quenta::util::VoxelDomain;
using Ijk = std::array<std::uint64_t, 3>;

const std::string Uuid = "{6b1f7c2e-0000-4000-8000-000000000031}";
// Entry names contain the uuid, and field_attributes writes the same one into the manifest, so the
// two must change together.
const std::string Bricks = "voxels/" + Uuid + "/bricks/";

// Replaces an existing archive at the path, which lets one test write several in turn. A failed
// ASSERT returns from this helper only; the calling test goes on.
void write_zip(const std::filesystem::path& path,
               const std::vector<std::pair<std::string, std::string>>& entries)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, bytes] : entries)
    {
        zip_fileinfo info{};
        ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                                Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1));
        ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(zip, bytes.data(), unsigned(bytes.size())));
        ASSERT_EQ(ZIP_OK, zipCloseFileInZip(zip));
    }
    ASSERT_EQ(ZIP_OK, zipClose(zip, nullptr));
}

std::string manifest(const std::string& attributes)
{
    // The attributes are inserted unescaped, so a test can also pass text that breaks the XML.
    return "<?xml version=\"1.0\"?><Project><DensityField " + attributes + "/></Project>";
}

std::string field_attributes(const std::string& data_min = "0,0,0", const std::string& data_max = "1,1,1",
                             const std::string& voxels_per_unit = "1")
{
    return "uuid=\"" + Uuid + "\" dataMin=\"" + data_min + "\" dataMax=\"" + data_max +
           "\" voxelsPerUnit=\"" + voxels_per_unit + "\" gradientsValid=\"true\" version=\"2.0\"";
}

std::string value16(std::int16_t value)
{
    return std::string(reinterpret_cast<const char*>(&value), 2);
}

// A brick record: the stored grains' values, and one uniform value for every other grain.
std::string allocated_brick(const std::map<int, std::vector<std::int16_t>>& stored, std::int16_t uniform = 0)
{
    // One bit per grain, 4096 in all, lowest bit first. Grain 273 is bit 1 of byte 34, because 273
    // = 34 * 8 + 1.
    std::string bits(512, '\0');
    for (const auto& [g, values] : stored)
        bits[g / 8] = char(bits[g / 8] | (1 << (g % 8)));
    std::string bytes = bits;
    // The values follow the bits in grain order without any offsets: 2 bytes for a uniform grain,
    // 8192 for a stored one. A stored vector must therefore hold exactly 4096 values, as append
    // reads that many from it.
    for (int g = 0; g < 4096; ++g)
    {
        const auto found = stored.find(g);
        if (found == stored.end())
            bytes += value16(uniform);
        else
            bytes.append(reinterpret_cast<const char*>(found->second.data()), 8192);
    }
    return bytes;
}

// A grain of zeros with the listed voxels negative.
std::vector<std::int16_t> grain_with(std::initializer_list<int> inside)
{
    // Only negative values are inside, so the zeros used as filling are outside.
    std::vector<std::int16_t> values(4096, 0);
    for (int v : inside)
        values[v] = -1;
    return values;
}

class Kzd : public ::testing::Test
{
protected:
    ScratchFolder folder_;
    // Built from folder_, which must stay declared above it, because members are initialized in
    // the order of their declaration.
    std::filesystem::path path_ = folder_ / "field.kzd";

    // One brick of the stored box 0..1 on every axis.
    void write_one_brick(const std::string& attributes, const std::string& brick, bool allocated = true)
    {
        // The allocation entry has one bit per brick, and here bit 0 belongs to the only brick.
        // With the bit clear, the brick entry is a single 16-bit value for the whole brick instead
        // of the record made by allocated_brick.
        write_zip(path_, {{"manifest.xml", manifest(attributes)},
                          {Bricks + "allocation", std::string(1, allocated ? '\1' : '\0')},
                          {Bricks + "data/0", brick}});
    }
    std::unique_ptr<VoxelDomain<3>> read() { return quenta::util::read_kzd_domain(path_); }
    std::vector<Ijk> inside_voxels(const VoxelDomain<3>& domain)
    {
        // i runs fastest and k slowest, so the expected lists in the tests must be sorted by k,
        // then j, then i.
        std::vector<Ijk> found;
        const auto& n = domain.num_voxels();
        for (std::uint64_t k = 0; k < n[2]; ++k)
            for (std::uint64_t j = 0; j < n[1]; ++j)
                for (std::uint64_t i = 0; i < n[0]; ++i)
                    if (domain.inside(Ijk{i, j, k}))
                        found.push_back({i, j, k});
        return found;
    }
};

TEST(KzdNames, Endings)
{
    // The ending is compared without regard to case, must come last in the name and needs its dot.
    EXPECT_TRUE(quenta::util::is_kzd("a.kzd"));
    EXPECT_TRUE(quenta::util::is_kzd("A.KZD"));
    EXPECT_FALSE(quenta::util::is_kzd("a.kzd.tmp"));
    EXPECT_FALSE(quenta::util::is_kzd("kzd"));
}

TEST_F(Kzd, WindowAroundTheInsideVoxels)
{
    // Only the first voxel inside: no margin below, 10 above.
    write_one_brick(field_attributes("0,0,0", "1,1,1", "2.5"), allocated_brick({{0, grain_with({0})}}));
    auto domain = read();
    // 1 inside voxel plus 10 above it. The window cannot start below stored index 0, so the lower
    // margin is lost and the voxel keeps index 0.
    EXPECT_EQ((Ijk{11, 11, 11}), domain->num_voxels());
    EXPECT_EQ((std::vector<Ijk>{{0, 0, 0}}), inside_voxels(*domain));
    EXPECT_EQ((std::array<double, 3>{0, 0, 0}), domain->origin());
    EXPECT_EQ((std::array<double, 3>{0.4, 0.4, 0.4}), domain->voxel_size()) << "2.5 voxels per unit, not 2";

    // One voxel at stored index 30: grain (1, 1, 1), voxel (14, 14, 14); 10 voxels on each side.
    write_one_brick(field_attributes(),
                    allocated_brick({{1 + 16 + 256, grain_with({14 + 14 * 16 + 14 * 256})}}));
    domain = read();
    // 10 + 1 + 10 voxels, as index 30 leaves room for the full margin below. The window starts at
    // 30 - 10 = 20, which is also the origin at one voxel per unit.
    EXPECT_EQ((Ijk{21, 21, 21}), domain->num_voxels());
    EXPECT_EQ((std::vector<Ijk>{{10, 10, 10}}), inside_voxels(*domain));
    EXPECT_EQ((std::array<double, 3>{20, 20, 20}), domain->origin());

    // The origin of a negative stored box: an inside voxel at stored index 50 (grain 3, voxel 2)
    // puts the window at 40, so (-100 + 40) / 4 = -15; a stored grain without inside voxels adds
    // nothing.
    write_zip(path_, {{"manifest.xml", manifest(field_attributes("-100,-100,-100", "156,156,156", "4"))},
                      {Bricks + "allocation", std::string(1, '\1')},
                      {Bricks + "data/0", allocated_brick({{3, grain_with({2})}, {4095, grain_with({})}})}});
    domain = read();
    EXPECT_EQ(-15.0, domain->origin()[0]);
    // Along y the voxel has stored index 0, so there is no margin below and the origin is (-100 +
    // 0) / 4 = -25.
    EXPECT_EQ(-25.0, domain->origin()[1]);

    // An unallocated negative brick is inside whole.
    write_one_brick(field_attributes(), value16(-5), false);
    domain = read();
    // 256 voxels of the brick and 10 above; the upper margin may reach past the end of the stored
    // brick.
    EXPECT_EQ((Ijk{266, 266, 266}), domain->num_voxels());
    EXPECT_EQ(256.0 * 256 * 256, quenta::util::volume(*domain));
    EXPECT_TRUE(domain->inside(Ijk{255, 0, 255}));
    // Index 256 is the first voxel of the margin, which belongs to the window but is outside.
    EXPECT_FALSE(domain->inside(Ijk{256, 0, 0}));

    // Several bricks: brick 1 along x is numbered 1, its voxels start at 256.
    const std::string two = field_attributes("0,0,0", "300,1,1");
    // 300 voxels along x need two bricks of 256. Allocation byte 2 sets only bit 1, so brick 0 is
    // one uniform value of 0 and brick 1 has a full record.
    write_zip(path_, {{"manifest.xml", manifest(two)},
                      {Bricks + "allocation", std::string(1, '\2')},
                      {Bricks + "data/0", value16(0)},
                      {Bricks + "data/1", allocated_brick({{2, grain_with({1, 4095})}})}});
    domain = read();
    // Brick 1 starts at 256, its grain 2 at 32 more, and the voxel is number 1 in it: 289, less
    // the margin of 10, gives 279.
    EXPECT_EQ((std::array<double, 3>{256 + 32 + 1 - 10, 0, 0}), domain->origin());
    // Voxel 4095 is (15, 15, 15) in its grain, so its x is 256 + 32 + 15 = 303 and 303 - 279 = 24.
    // It counts although 303 is past dataMax: the stored box decides which bricks exist and does
    // not clip the voxels in them.
    EXPECT_EQ((std::vector<Ijk>{{10, 0, 0}, {24, 15, 15}}), inside_voxels(*domain));
}

TEST_F(Kzd, ManifestRules)
{
    const std::string brick = allocated_brick({{0, grain_with({0})}});
    // Leaves out gradientsValid and version, so that each case can spell them its own way or drop
    // one.
    const std::string base = "uuid=\"" + Uuid + "\" dataMin=\"0,0,0\" dataMax=\"1,1,1\" voxelsPerUnit=\"1\" ";
    struct Case
    {
        std::string attributes, condition, message;
    };
    // The version is compared as text, so "2.0 " and "2.00" are refused although they denote the
    // same number. Trailing characters after the number, as in "2.5cm", make voxelsPerUnit invalid
    // too. One axis with its minimum above its maximum, here y with 5 > 1, is enough to refuse the
    // box.
    const Case refused[] = {
        {base + "gradientsValid=\"true\" version=\"2.0 \"", "manifest.density_field.version == \"2.0\"",
         "unrecognized KZD version [2.0 ]"},
        {base + "gradientsValid=\"true\" version=\"2.00\"", "manifest.density_field.version == \"2.0\"",
         "unrecognized KZD version [2.00]"},
        {base + "version=\"2.0\"", "node", "cannot find KZD xml node //DensityField/@gradientsValid"},
        {field_attributes("0,0,0", "1,1,1", "0"), "voxels_per_unit > 0 and std::isfinite( voxels_per_unit )",
         "invalid KZD voxelsPerUnit [0]"},
        {field_attributes("0,0,0", "1,1,1", "-2"), "voxels_per_unit > 0 and std::isfinite( voxels_per_unit )",
         "invalid KZD voxelsPerUnit [-2]"},
        {field_attributes("0,0,0", "1,1,1", "inf"),
         "voxels_per_unit > 0 and std::isfinite( voxels_per_unit )", "invalid KZD voxelsPerUnit [inf]"},
        {field_attributes("0,0,0", "1,1,1", "2.5cm"),
         "voxels_per_unit > 0 and std::isfinite( voxels_per_unit )", "invalid KZD voxelsPerUnit [2.5cm]"},
        {field_attributes("0,5,0", "1,1,1"),
         "manifest.density_field.dataMin[d] <= manifest.density_field.dataMax[d]",
         "invalid KZD data box [0,5,0]-[1,1,1]"},
    };
    for (const Case& c : refused)
    {
        // The brick is the same valid one in each case, so a refusal can only come from the
        // manifest.
        write_one_brick(c.attributes, brick);
        expect_failure([&] { read(); }, c.condition, c.message);
    }

    // Accepted forms: the gradients flag is read loosely, the voxel size as the engine writes it.
    for (const char* gradients : {"  TRUE ", "1", "no"})
    {
        // The attribute has to be present, but its value does not change the window: "no" gives
        // the same 11 voxels as "1".
        write_one_brick(base + "gradientsValid=\"" + gradients + "\" version=\"2.0\"", brick);
        EXPECT_EQ((Ijk{11, 11, 11}), read()->num_voxels()) << gradients;
    }
    write_one_brick(field_attributes("0,0,0", "1,1,1", "1e+06"), brick);
    EXPECT_DOUBLE_EQ(1e-6, read()->voxel_size()[0]);

    // Conversion errors pass through unlogged.
    write_one_brick(field_attributes("0,0", "1,1,1"), brick);
    try
    {
        read();
        FAIL() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ("Unexpected number of elements: expected 3, got 2", error.what());
    }
    write_one_brick("not even < xml", brick);
    try
    {
        read();
        FAIL() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        // rfind with position 0 tests for a prefix; the rest of the message is left open.
        EXPECT_EQ(0, std::string(error.what()).rfind("failed to parse KZD manifest [", 0)) << error.what();
    }
}

TEST_F(Kzd, BrickEntriesMustHoldTheirLayout)
{
    const std::string attributes = field_attributes();
    const std::string brick = allocated_brick({{0, grain_with({0})}});
    const std::string name = Bricks + "data/0";
    struct Case
    {
        std::string bytes;
        bool allocated;
        std::uint64_t needed;
    };
    // A whole record is 512 + 8192 + 4095 * 2 = 16894 bytes, and one byte less is refused. With
    // 300 bytes the message asks for 512 rather than the full size, because the grain bits must be
    // present before the record's length can be known. An unallocated brick needs the 2 bytes of
    // its value.
    for (const Case& c : {Case{brick.substr(0, brick.size() - 1), true, brick.size()},
                          Case{brick.substr(0, 300), true, 512}, Case{"", false, 2}, Case{"x", false, 2}})
    {
        write_one_brick(attributes, c.bytes, c.allocated);
        expect_failure([&] { read(); }, "entry.size() >= needed_bytes",
                       "KZD entry [" + name + "] is too short: " + std::to_string(c.bytes.size()) +
                           " bytes where " + std::to_string(c.needed) + " are needed");
    }

    // Every brick needs its entry, allocated or not.
    write_zip(path_, {{"manifest.xml", manifest(field_attributes("0,0,0", "300,1,1"))},
                      {Bricks + "allocation", std::string(1, '\1')},
                      {Bricks + "data/0", brick}});
    // The box spans two bricks along x but only data/0 exists. Brick 1 is marked unallocated, yet
    // its value would still have to come from its own entry.
    EXPECT_THROW(read(), std::runtime_error);

    // A stored box of 2^36 bricks with a one-byte allocation entry: refused before anything is
    // allocated for it.
    write_zip(path_, {{"manifest.xml", manifest(field_attributes("0,0,0", "1048576,1048576,1048576"))},
                      {Bricks + "allocation", std::string(1, '\1')},
                      {Bricks + "data/0", brick}});
    // 1048576 / 256 = 4096 bricks per axis makes 2^36 in total, and at one bit each the allocation
    // entry needs 2^33 = 8589934592 bytes.
    expect_failure([&] { read(); }, "entry.size() >= needed_bytes",
                   "KZD entry [" + Bricks + "allocation] is too short: 1 bytes where 8589934592 are needed");

    // No inside voxel at all: refused, as an empty QZD file is.
    write_one_brick(attributes, value16(0), false);
    // The uniform value 0 is not negative, so the brick is well formed but holds no inside voxel
    // to place a window around.
    expect_failure([&] { read(); }, "inside voxel found",
                   " The density field inside " + quoted(path_) + " is empty");

    // A path without a file and a file that is no archive are both reported as runtime_error; only
    // the type is checked, not the text.
    EXPECT_THROW(quenta::util::read_kzd_domain(folder_ / "missing.kzd"), std::runtime_error);
    write_bytes(path_, "no archive");
    EXPECT_THROW(read(), std::runtime_error);
}

} // namespace
