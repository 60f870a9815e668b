/*
 * Tests for reading and writing QZD voxel files. Input files are assembled from QzdFields, saved
 * in a scratch folder and handed to read_binary_voxel, so a mistake shared by reader and writer
 * cannot hide. Refusals are checked for both the failing condition and the message. The writer is
 * tested the other way round: its output must equal the bytes QzdFields gives for the same domain,
 * and is then read back. The last test lowers a limit of the whole process and has to restore it.
 */
#include "quenta/util/qzd.h"

#include "log_capture.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <csignal>
#include <sys/resource.h>

namespace
{

using quenta::util::VoxelDomainData;
using Ijk = std::array<std::uint64_t, 3>;

// A QZD file from its fields, written byte by byte here rather than by the writer under test.
struct QzdFields
{
    // The defaults form a valid file with one inside voxel, so a test changes just the field it is
    // about and knows which check must fail. The member types fix the widths on disk: 4 and 2
    // bytes for the magic numbers, 8 for each count or coordinate, 2 for each value.
    std::int32_t magic1 = 69;
    std::int16_t magic2 = 69;
    std::array<std::int64_t, 3> counts{1, 1, 1};
    std::array<double, 3> origin{0, 0, 0};
    std::array<double, 3> lengths{1, 1, 1};
    std::vector<std::uint16_t> values{65535};

    std::string bytes() const
    {
        std::string out;
        auto put = [&](const void* data, std::size_t size)
        { out.append(static_cast<const char*>(data), size); };
        // Fields are appended one by one because the struct in memory may hold padding. In the
        // file the counts start at byte 6, right after the magic numbers, and three blocks of 24
        // bytes bring the header to 78 bytes.
        put(&magic1, 4);
        put(&magic2, 2);
        put(counts.data(), 24);
        put(origin.data(), 24);
        put(lengths.data(), 24);
        put(values.data(), values.size() * 2);
        return out;
    }
};

class Qzd : public ::testing::Test
{
protected:
    // Declared before path_, whose initializer uses it: members are initialized in declaration
    // order.
    ScratchFolder folder_;
    std::filesystem::path path_ = folder_ / "body.qzd";

