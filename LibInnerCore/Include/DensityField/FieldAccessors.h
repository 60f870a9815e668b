#pragma once

// The way into a density field for loops over its voxels: a read accessor and a write
// accessor, each a small value on the stack of one thread (never shared between threads)
// that remembers the grain of its last voxel, so that a voxel next to the last one costs
// no look-up. Rows and slabs along x move whole grain runs at a time.
//
// Reading takes no lock: the accessor keeps the brick's change stamp with the grain it
// remembers and checks it after every read (see YReadWriteMutex::bTakeStamp); a change of
// the brick in between sends it back to the look-up, and while a change is open it reads
// under the brick's read lock, like tGetValue. Grain blocks and grain arrays a change
// lets go stay mapped while the field lives, so a stale address only reads a value the
// check then discards.
//
// Writing holds the write lock of the brick of its last voxel until it moves to another
// brick or Release is called (and in its destructor): no lock per voxel. The field's write
// rule (DensityField/WriteRule.h) is applied once on entering a grain. While a write
// accessor holds a brick, its thread writes the field only through it, and takes no other
// brick lock of the same field (call Release first): brick locks are taken one at a time.
// Reads of the held brick by the same thread read what it wrote.

#include "DensityField/DensityField.h"

#include <optional>
#include <vector>

#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateIgnoreReadsBegin(const char* pszFile, int iLine);
extern "C" void AnnotateIgnoreReadsEnd(const char* pszFile, int iLine);
#endif

namespace Kv
{

namespace FieldAccess
{
// Reads without the lock may meet a change in progress; the stamp check, not the order of
// the accesses, decides whether what they read is kept. ThreadSanitizer is told so.
#if defined(__SANITIZE_THREAD__)
struct SIgnoreReads
{
    SIgnoreReads() { AnnotateIgnoreReadsBegin(__FILE__, __LINE__); }
    ~SIgnoreReads() { AnnotateIgnoreReadsEnd(__FILE__, __LINE__); }
};
#else
struct SIgnoreReads
{
};
#endif

template <typename T> inline T tPeek(const T& t)
{
    return __atomic_load_n(&t, __ATOMIC_RELAXED);
}
} // namespace FieldAccess

class CDensityField::CReadAccessor
{
public:
    explicit CReadAccessor(const CDensityField& oField);
    CReadAccessor(const CReadAccessor&) = delete;
    CReadAccessor& operator=(const CReadAccessor&) = delete;

    // The value at a position; the border value outside the data window.
    TDensity tGetValue(const TY3IntVector<int>& vecPos)
    {
        const uint32_t rx = uint32_t(vecPos.x) - m_nMinX;
        const uint32_t ry = uint32_t(vecPos.y) - m_nMinY;
        const uint32_t rz = uint32_t(vecPos.z) - m_nMinZ;
        if ((((rx ^ m_nCachedX) | (ry ^ m_nCachedY) | (rz ^ m_nCachedZ)) & m_nKeyMask) == 0)
        {
            TDensity t;
            {
                [[maybe_unused]] FieldAccess::SIgnoreReads oIgnore;
                t = FieldAccess::tPeek(m_ptData[nVoxelNumber(rx, ry, rz) & m_nVoxelMask]);
            }
            if (m_poLock->bUnchangedSince(m_oStamp))
                return t;
        }
        return tGetValueSlow(rx, ry, rz);
    }

    // The n values of the row that starts at vecPos and runs along x (the border value
    // outside the window), a grain run at a time.
    void GetRow(const TY3IntVector<int>& vecPos, int n, TDensity* atValues);
    // nY rows of nX values at one z, from vecPos on (x fastest, rows nX apart).
    void GetSlab(const TY3IntVector<int>& vecPos, int nX, int nY, TDensity* atValues);

private:
    TDensity tGetValueSlow(uint32_t rx, uint32_t ry, uint32_t rz);
    // The run of one brick of a row: nRun values from relative position (rx, ry, rz).
    void GetBrickRun(uint32_t rx, uint32_t ry, uint32_t rz, uint32_t nRun, TDensity* atValues);
    void Forget();

