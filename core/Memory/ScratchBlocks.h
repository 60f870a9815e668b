#pragma once

// Working blocks of megabytes that stay mapped between uses. A step that needs a large block
// for a moment (a weld's tables, a split's parents) takes one here and gives it back when it
// is done, so that the next taker, on whichever thread, finds its pages present: a block
// fresh from the heap of a thread that has not yet held so much has every page cleared by
// the system on its first write, one fault per 4 KiB, tens of microseconds each on a virtual
// machine. Blocks are whole 2 MiB stretches that asked for large pages, so that even a first
// use takes one fault per 2 MiB. A few idle blocks, up to a cap, are kept; the memory budget
// may free them at any time (they are expendable memory), and a block beyond the cap goes
// back to the system at once.

#include <cstddef>
#include <cstdint>
#include <memory>

class YScratchBlock
{
public:
    YScratchBlock() = default;
    // A block of at least nBytes whose contents are left as they are: an idle one large
    // enough when there is one, otherwise one freshly mapped. Throws std::bad_alloc when the
    // system has no room.
    static YScratchBlock oTake(size_t nBytes);
    // Holds a heap array of nBytes, which is freed, not kept, when the block goes.
    static YScratchBlock oAdopt(std::unique_ptr<std::byte[]> ab, size_t nBytes);

    YScratchBlock(YScratchBlock&& o) noexcept;
    YScratchBlock& operator=(YScratchBlock&& o) noexcept;
    YScratchBlock(const YScratchBlock&) = delete;
    YScratchBlock& operator=(const YScratchBlock&) = delete;
    ~YScratchBlock() { Release(); }

    std::byte* pData() const { return m_p; }
    // The usable size: for a taken block, what was asked rounded up to whole 2 MiB stretches.
    size_t nBytes() const { return m_nBytes; }
    explicit operator bool() const { return m_p != nullptr; }

    // Gives the block back (kept idle while within the cap) and leaves this one empty.
    void Release();

    // The bytes of the idle blocks kept now, and the cap on them.
    static uint64_t lnIdleBytes();
    static constexpr uint64_t lnIdleCap = uint64_t(64) << 20;

private:
    YScratchBlock(std::byte* p, size_t nBytes, bool bMapped) : m_p(p), m_nBytes(nBytes), m_bMapped(bMapped) {}

    std::byte* m_p = nullptr;
    size_t m_nBytes = 0;
    // Mapped for the idle blocks (given back to them), or a heap array (freed).
    bool m_bMapped = false;
};