    void write(const QzdFields& fields) { write_bytes(path_, fields.bytes()); }
    void expect_refused(const std::string& condition, const std::string& message)
    {
        expect_failure([&] { quenta::util::read_binary_voxel(path_); }, condition, message);
    }
};

TEST_F(Qzd, ReadsTheSmallestFileAndTheInsideThreshold)
{
    QzdFields one;
    ASSERT_EQ(80u, one.bytes().size());
    write(one);
    auto domain = quenta::util::read_binary_voxel(path_);
    EXPECT_EQ((Ijk{1, 1, 1}), domain->num_voxels());
    EXPECT_TRUE(domain->inside(Ijk{0, 0, 0}));

    QzdFields thresholds;
    thresholds.counts = {3, 2, 1};
    thresholds.origin = {-1.5, 2, 1e3};
    thresholds.lengths = {0.3, 0.2, 0.1};
    // Six values for 3 x 2 x 1 voxels, on both sides of the threshold: 32766 is still outside,
    // 32767 is the first to count as inside.
    thresholds.values = {0, 32766, 32767, 40000, 65535, 1};
    write(thresholds);
    domain = quenta::util::read_binary_voxel(path_);
    EXPECT_EQ((std::vector<bool>{false, false, true, true, true, false}), domain->vector());
    EXPECT_EQ(thresholds.origin, domain->origin());
    EXPECT_EQ(thresholds.lengths, domain->domain_size());

    // Extra bytes after the values are ignored; values all between 1 and 32766 are accepted.
    thresholds.values = {1, 2, 3, 4, 5, 32766, 7, 7};
    // The counts still ask for six values, so the two sevens are the surplus. All six voxels come
    // out as outside, yet the file is not refused as empty: a nonzero value satisfies that check,
    // while inside needs 32767.
    write(thresholds);
    EXPECT_EQ(std::vector<bool>(6, false), quenta::util::read_binary_voxel(path_)->vector());
}

TEST_F(Qzd, RefusesBadHeaders)
{
    const std::string q = quoted(path_);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    // One edit of a valid file with the condition and message it must lead to. The edits touch
    // different axes, so the X, Y and Z labels in the messages are checked too.
    struct Case
    {
        std::function<void(QzdFields&)> change;
        std::string condition, message;
    };
    // An infinite length trips the same check as a zero or negative one and shares its message.
    // The last case keeps the header valid and sets the only voxel to zero.
    const Case cases[] = {
        {[](QzdFields& f) { f.magic1 = 70; },
         "util::binary_read<std::int32_t>( file, filename.string() ) == magic_byte_1",
         "First header of .qzd " + q + " incorrect. This is not an original .qzd file"},
        {[](QzdFields& f) { f.magic2 = 0; },
         "util::binary_read<std::int16_t>( file, filename.string() ) == magic_byte_2",
         "Second header of .qzd " + q + " incorrect. This is not an original .qzd file"},
        {[](QzdFields& f) { f.counts[1] = 0; }, "signed_num_voxels[1] > 0",
         q + " file has a value of voxel number along Y direction which is negative or null: 0"},
        {[](QzdFields& f) { f.counts[1] = -3; }, "signed_num_voxels[1] > 0",
         q + " file has a value of voxel number along Y direction which is negative or null: -3"},
        {[&](QzdFields& f) { f.origin[0] = nan; }, "std::isfinite( origin[0] )",
         q + " file: domain origin X coordinate has an invalid value nan"},
        {[&](QzdFields& f) { f.origin[2] = -inf; }, "std::isfinite( origin[2] )",
         q + " file: domain origin Z coordinate has an invalid value -inf"},
        {[](QzdFields& f) { f.lengths[0] = 0; }, "lengths[0] > 0 and std::isfinite( lengths[0] )",
         q + " file has X length negative or null: wrong argument passed 0"},
        {[](QzdFields& f) { f.lengths[2] = -2.5; }, "lengths[2] > 0 and std::isfinite( lengths[2] )",
         q + " file has Z length negative or null: wrong argument passed -2.5"},
        {[&](QzdFields& f) { f.lengths[1] = inf; }, "lengths[1] > 0 and std::isfinite( lengths[1] )",
         q + " file has Y length negative or null: wrong argument passed inf"},
        {[](QzdFields& f) { f.values = {0}; },
         "not std::all_of( voxel_data.begin(), voxel_data.end(), []( bool i ) { return i == false; } )",
         " The density field inside " + q + " is empty"},
    };
    for (const Case& c : cases)
    {
        QzdFields fields;
        c.change(fields);
        write(fields);
        expect_refused(c.condition, c.message);
    }
    QzdFields negative_origin;
    negative_origin.origin = {-5, -6, -7};
    write(negative_origin);
    EXPECT_EQ(negative_origin.origin, quenta::util::read_binary_voxel(path_)->origin());
}

TEST_F(Qzd, TruncationNamesTheFieldBeingRead)
{
    QzdFields fields;
    // Two voxels make the whole file 78 + 4 = 82 bytes, so the longest cut, 81, splits the last
    // value.
    fields.counts = {2, 1, 1};
    fields.values = {65535, 0};
    const std::string whole = fields.bytes();
    const std::string plain = path_.string(), q = quoted(path_);
    // From 6 on, the cuts come in pairs: the shortest and the longest prefix that leave a field
    // incomplete. The counts occupy bytes 6 to 29, so 6 bytes hold none of them and 29 lack one
    // byte. Inside the magic numbers the message gives the plain path instead of a field name.
    const std::pair<std::size_t, std::string> cuts[] = {
        {0, plain},
        {3, plain},
        {5, plain},
        {6, "Number of voxels for " + q},
        {29, "Number of voxels for " + q},
        {30, "can't read origin in " + q},
        {53, "can't read origin in " + q},
        {54, "can't read lengths in " + q},
        {77, "can't read lengths in " + q},
        {78, "Reading Voxels Values"},
        {81, "Reading Voxels Values"},
    };
    for (const auto& [length, name] : cuts)
    {
        write_bytes(path_, whole.substr(0, length));
        expect_refused("not input.fail()", "failed to read binary file [ " + name + " ]");
    }
}

// The refusal wanted is the ordinary failure to read the values, as for a truncated file, not an
// allocation error. In the second case 2^62 * 2^62 * 4 = 2^126 is 0 modulo 2^64, so a plain 64-bit
// product would announce no voxels at all and leave nothing to read.
TEST_F(Qzd, HostileCountsAllocateNothing)
{
    // 2^40 voxels announced by an 80-byte file, and counts whose product overflows 64 bits.
    for (const std::array<std::int64_t, 3>& counts : {std::array<std::int64_t, 3>{1 << 20, 1 << 20, 1},
                                                      std::array<std::int64_t, 3>{1ll << 62, 1ll << 62, 4}})
    {
        QzdFields fields;
        fields.counts = counts;
        write(fields);
        expect_refused("not input.fail()", "failed to read binary file [ Reading Voxels Values ]");
    }
}

TEST_F(Qzd, FileNames)
{
    EXPECT_TRUE(quenta::util::is_qzd_file("a.QZD"));
    // std::filesystem::path treats this as a name without an extension, so a check built on
    // extension() would give a different answer here.
    EXPECT_TRUE(quenta::util::is_qzd_file(".qzd"));
    EXPECT_FALSE(quenta::util::is_qzd_file("a.qzd.bak"));
    EXPECT_FALSE(quenta::util::is_qzd_file("qzd"));

    write(QzdFields{});
    std::filesystem::copy_file(path_, folder_ / "upper.QZD");
    EXPECT_TRUE(quenta::util::read_binary_voxel(folder_ / "upper.QZD")->inside(Ijk{0, 0, 0}));
    // The copy holds the bytes of a valid file, so its name alone causes the refusal.
    std::filesystem::copy_file(path_, folder_ / "body.qzd.bak");
    expect_failure([&] { quenta::util::read_binary_voxel(folder_ / "body.qzd.bak"); },
                   "is_qzd_file( filename.string() )",
                   quoted(folder_ / "body.qzd.bak") + " is not a .qzd file");
    expect_failure([&] { quenta::util::read_binary_voxel(folder_ / "missing.qzd"); }, "not file.fail()",
                   "can't open file " + quoted(folder_ / "missing.qzd"));

    auto domain = quenta::util::read_binary_voxel(path_);
    expect_failure([&] { quenta::util::write_binary_voxel(folder_ / "new.qzd.bak", *domain); },
                   "is_qzd_file( filename.string() )",
                   "Cannot write QZD file: file name should end with .qzd");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "new.qzd.bak"));
    quenta::util::write_binary_voxel(folder_ / "new.QZD", *domain);
    EXPECT_TRUE(std::filesystem::exists(folder_ / "new.QZD"));
}