    // The layer cache of the row form. A row reads a short piece of every grain it crosses,
    // each grain in another block: a loop that goes row after row would read many blocks a
    // piece at a time. When a brick run is read at the row after the one read last, the
    // rest of its grain layer (the rows up to the layer's last) is copied at once, a grain
    // block after the other, and the next rows come from the copy while the brick's change
    // stamp says that nothing changed since.
    struct SLayerRun
    {
        uint32_t rx = 0, rz = 0, nRun = 0;
        // The row read last, and the cached rows [ryFirst, ryEnd) (none when equal).
        uint32_t ryLast = ~0u;
        uint32_t ryFirst = 0, ryEnd = 0;
        // Where its 16 rows lie in the copy (none yet: ~0).
        size_t nOffset = ~size_t(0);
        YReadWriteMutex::SStamp oStamp{};
    };
    SLayerRun& oLayerRun(uint32_t rx, uint32_t rz, uint32_t nRun);
    // Copies rows [ry, end of layer) of the run; false when the brick changed meanwhile.
    bool bFillLayerRun(const CBrick& oBrick, SLayerRun& oRun, uint32_t ry);
    std::vector<SLayerRun> m_aLayerRuns;
    std::vector<TDensity> m_atLayers;

    const CDensityField* m_poField;
    uint32_t m_nMinX, m_nMinY, m_nMinZ;
    // The remembered grain (or whole constant brick): its first voxel relative to the
    // window, and which bits of a relative position must match it (~15 for a grain, ~255
    // for a constant brick, 0 for nothing remembered, where the stamp never matches).
    uint32_t m_nCachedX = ~0u, m_nCachedY = ~0u, m_nCachedZ = ~0u;
    uint32_t m_nKeyMask = ~0u;
    // Its values (4095 as mask) or its constant (m_tConstant, 0 as mask).
    const TDensity* m_ptData;
    uint32_t m_nVoxelMask = 0;
    TDensity m_tConstant = 0;
    const YReadWriteMutex* m_poLock;
    YReadWriteMutex::SStamp m_oStamp{~uint64_t(0), ~uint64_t(0)};
};

class CDensityField::CWriteAccessor
{
public:
    explicit CWriteAccessor(CDensityField& oField);
    ~CWriteAccessor() { Release(); }
    CWriteAccessor(const CWriteAccessor&) = delete;
    CWriteAccessor& operator=(const CWriteAccessor&) = delete;

    // As CDensityField::bSetValue: false outside the data window or when a grain block
    // cannot be had.
    bool bSetValue(const TY3IntVector<int>& vecPos, TDensity tValue)
    {
        const uint32_t rx = uint32_t(vecPos.x) - m_nMinX;
        const uint32_t ry = uint32_t(vecPos.y) - m_nMinY;
        const uint32_t rz = uint32_t(vecPos.z) - m_nMinZ;
        if ((((rx ^ m_nCachedX) | (ry ^ m_nCachedY) | (rz ^ m_nCachedZ)) & ~15u) == 0 && m_ptData)
        {
            m_ptData[nVoxelNumber(rx, ry, rz)] = tValue;
            return true;
        }
        return bSetValueSlow(rx, ry, rz, tValue);
    }

    // The n values of a row along x from vecPos on; false when part of the row lies
    // outside the window (that part is not written) or a block cannot be had.
    bool bSetRow(const TY3IntVector<int>& vecPos, int n, const TDensity* atValues);
    // nY rows of nX values at one z (x fastest), as GetSlab reads them.
    bool bSetSlab(const TY3IntVector<int>& vecPos, int nX, int nY, const TDensity* atValues);

    // Gives the held brick back (its write lock); the next write takes it again.
    void Release();

private:
    bool bSetValueSlow(uint32_t rx, uint32_t ry, uint32_t rz, TDensity tValue);
    // Gives back the held brick, if another, and takes brick n's write lock.
    void Enter(uint32_t nBrick);
    bool bSetBrickRun(uint32_t rx, uint32_t ry, uint32_t rz, uint32_t nRun, const TDensity* atValues);
    void MarkBrickWritten();

    CDensityField* m_poField;
    uint32_t m_nMinX, m_nMinY, m_nMinZ;
    // The held brick (nullptr: none) and its write lock.
    CBrick* m_poBrick = nullptr;
    uint32_t m_nBrick = 0;
    bool m_bBrickMarked = false;
    std::optional<YReadWriteMutex::CWriteLock> m_oLock;
    // The grain last written with its block (m_ptData nullptr: none), its first voxel
    // relative to the window.
    uint32_t m_nCachedX = ~0u, m_nCachedY = ~0u, m_nCachedZ = ~0u;
    TDensity* m_ptData = nullptr;
};

} // namespace Kv
