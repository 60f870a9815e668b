/*
 * Checks the zip reader against archives written anew for each test. SetUp writes entries_ into a
 * folder of the test's own; the tests open that archive by path or as a stream, ask for entries by
 * name and compare the uncompressed bytes with the strings in entries_. An entry is read whole
 * with deflate or in pieces with deflate_to, where each call goes on from where the last one
 * stopped. Damaged archives are patched copies of the good one, saved beside it.
 */
#include "quenta/zip/archive.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

struct StoredEntry
{
    std::string name;
    std::string bytes;
    // When false, the bytes go into the archive as they are, so a test can find them in the file
    // and change them there.
    bool deflated = true;
};

// Writes an archive with minizip's own writer, which the reader under test does not use.
void write_zip(const fs::path& path, const std::vector<StoredEntry>& entries)
{
    // The ASSERT macros leave the function with a plain return, so it has to be void, and a
    // failure here ends only this function, not its caller.
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const StoredEntry& entry : entries)
    {
        zip_fileinfo info{};
        ASSERT_EQ(ZIP_OK,
                  zipOpenNewFileInZip64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                        entry.deflated ? Z_DEFLATED : 0, Z_DEFAULT_COMPRESSION, 1));
        ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(zip, entry.bytes.data(), unsigned(entry.bytes.size())));
        ASSERT_EQ(ZIP_OK, zipCloseFileInZip(zip));
    }
    ASSERT_EQ(ZIP_OK, zipClose(zip, nullptr));
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& bytes)
{
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the caller opens it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string random_bytes(std::size_t n, unsigned seed)
{
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = char(random() % 7); // compressible, yet not trivially
    return bytes;
}

// Reads the next n bytes and leaves the entry just after them. The result is always n long: a
// short read would show as zeros at its end.
std::string read_some(quenta::zip::ArchiveEntry& entry, std::size_t n)
{
    std::string bytes(n, '\0');
    entry.deflate_to(std::as_writable_bytes(std::span(bytes.data(), bytes.size())));
    return bytes;
}

class ZipArchive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() /
                  ("quenta-zip-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folder must exist before write_zip, which creates only the file in it.
        fs::create_directories(folder_);
        write_zip(path(), entries_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path path() const { return folder_ / "archive.zip"; }

    fs::path folder_;
    // Tests pick entries by position: 1 must stay uncompressed because its bytes are searched for
    // in the file, and 2 must be long enough for several reads.
    const std::vector<StoredEntry> entries_{{"manifest.xml", "<?xml version=\"1.0\"?><Project/>", true},
                                            {"voxels/{u}/bricks/data/0", "0123456789abcdefghij", false},
                                            {"voxels/{u}/bricks/data/1", random_bytes(300000, 1), true},
                                            {"empty", "", true}};
};

TEST_F(ZipArchive, EntriesReadWholeAndInPieces)
{
    auto archive = quenta::zip::open_zip(path());
    for (const StoredEntry& stored : entries_)
    {
        auto entry = archive->entry(stored.name);
        EXPECT_EQ(stored.bytes.size(), entry->size()) << stored.name;
        EXPECT_EQ(stored.bytes, entry->deflate<std::string>()) << stored.name;
        EXPECT_EQ(stored.bytes, archive->entry(stored.name)->deflate<std::string>()) << "fresh stream";
    }
    auto entry = archive->entry("voxels/{u}/bricks/data/0");
    // Two reads of ten use up the twenty bytes exactly, and asking for nothing more is still no
    // error.
    EXPECT_EQ("0123456789", read_some(*entry, 10));
    EXPECT_EQ("abcdefghij", read_some(*entry, 10));
    EXPECT_NO_THROW(read_some(*entry, 0)) << "reading exactly what remained leaves the entry usable";

    // Names are found only as stored.
    for (const char* name :
         {"Manifest.xml", "voxels/{u}/bricks/data/2", "./manifest.xml", "voxels\\{u}\\bricks\\data\\0"})
        EXPECT_THROW(archive->entry(name), std::runtime_error) << name;
}

TEST_F(ZipArchive, ReadingPastTheEndFailsTheNextRead)
{
    auto archive = quenta::zip::open_zip(path());
    auto entry = archive->entry("voxels/{u}/bricks/data/0");
    // The filler shows what the read wrote: twenty bytes come from the entry and the last ten keep
    // their #. The short read itself does not throw; only the next one does.
    std::string bytes(30, '#');
    entry->deflate_to(std::as_writable_bytes(std::span(bytes.data(), bytes.size())));
    EXPECT_EQ("0123456789abcdefghij##########", bytes);
    try
    {
        read_some(*entry, 1);
        FAIL() << "no error after a short read";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ("filed to deflate data", error.what());
    }
}

TEST_F(ZipArchive, EntriesLiveSideBySide)
{
    std::ifstream stream(path(), std::ios::binary);
    auto archive = quenta::zip::open_zip(stream);
    const std::string big = entries_[2].bytes;
    auto first = archive->entry(entries_[2].name);
    std::string read = read_some(*first, 1000);
    {
        auto older = archive->entry("manifest.xml");
        auto newer = archive->entry("voxels/{u}/bricks/data/0");
        // first has to go on at byte 1000 although two other entries were opened since its last
        // read.
        read += read_some(*first, 5000);
        older.reset(); // must not end the newer entry's stream
        EXPECT_EQ("0123456789abcdefghij", newer->deflate<std::string>());
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(entries_[0].bytes, archive->entry("manifest.xml")->deflate<std::string>());
    // The last piece is 300000 - 6000 = 294000 bytes, read after the other entries are gone.
    read += read_some(*first, big.size() - read.size());
    EXPECT_EQ(big, read);
}

TEST_F(ZipArchive, RefusesWhatItCannotRead)
{
    EXPECT_THROW(quenta::zip::open_zip(folder_ / "missing.zip"), std::runtime_error);
    write_file(folder_ / "text.zip", "this is no zip archive at all");
    EXPECT_THROW(quenta::zip::open_zip(folder_ / "text.zip"), std::runtime_error);
    write_file(folder_ / "empty.zip", "");
    EXPECT_THROW(quenta::zip::open_zip(folder_ / "empty.zip"), std::runtime_error);

    const std::string good = read_file(path());
    const std::string stored = entries_[1].bytes;
    const std::size_t data = good.find(stored);
    ASSERT_NE(std::string::npos, data);

    // A flipped byte in the stored data fails its checksum.
    std::string corrupt = good;
    // The length stays the same, so only the checksum can tell. Opening the archive still works,
    // the error comes when the entry is read, and the other entries remain readable.
    corrupt[data + 3] ^= 0x40;
    write_file(folder_ / "corrupt.zip", corrupt);
    auto archive = quenta::zip::open_zip(folder_ / "corrupt.zip");
    EXPECT_THROW(archive->entry(entries_[1].name)->deflate<std::string>(), std::runtime_error);
    EXPECT_EQ(entries_[0].bytes, archive->entry("manifest.xml")->deflate<std::string>());

    // A directory that announces a huge entry is refused before anybody allocates for it.
    const std::size_t central = good.find(std::string("PK\1\2", 4));
    ASSERT_NE(std::string::npos, central);
    std::string lying = good;
    // Each file header in the zip directory starts with this signature and holds the uncompressed
    // size at offset 24. The search resumes four bytes on, past the signature just found, until
    // every header announces about 4 GB.
    for (std::size_t at = central; at != std::string::npos; at = lying.find(std::string("PK\1\2", 4), at + 4))
    {
        const std::uint32_t huge = 0xF0000000u;
        std::memcpy(&lying[at + 24], &huge, 4);
    }
    write_file(folder_ / "lying.zip", lying);
    auto liar = quenta::zip::open_zip(folder_ / "lying.zip");
    // Opening the archive succeeds; it is asking for an entry that throws, before any of its data
    // is read.
    EXPECT_THROW(liar->entry("manifest.xml"), std::runtime_error);
    EXPECT_THROW(liar->entry(entries_[1].name), std::runtime_error);
}

} // namespace
