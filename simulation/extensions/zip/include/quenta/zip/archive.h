#pragma once

// Read access to zip archives. Only this library knows the zip library behind it.
//
//     auto archive = quenta::zip::open_zip( "field.kzd" );
//     std::string manifest = archive->entry( "manifest.xml" )->deflate<std::string>( );
//
// Entries of one archive may be open at the same time; each reads its own stream. An archive and
// its entries serve one thread at a time.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <span>

namespace quenta::zip
{

class ArchiveEntry
{
public:
    virtual ~ArchiveEntry() = default;

    // Reads the next data.size( ) uncompressed bytes into data, continuing where the previous
    // call stopped. A read that reaches the end of the entry early fills what there is, leaves
    // the rest of data unchanged and puts the entry in the failed state. Throws
    // std::runtime_error "filed to deflate data" when the entry is already in the failed state,
    // and std::runtime_error when the stored data is corrupt.
    virtual void deflate_to(std::span<std::byte> data) = 0;

    // Uncompressed size of the entry in bytes.
    virtual std::uint64_t size() const = 0;

    // The whole entry in a contiguous byte container (std::string, std::vector<char>, ...).
    template <typename Container> Container deflate()
    {
        Container bytes(static_cast<std::size_t>(size()), typename Container::value_type{});
        deflate_to(std::as_writable_bytes(std::span(bytes.data(), bytes.size())));
        return bytes;
    }
};

class Archive
{
public:
    virtual ~Archive() = default;

    // The entry stored under exactly this name (the path's narrow text, separators as stored),
    // ready to read from its first byte. Every call opens a fresh stream. Throws
    // std::runtime_error when the archive holds no such entry or the entry cannot be read
    // (encrypted, unknown compression, a size the stored data cannot hold).
    virtual std::unique_ptr<ArchiveEntry> entry(const std::filesystem::path& name) = 0;
};

// Opens the archive at path; the archive owns the file from then on. Throws std::runtime_error
// when the file cannot be opened or is no zip archive.
std::unique_ptr<Archive> open_zip(const std::filesystem::path& path);

// Opens the archive held by a stream the caller owns and keeps alive as long as the archive and
// its entries are used.
std::unique_ptr<Archive> open_zip(std::istream& stream);

} // namespace quenta::zip
