// Zip archives over minizip.
//
// minizip keeps one current entry per handle, while callers keep entries alive side by side (a
// manifest open while bricks are read). So the archive lists its directory once and every live
// entry reads through a handle of its own; handles go back to a small pool when their entry ends.
// All handles share the archive's input stream through cursors that seek before every read.

#include "quenta/zip/archive.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace quenta::zip
{
namespace
{

// Deflate expands at most 1032 bytes per compressed byte; a directory that announces more than
// that lies about the entry and must not decide how much a reader allocates.
constexpr std::uint64_t MaxDeflateRatio = 1032;

// The input stream of an archive, owned or borrowed.
struct Source
{
    // Null when the caller owns the stream; otherwise the object that stream points to.
    std::unique_ptr<std::istream> owned;
    std::istream* stream = nullptr;
    std::uint64_t size = 0;
};

// One position in the shared stream: the stream a minizip handle sees.
struct Cursor
{
    Source* source = nullptr;
    // Stays within 0 and the source size: seeks are range-checked and reads advance it by the
    // bytes actually delivered.
    std::uint64_t position = 0;
    bool error = false;
};

// The name and mode are ignored, because opaque already carries the Source. The new Cursor belongs
// to the minizip handle until cursor_close deletes it.
voidpf ZCALLBACK cursor_open(voidpf opaque, const void*, int)
{
    return new Cursor{static_cast<Source*>(opaque), 0, false};
}

uLong ZCALLBACK cursor_read(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto* cursor = static_cast<Cursor*>(stream);
    std::istream& in = *cursor->source->stream;
    // A previous user of the shared stream may have left it at end of file or failed, and a failed
    // stream would refuse the seek.
    in.clear();
    in.seekg(static_cast<std::streamoff>(cursor->position));
    in.read(static_cast<char*>(buffer), static_cast<std::streamsize>(size));
    const auto count = static_cast<std::uint64_t>(in.gcount());
    // A short read at the end of the stream is no error and shows only in the count. A bad stream
    // marks this cursor for good, which cursor_error then reports.
    if (in.bad())
        cursor->error = true;
    in.clear();
    cursor->position += count;
    return static_cast<uLong>(count);
}

// Archives are read-only, so zero bytes are ever accepted.
uLong ZCALLBACK cursor_write(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK cursor_tell(voidpf, voidpf stream)
{
    return static_cast<Cursor*>(stream)->position;
}

long ZCALLBACK cursor_seek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* cursor = static_cast<Cursor*>(stream);
    std::uint64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = cursor->position;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = cursor->source->size;
    else if (origin != ZLIB_FILEFUNC_SEEK_SET)
        return -1;
    // Compares with the room left instead of adding first, since base + offset could wrap. With
    // size 100 and base 90, offset 10 is accepted and 11 refused; from the end, only offset 0
    // passes.
    if (offset > cursor->source->size - std::min(base, cursor->source->size))
        return -1;
    cursor->position = base + offset;
    return 0;
}

int ZCALLBACK cursor_close(voidpf, voidpf stream)
{
    delete static_cast<Cursor*>(stream);
    return 0;
}

int ZCALLBACK cursor_error(voidpf, voidpf stream)
{
    return static_cast<Cursor*>(stream)->error ? 1 : 0;
}

// A minizip handle over the archive's stream.
class Handle
{
public:
    // Keeps the address of source inside the minizip handle, so the Source must neither move nor
    // end before this object.
    explicit Handle(Source& source)
    {
        zlib_filefunc64_def functions{cursor_open, cursor_read,  cursor_write, cursor_tell,
                                      cursor_seek, cursor_close, cursor_error, &source};
        file_ = unzOpen2_64("", &functions);
        if (!file_)
            throw std::runtime_error("not a readable zip archive");
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // Also closes the cursor. When the constructor throws this does not run, so file_ is never
    // null here.
    ~Handle() { unzClose(file_); }

    unzFile get() const { return file_; }

private:
    unzFile file_ = nullptr;
};

// Where an entry sits in the directory, in a form any handle over the same stream can jump to
// without walking the list.
struct Location
{
    unz64_file_pos position{};
    std::uint64_t size = 0;
};

// What an archive and its entries share: the stream, the directory and the idle handles.
struct Shared
{
    // Declared before idle so that it is destroyed after it: the pooled handles close while their
    // stream still exists.
    Source source;
    std::unordered_map<std::string, Location> directory;
    std::vector<std::unique_ptr<Handle>> idle;

    // The caller owns the result and should put it back into idle when done. The pool grows only
    // when no idle handle is left, so sequential readers keep reusing one.
    std::unique_ptr<Handle> take()
    {
        if (idle.empty())
            return std::make_unique<Handle>(source);
        auto handle = std::move(idle.back());
        idle.pop_back();
        return handle;
    }
};

// Lists the directory once: name to position and checked size. The first of equal names counts.
void read_directory(Shared& shared, Handle& handle)
{
    // Zip stores name lengths in 16 bits, so this holds the longest name plus its terminator.
    std::string name(UINT16_MAX + 1, '\0');
    // The end-of-list code is the normal way out; other failures enter the body and throw there.
    for (int status = unzGoToFirstFile(handle.get()); status != UNZ_END_OF_LIST_OF_FILE;
         status = unzGoToNextFile(handle.get()))
    {
        unz_file_info64 info{};
        if (status != UNZ_OK ||
            unzGetCurrentFileInfo64(handle.get(), &info, name.data(), static_cast<uLong>(name.size()),
                                    nullptr, 0, nullptr, 0) != UNZ_OK)
            throw std::runtime_error("the zip directory is corrupt");
        Location location;
        if (unzGetFilePos64(handle.get(), &location.position) != UNZ_OK)
            throw std::runtime_error("the zip directory is corrupt");
        location.size = info.uncompressed_size;
        // The buffer is reused for each entry, so the name is cut at its terminator; emplace
        // leaves an existing name untouched.
        shared.directory.emplace(std::string(name.c_str()), location);
    }
}

class ConcreteArchiveEntry final : public ArchiveEntry
{
public:
    ConcreteArchiveEntry(std::shared_ptr<Shared> shared, const std::string& name) : shared_(std::move(shared))
    {
        const auto found = shared_->directory.find(name);
        if (found == shared_->directory.end())
            throw std::runtime_error("zip entry [" + name + "] not found");
        size_ = found->second.size;
        // If a check below throws, the destructor does not run: the handle is then closed with the
        // members instead of returning to the pool.
        handle_ = shared_->take();
        unz64_file_pos position = found->second.position;
        unz_file_info64 info{};
        if (unzGoToFilePos64(handle_->get(), &position) != UNZ_OK ||
            unzGetCurrentFileInfo64(handle_->get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            throw std::runtime_error("zip entry [" + name + "] cannot be read");
        // Bit 0 of the zip flags marks an encrypted entry.
        if (info.flag & 1u)
            throw std::runtime_error("zip entry [" + name + "] is encrypted");
        if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
            throw std::runtime_error("zip entry [" + name + "] uses an unsupported compression method");
        // Stored data cannot grow at all. For deflate, the extra MaxDeflateRatio leaves slack for
        // tiny entries: 10 compressed bytes allow up to 11352.
        const std::uint64_t most = info.compression_method == 0
                                       ? info.compressed_size
                                       : info.compressed_size * MaxDeflateRatio + MaxDeflateRatio;
        // Runs before any caller can use size() to allocate a buffer.
        if (info.compressed_size > shared_->source.size || info.uncompressed_size > most)
            throw std::runtime_error("zip entry [" + name + "] announces more data than the archive holds");
        if (unzOpenCurrentFile(handle_->get()) != UNZ_OK)
            throw std::runtime_error("zip entry [" + name + "] cannot be opened");
        open_ = true;
    }

    ~ConcreteArchiveEntry() override
    {
        if (!handle_)
            return;
        // Still open when the entry was not read to its end. The current file must be closed
        // before another entry reuses the handle.
        if (open_)
            unzCloseCurrentFile(handle_->get());
        shared_->idle.push_back(std::move(handle_));
    }

    // For an entry of 10 bytes, calls for 6 and then 4 succeed, and the second also runs finish. A
    // further call for 1 byte delivers nothing and sets failed_ without throwing; the one after
    // that throws. An empty span at the end does no harm.
    void deflate_to(std::span<std::byte> data) override
    {
        if (!handle_ || failed_)
            throw std::runtime_error("filed to deflate data");
        std::size_t done = 0;
        while (done < data.size() && open_)
        {
            // minizip returns the count as an int, so larger requests are split.
            const auto chunk = static_cast<unsigned>(std::min<std::size_t>(data.size() - done, INT_MAX));
            const int count = unzReadCurrentFile(handle_->get(), data.data() + done, chunk);
            if (count < 0)
            {
                failed_ = true;
                throw std::runtime_error("zip entry data is corrupt");
            }
            done += static_cast<std::size_t>(count);
            read_ += static_cast<std::uint64_t>(count);
            // Finishing as soon as the last byte arrives reports a checksum mismatch in the call
            // that delivers it, not in a later one.
            if (count == 0 || read_ == size_)
                finish();
        }
        if (done < data.size())
            failed_ = true;
    }

    std::uint64_t size() const override { return size_; }

private:
    // At the end of the data the stored checksum is compared.
    void finish()
    {
        // Cleared before closing, so the destructor does not close the file a second time even if
        // this throws.
        open_ = false;
        if (unzCloseCurrentFile(handle_->get()) != UNZ_OK)
        {
            failed_ = true;
            throw std::runtime_error("zip entry data is corrupt");
        }
    }

    // Keeps the stream and directory alive after the archive itself is gone. Declared before
    // handle_, so a handle still held is closed first.
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<Handle> handle_;
    std::uint64_t size_ = 0;
    std::uint64_t read_ = 0;
    bool open_ = false;
    bool failed_ = false;
};

class ConcreteArchive final : public Archive
{
public:
    explicit ConcreteArchive(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    std::unique_ptr<ArchiveEntry> entry(const std::filesystem::path& name) override
    {
        return std::make_unique<ConcreteArchiveEntry>(shared_, name.string());
    }

private:
    std::shared_ptr<Shared> shared_;
};

// owned is null for a borrowed stream; otherwise it owns the object that stream refers to.
std::unique_ptr<Archive> open(std::unique_ptr<std::istream> owned, std::istream& stream)
{
    auto shared = std::make_shared<Shared>();
    shared->source.owned = std::move(owned);
    shared->source.stream = &stream;
    stream.clear();
    stream.seekg(0, std::ios::end);
    const std::streamoff end = stream.tellg();
    if (!stream || end < 0)
        throw std::runtime_error("not a readable zip archive");
    // Must be set before the first Handle is made, because cursor_seek measures from the end and
    // checks ranges with it.
    shared->source.size = static_cast<std::uint64_t>(end);
    auto handle = std::make_unique<Handle>(shared->source);
    read_directory(*shared, *handle);
    // The handle that listed the directory becomes the first one in the pool, so the first entry
    // opens without parsing the archive again.
    shared->idle.push_back(std::move(handle));
    return std::make_unique<ConcreteArchive>(std::move(shared));
}

} // namespace

std::unique_ptr<Archive> open_zip(const std::filesystem::path& path)
{
    auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*file)
        throw std::runtime_error("cannot open zip archive " + path.string());
    // Taken before file is moved, after which *file would dereference null. The move passes on
    // ownership only, so the reference stays valid.
    std::istream& stream = *file;
    try
    {
        return open(std::move(file), stream);
    }
    catch (const std::runtime_error& error)
    {
        // The shared code does not know the path, so it is appended to the message here.
        throw std::runtime_error(std::string(error.what()) + ": " + path.string());
    }
}

// Reading moves the stream's position and clears its state flags, so the caller cannot rely on
// either while the archive is in use.
std::unique_ptr<Archive> open_zip(std::istream& stream)
{
    return open(nullptr, stream);
}

} // namespace quenta::zip