TEST_F(Qzd, RoundTripWritesTheFormat)
{
    // Values such as 1e5 / 3 and 1.0 / 7 use the full precision of a double, so a detour through
    // float would change bits. Three different cell counts expose swapped axes.
    const quenta::fcm::GridGeometry<3> grid({-0.1, 0.7, 1e5 / 3}, {0.3, 1.0 / 7, 2.5}, {3, 2, 5});
    std::vector<bool> flags(30);
    // 7 leaves remainder 1 on division by 3, so the flag is set where n is a multiple of 3: 10
    // voxels of 30.
    for (std::size_t n = 0; n < flags.size(); ++n)
        flags[n] = (n * 7) % 3 == 0;
    VoxelDomainData<3, bool> domain(grid, flags);
    write_bytes(path_, "an older file");
    quenta::util::write_binary_voxel(path_, domain);

    // The bytes, read here independently of the reader.
    const std::string bytes = read_bytes(path_);
    ASSERT_EQ(78u + 60u, bytes.size());
    QzdFields expected;
    expected.counts = {3, 2, 5};
    expected.origin = grid.origin();
    expected.lengths = grid.lengths();
    expected.values.clear();
    for (bool flag : flags)
        expected.values.push_back(flag ? 65535 : 0);
    EXPECT_EQ(expected.bytes(), bytes);

    auto back = quenta::util::read_binary_voxel(path_);
    EXPECT_EQ(grid.num_cells(), back->num_voxels());
    // memcmp asks for identical bits in the three doubles, which is stricter than ==: it tells 0.0
    // from -0.0.
    EXPECT_EQ(0, std::memcmp(grid.origin().data(), back->origin().data(), 24));
    EXPECT_EQ(0, std::memcmp(grid.lengths().data(), back->domain_size().data(), 24));
    EXPECT_EQ(flags, back->vector());

    // An empty domain is written, but reading it back fails.
    quenta::util::write_binary_voxel(path_, VoxelDomainData<3, bool>(grid, std::vector<bool>(30, false)));
    expect_refused(
        "not std::all_of( voxel_data.begin(), voxel_data.end(), []( bool i ) { return i == false; } )",
        " The density field inside " + quoted(path_) + " is empty");
}

// A write that breaks off must leave the target untouched and no second file behind, which rules
// out writing straight into the target.
TEST_F(Qzd, FailedWriteKeepsTheOldFile)
{
    write(QzdFields{});
    const std::string old = read_bytes(path_);
    const std::uint64_t n = 400;
    // 400 x 400 voxels of 2 bytes take 320000 bytes, well past the 65536 allowed below.
    VoxelDomainData<3, bool> big(quenta::fcm::GridGeometry<3>({0, 0, 0}, {1, 1, 1}, {n, n, 1}),
                                 std::vector<bool>(n * n, true));

    // Files may not grow past 64 KB here: the write of the values fails.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
    // Only the soft limit is lowered, since an unprivileged process cannot raise its hard limit
    // again.
    rlimit limited = saved;
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
    expect_failure([&] { quenta::util::write_binary_voxel(path_, big); }, "not output.fail()",
                   "failed to write binary file [" + path_.string() + "]");
    // The limit belongs to the process, so tests that run later in it would inherit it.
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &saved));

    EXPECT_EQ(old, read_bytes(path_));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_.path()))
        ++files;
    EXPECT_EQ(1u, files) << "the partial file is removed";
}

} // namespace
