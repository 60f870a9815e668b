// The octant classes of the grains, the cost of each block configuration and the merged
// block classes of the map.

#include "Simd/GrainTests.h"
#include "VolumeTexture/3DTexture.h"

#include <algorithm>

namespace Kv
{

namespace
{

// The first voxel of octant k in its grain.
inline uint32_t nOctantX(uint32_t k)
{
    // Bit 0 of k selects the x half, bit 1 the y half and bit 2 the z half, so octant 5 (binary
    // 101) starts at voxel (8, 0, 8).
    return 8 * (k & 1);
}
inline uint32_t nOctantY(uint32_t k)
{
    return 8 * ((k >> 1) & 1);
}
inline uint32_t nOctantZ(uint32_t k)
{
    // The shift is not masked as for x and y, so k must be below 8 to stay inside the grain.
    return 8 * (k >> 2);
}

// The octants (one bit each) of block (ix, iy, iz) of a grain under a block size.
uint32_t nBlockOctants(const TY3IntVector<int>& vecBlock, uint32_t ix, uint32_t iy, uint32_t iz)
{
    uint32_t nMask = 0;
    // An axis of size 16 accepts both halves and ignores its index; otherwise the octant's bit
    // must equal the index. A block of 8x16x16 with ix = 1 takes octants 1, 3, 5 and 7, mask 0xAA.
    for (uint32_t k = 0; k < 8; ++k)
        if ((vecBlock.x == 16 || (k & 1) == ix) && (vecBlock.y == 16 || ((k >> 1) & 1) == iy) &&
            (vecBlock.z == 16 || (k >> 2) == iz))
            nMask |= 1u << k;
    return nMask;
}

// The octant masks of the blocks of one grain, x fastest; returns their number.
uint32_t nGrainBlocks(const TY3IntVector<int>& vecBlock, uint32_t* anMasks)
{
    // Sizes are 8 or 16 per axis, so a grain yields from one block (mask 0xFF) to eight of one
    // octant each; callers provide room for eight masks.
    const uint32_t nx = 16 / vecBlock.x, ny = 16 / vecBlock.y, nz = 16 / vecBlock.z;
    uint32_t n = 0;
    for (uint32_t iz = 0; iz < nz; ++iz)
        for (uint32_t iy = 0; iy < ny; ++iy)
            for (uint32_t ix = 0; ix < nx; ++ix)
                anMasks[n++] = nBlockOctants(vecBlock, ix, iy, iz);
    return n;
}

// Whether a voxel of the one-voxel shell around octant k is at or above half density.
bool bShellHasInside(const C3DTexture::SGrainNeighborhood& o, uint32_t k)
{
    // The grain's own voxel 0 sits at neighbourhood coordinate 16, so 15 is one voxel before the
    // octant. For the upper half the range is 23 to 32, which ends on the first voxel of the next
    // grain.
    const uint32_t x0 = 15 + nOctantX(k), y0 = 15 + nOctantY(k), z0 = 15 + nOctantZ(k);
    for (uint32_t z = 0; z < 10; ++z)
        for (uint32_t y = 0; y < 10; ++y)
        {
            // Rows that pass through the octant are tested only at x = 0 and x = 9, which leaves
            // out its own 8^3 voxels; the other rows belong to the shell entirely.
            const bool bInnerRow = z > 0 && z < 9 && y > 0 && y < 9;
            for (uint32_t x = 0; x < 10; x += (bInnerRow ? 9 : 1))
                if (o.tAt(x0 + x, y0 + y, z0 + z) >= CDensityField::tHalfDensity)
                    return true;
        }
    return false;
}

// Whether every voxel of the 10^3 cube around octant k holds v.
bool bCubeUniform(const C3DTexture::SColorGrainNeighborhood& o, uint32_t k, uint8_t v)
{
    // Shortcut: if the grain and its 26 neighbours are all constant with value v, no voxel needs
    // reading. A failed shortcut proves nothing, so the full scan below still decides.
    bool bAllConstant = true;
    // The index is x + 4y + 16z with each coordinate from 0 to 2, so the grain itself is 21 and
    // the gaps in the list are the unused fourth places.
    for (int e : {0, 1, 2, 4, 5, 6, 8, 9, 10, 16, 17, 18, 20, 21, 22, 24, 25, 26, 32, 33, 34, 36, 37, 38, 40, 41, 42})
        bAllConstant = bAllConstant && !o.apData[e] && o.atConstant[e] == v;
    if (bAllConstant)
        return true;
    const uint32_t x0 = 15 + nOctantX(k), y0 = 15 + nOctantY(k), z0 = 15 + nOctantZ(k);
    for (uint32_t z = 0; z < 10; ++z)
        for (uint32_t y = 0; y < 10; ++y)
            for (uint32_t x = 0; x < 10; ++x)
                if (o.tAt(x0 + x, y0 + y, z0 + z) != v)
                    return false;
    return true;
}

// A face is closed when none of its 64 voxels lies from 0x8000 to 0xFEFF.
uint8_t nFaceMask(const TDensity* pGrain, uint32_t k)
{
    const uint32_t ox = nOctantX(k), oy = nOctantY(k), oz = nOctantZ(k);
    auto bOpen = [](TDensity t) { return t >= 0x8000 && t <= 0xFEFF; };
    // Starts with all six faces closed and clears a bit for each open voxel found. Bits 1, 2, 4,
    // 8, 16, 32 stand for -x, +x, -y, +y, -z, +z, the order MarkFullNextToOpen relies on.
    uint8_t nMask = 63;
    for (uint32_t a = 0; a < 8; ++a)
        for (uint32_t b = 0; b < 8; ++b)
        {
            auto at = [&](uint32_t x, uint32_t y, uint32_t z)
            { return pGrain[((oz + z) * 16 + (oy + y)) * 16 + ox + x]; };
            if (bOpen(at(0, a, b)))
                nMask &= ~1;
            if (bOpen(at(7, a, b)))
                nMask &= ~2;
            if (bOpen(at(a, 0, b)))
                nMask &= ~4;
            if (bOpen(at(a, 7, b)))
                nMask &= ~8;
            if (bOpen(at(a, b, 0)))
                nMask &= ~16;
            if (bOpen(at(a, b, 7)))
                nMask &= ~32;
        }
    return nMask;
}

} // namespace

// Writes eight classes per grain, and eight face masks if they are stored, for grains nFirst to
// nFirst + nCount - 1. Entries of other grains are not touched, so separate ranges do not overlap
// in their output.
void C3DTexture::ClassifyDensityGrains(uint32_t nFirst, uint32_t nCount)
{
    // Only the bits kept at the target precision decide between empty and full: 0xF123 is full at
    // 4 bits (0xF000 remains) but not at 8 bits (0xF100 remains).
    const uint32_t nMask = m_nPrecision == 8 ? 0xFF00u : m_nPrecision == 5 ? 0xF800u : 0xF000u;
    const bool bColor = m_poWorkColorField != nullptr;
    const bool bMasks = bDensityFaceMasksStored();
    SGrainNeighborhood oNeighborhood;
    for (uint32_t g = nFirst; g < nFirst + nCount; ++g)
    {
        const TGrainRecord<TDensity>& oRecord = m_aoDensityGrains[nDensityGrainTableIndex(g)];
        uint32_t* anClass = &m_anDensityClass[size_t(g) * 8];
        uint8_t* anFaces = bMasks ? &m_abDensityFaceMask[size_t(g) * 8] : nullptr;
        bool bNeighborhood = false;
        auto fnRefine = [&](uint32_t k)
        {
            // The neighbourhood is fetched at most once per grain, and only when an octant needs
            // its shell examined.
            if (!bNeighborhood)
            {
                GetDensityGrainNeighborhood(g, oNeighborhood);
                bNeighborhood = true;
            }
            // Doubling turns the outside or empty class into the class of twice its value, which
            // records that half density is reached just beyond the octant. It must therefore be
            // applied only once per octant.
            if (bShellHasInside(oNeighborhood, k))
                anClass[k] *= 2;
        };
        if (oRecord.pData)
        {
            if (g + 1 < nFirst + nCount)
            {
                const TDensity* pNext = m_aoDensityGrains[nDensityGrainTableIndex(g + 1)].pData;
                if (pNext)
                    YSimd::PrefetchGrainU16(pNext);
            }
            if (m_nPrecision == 8)
                YSimd::ClassifyOctantsU16Top8(anClass, oRecord.pData);
            else if (m_nPrecision == 5)
                YSimd::ClassifyOctantsU16Top5(anClass, oRecord.pData);
            else
                YSimd::ClassifyOctantsU16Top4(anClass, oRecord.pData);
            for (uint32_t k = 0; k < 8; ++k)
            {
                // Empty octants are examined only when a colour field exists; without one they
                // stay plain empty.
                if (anClass[k] == nClassOutside || (anClass[k] == nClassEmpty && bColor))
                    fnRefine(k);
                // Only surface octants can have open faces; the rest store 63, so they never cause
                // a full neighbour to be marked.
                if (anFaces)
                    anFaces[k] = anClass[k] == nClassSurface ? nFaceMask(oRecord.pData, k) : 63;
            }
            continue;
        }
        const uint32_t c = oRecord.tConstant, t = c & nMask;
        if (anFaces)
            std::fill_n(anFaces, 8, uint8_t(63));
        if (t == 0)
        {
            std::fill_n(anClass, 8, nClassEmpty);
            if (bColor)
                for (uint32_t k = 0; k < 8; ++k)
                    fnRefine(k);
        }
        else if (t == nMask)
            std::fill_n(anClass, 8, nClassFull);
        else if (c < CDensityField::tHalfDensity)
        {
            std::fill_n(anClass, 8, nClassOutside);
            for (uint32_t k = 0; k < 8; ++k)
                fnRefine(k);
        }
        else
        {
            // The constant is at least half density yet below the full range, so it is open on
            // every face and the masks become 0 without a scan.
            std::fill_n(anClass, 8, nClassSurface);
            if (anFaces)
                std::fill_n(anFaces, 8, uint8_t(0));
        }
    }
}

// Turns full octants that touch an open face of a surface octant into nClassFullNextToOpen. It
// reads neighbours across grain borders, so the classes and face masks of all grains must be
// complete first.
void C3DTexture::MarkFullNextToOpen()
{
    const int nx = m_vecDensityGrains.x, ny = m_vecDensityGrains.y, nz = m_vecDensityGrains.z;
    // Face bit of the neighbour's face that adjoins, per direction -x, +x, -y, +y, -z, +z.
    static const uint8_t s_anFacing[6] = {2, 1, 8, 4, 32, 16};
    for (int gz = 0; gz < nz; ++gz)
        for (int gy = 0; gy < ny; ++gy)
            for (int gx = 0; gx < nx; ++gx)
            {
                const uint32_t g = uint32_t(gx + nx * (gy + ny * gz));
                for (uint32_t k = 0; k < 8; ++k)
                {
                    // Updating in place is independent of the visiting order: only full octants
                    // change, and neighbours are tested only for being surface.
                    if (m_anDensityClass[g * 8 + k] != nClassFull)
                        continue;
                    for (uint32_t d = 0; d < 6; ++d)
                    {
                        const uint32_t nAxis = d / 2, nBit = 1u << nAxis;
                        const bool bUp = d & 1;
                        int an[3] = {gx, gy, gz};
                        // The adjoining octant has the opposite half on this axis, whether or not
                        // it lies in the same grain. For k = 1, going +x leads to octant 0 of
                        // grain gx + 1, going -x to octant 0 of the same grain.
                        uint32_t kn = k ^ nBit;
                        // Crossing the grain when the octant lies on that side.
                        if (bool(k & nBit) == bUp)
                            an[nAxis] += bUp ? 1 : -1;
                        // Beyond the grid there is no octant to compare with, so the border itself
                        // never marks anything.
                        if (an[0] < 0 || an[1] < 0 || an[2] < 0 || an[0] >= nx || an[1] >= ny || an[2] >= nz)
                            continue;
                        const size_t nOther = size_t(an[0] + nx * (an[1] + ny * an[2])) * 8 + kn;
                        if (m_anDensityClass[nOther] == nClassSurface &&
                            !(m_abDensityFaceMask[nOther] & s_anFacing[d]))
                        {
                            m_anDensityClass[g * 8 + k] = nClassFullNextToOpen;
                            break;
                        }
                    }
                }
            }
}

// Gives each octant nColorMixed if its own voxels differ, nColorShellMixed if only the one-voxel
// shell differs, or else its colour value.
void C3DTexture::ClassifyColorGrains(uint32_t nFirst, uint32_t nCount)
{
    SColorGrainNeighborhood oNeighborhood;
    for (uint32_t g = nFirst; g < nFirst + nCount; ++g)
    {
        const TGrainRecord<uint8_t>& oRecord = m_aoColorGrains[nColorGrainTableIndex(g)];
        uint16_t* anClass = &m_awColorClass[size_t(g) * 8];
        // Stays zero for a constant grain, whose octants then go straight to the shell test.
        uint64_t anDiffer[8] = {};
        if (oRecord.pData)
        {
            if (g + 1 < nFirst + nCount)
            {
                const uint8_t* pNext = m_aoColorGrains[nColorGrainTableIndex(g + 1)].pData;
                if (pNext)
                    YSimd::PrefetchGrainU8(pNext);
            }
            YSimd::OctantDiffMasksU8(anDiffer, oRecord.pData);
        }
        GetColorGrainNeighborhood(g, oNeighborhood);
        for (uint32_t k = 0; k < 8; ++k)
        {
            if (anDiffer[k])
            {
                anClass[k] = nColorMixed;
                continue;
            }
            // No voxel of the octant differs at this point, so its first voxel stands for all 512.
            const uint8_t v = oRecord.pData
                                  ? oRecord.pData[(nOctantZ(k) * 16 + nOctantY(k)) * 16 + nOctantX(k)]
                                  : oRecord.tConstant;
            anClass[k] = bCubeUniform(oNeighborhood, k, v) ? v : nColorShellMixed;
        }
    }
}

// Finds the box of least volume that holds nSlots within vecMax. For 10 slots and a limit of 4x4x4
// it returns 4x3x1, volume 12; equal volumes found later do not replace it, which favours few z
// layers.
std::optional<TY3IntVector<uint32_t>> C3DTexture::oBlockLayout(uint32_t nSlots, const TY3IntVector<uint32_t>& vecMax)
{
    if (nSlots == 0)
        return TY3IntVector<uint32_t>(1, 1, 1);
    // With at least one slot needed, this also rejects a zero extent in vecMax, so the divisions
    // below never divide by zero.
    if (uint64_t(vecMax.x) * vecMax.y * vecMax.z < nSlots)
        return std::nullopt;
    if (nSlots <= vecMax.x)
        return TY3IntVector<uint32_t>(nSlots, 1, 1);
    std::optional<TY3IntVector<uint32_t>> oBest;
    uint64_t nBest = ~uint64_t(0);
    for (uint32_t nz = 1; nz <= vecMax.z && nBest != nSlots; ++nz)
    {
        const uint64_t nPlane = uint64_t(vecMax.x) * nz;
        // Starts at the fewest rows that can hold the slots at full width; fewer would need nx
        // above vecMax.x. Both loops end early once the volume equals nSlots, as nothing smaller
        // can hold them.
        for (uint64_t ny = (nSlots + nPlane - 1) / nPlane; ny <= vecMax.y && nBest != nSlots; ++ny)
        {
            const uint64_t nx = (nSlots + ny * nz - 1) / (ny * nz);
            if (nx <= vecMax.x && nx * ny * nz < nBest)
            {
                nBest = nx * ny * nz;
                oBest = TY3IntVector<uint32_t>(uint32_t(nx), uint32_t(ny), nz);
            }
        }
    }
    return oBest;
}

namespace
{
// Atlas shape and cost of nSlots slots of a configuration over an active area.
void EvaluateSlots(uint32_t nSlots, const TY3IntVector<int>& vecBlock, const TY3IntVector<int>& vecActive,
                   uint32_t nMaxTexture, TY3IntVector<uint32_t>& vecAtlas, uint64_t& lnCost, uint32_t& nBlocks)
{
    TY3IntVector<uint32_t> vecMax;
    // Each slot carries a one-voxel apron on both sides, hence the + 2. A map entry keeps 8 bits
    // per slot coordinate, hence the limit of 255.
    for (int a = 0; a < 3; ++a)
        vecMax[a] = std::min<uint32_t>(255, nMaxTexture / uint32_t(vecBlock[a] + 2));
    const auto oLayout = C3DTexture::oBlockLayout(nSlots, vecMax);
    if (!oLayout)
    {
        // A configuration that does not fit gets the greatest possible cost, so it cannot compare
        // as cheaper than one that fits.
        vecAtlas = {0, 0, 0};
        lnCost = ~uint64_t(0);
        nBlocks = 0;
        return;
    }
    vecAtlas = *oLayout;
    nBlocks = nSlots;
    // The cost is the atlas volume at one byte per texel plus four bytes per map entry. A 4x3x1
    // atlas of 8^3 blocks over a 32^3 area costs 40 * 30 * 10 + 64 * 4 = 12256.
    lnCost = uint64_t(vecBlock.x + 2) * vecAtlas.x * uint64_t(vecBlock.y + 2) * vecAtlas.y *
                 uint64_t(vecBlock.z + 2) * vecAtlas.z +
             uint64_t(vecActive.x / vecBlock.x) * uint64_t(vecActive.y / vecBlock.y) *
                 uint64_t(vecActive.z / vecBlock.z) * 4;
}
} // namespace

void C3DTexture::EvaluateDensityConfig(uint32_t eConfig)
{
    const TY3IntVector<int> vecBlock = vecBlockSize(eConfig);
    uint32_t anMasks[8];
    const uint32_t nBlocks = nGrainBlocks(vecBlock, anMasks);
    uint32_t nOwn = 0;
    for (uint32_t g = 0; g < m_nDensityGrainCount; ++g)
    {
        const uint32_t* anClass = &m_anDensityClass[size_t(g) * 8];
        for (uint32_t b = 0; b < nBlocks; ++b)
        {
            uint32_t c = 0;
            for (uint32_t k = 0; k < 8; ++k)
                if (anMasks[b] & (1u << k))
                    c |= anClass[k];
            // Classes are bits, so the OR shows which ones occur in the block. It needs its own
            // slot only if something other than the two full classes occurs and some bit above the
            // lowest three is set.
            if ((c & ~(nClassFull | nClassFullNextToOpen)) && (c & ~7u))
                ++nOwn;
        }
    }
    // One slot is added to the blocks' own, so the atlas is never empty, even when no block needs
    // one.
    EvaluateSlots(nOwn + 1, vecBlock, m_vecDensityActiveSize, m_nMax3DTextureSize, m_avecDensityAtlasBlocks[eConfig],
                  m_alnDensityCost[eConfig], m_anDensityBlocks[eConfig]);
}

namespace
{
// The merged class of a colour block: the common value of its octants (1024 ignored),
// else 256.
uint32_t nMergeColor(const uint16_t* anClass, uint32_t nMask)
{
    uint32_t v = C3DTexture::nColorNone;
    for (uint32_t k = 0; k < 8; ++k)
        if (nMask & (1u << k))
        {
            const uint32_t c = anClass[k];
            if (c == C3DTexture::nColorNone)
                continue;
            // Equal plain colours may merge because that class already guarantees a uniform shell
            // around each octant. A plain colour beside a shell-mixed octant gives nColorMixed.
            if (v == C3DTexture::nColorNone)
                v = c;
            else if (v != c)
                return C3DTexture::nColorMixed;
        }
    return v;
}
} // namespace

void C3DTexture::EvaluateColorConfig(uint32_t eConfig)
{
    const TY3IntVector<int> vecBlock = vecBlockSize(eConfig);
    uint32_t anMasks[8];
    const uint32_t nBlocks = nGrainBlocks(vecBlock, anMasks);
    uint32_t nOwn = 0, nDistinct = 0;
    // Uniform blocks of the same colour share one slot, so each colour is counted once. Mixed
    // classes and nColorNone must be sorted out before the lookup, since the table covers only 0
    // to 255.
    bool abSeen[256] = {};
    for (uint32_t g = 0; g < m_nColorGrainCount; ++g)
    {
        const uint16_t* anClass = &m_awColorClass[size_t(g) * 8];
        for (uint32_t b = 0; b < nBlocks; ++b)
        {
            const uint32_t c = nMergeColor(anClass, anMasks[b]);
            if (c == nColorNone)
                continue;
            if (c & (nColorMixed | nColorShellMixed))
                ++nOwn;
            else if (!abSeen[c])
            {
                abSeen[c] = true;
                ++nDistinct;
            }
        }
    }
    EvaluateSlots(nOwn + nDistinct, vecBlock, m_vecColorActiveSize, m_nMax3DTextureSize, m_avecColorAtlasBlocks[eConfig],
                  m_alnColorCost[eConfig], m_anColorBlocks[eConfig]);
}

namespace
{
// Advances a map position x fastest.
inline void Advance(TY3IntVector<unsigned int>& vecPos, const TY3IntVector<int>& vecMap)
{
    if (++vecPos.x == unsigned(vecMap.x))
    {
        vecPos.x = 0;
        if (++vecPos.y == unsigned(vecMap.y))
        {
            vecPos.y = 0;
            // z does not wrap, so positions past the last entry stay outside the map and the
            // callers write their default value for them.
            ++vecPos.z;
        }
    }
}
} // namespace

// Writes the OR of the octant classes for nCount map positions starting at vecPos, and leaves
// vecPos after the last one so that a further call can continue there. Positions outside the map
// give 0.
void C3DTexture::ComputeDensityMapEntries(uint32_t nCount, uint32_t* pnOut, uint32_t eConfig,
                                          TY3IntVector<unsigned int>& vecPos) const
{
    const TY3IntVector<int> vecBlock = vecBlockSize(eConfig);
    // Each value serves as shift and as mask: with 8-wide blocks, x = 5 is the upper half (5 & 1)
    // of grain 2 (5 >> 1); with 16-wide blocks it is grain 5, half 0.
    const uint32_t sx = vecBlock.x == 8, sy = vecBlock.y == 8, sz = vecBlock.z == 8;
    for (uint32_t i = 0; i < nCount; ++i)
    {
        uint32_t c = 0;
        if (vecPos.x < unsigned(m_vecDensityMapSize.x) && vecPos.y < unsigned(m_vecDensityMapSize.y) &&
            vecPos.z < unsigned(m_vecDensityMapSize.z))
        {
            const uint32_t g = (vecPos.x >> sx) + (vecPos.y >> sy) * uint32_t(m_vecDensityGrains.x) +
                               (vecPos.z >> sz) * m_nDensityGrainsPerLayer;
            const uint32_t nMask = nBlockOctants(vecBlock, vecPos.x & sx, vecPos.y & sy, vecPos.z & sz);
            for (uint32_t k = 0; k < 8; ++k)
                if (nMask & (1u << k))
                    c |= m_anDensityClass[size_t(g) * 8 + k];
        }
        pnOut[i] = c;
        Advance(vecPos, m_vecDensityMapSize);
    }
}

void C3DTexture::ComputeColorMapEntries(uint32_t nCount, uint32_t* pnOut, uint32_t eConfig,
                                        TY3IntVector<unsigned int>& vecPos) const
{
    const TY3IntVector<int> vecBlock = vecBlockSize(eConfig);
    const uint32_t sx = vecBlock.x == 8, sy = vecBlock.y == 8, sz = vecBlock.z == 8;
    for (uint32_t i = 0; i < nCount; ++i)
    {
        // Positions outside the map keep nColorNone, the class that merging ignores, because 0
        // would be a real colour.
        uint32_t c = nColorNone;
        if (vecPos.x < unsigned(m_vecColorMapSize.x) && vecPos.y < unsigned(m_vecColorMapSize.y) &&
            vecPos.z < unsigned(m_vecColorMapSize.z))
        {
            const uint32_t g = (vecPos.x >> sx) + (vecPos.y >> sy) * uint32_t(m_vecColorGrains.x) +
                               (vecPos.z >> sz) * m_nColorGrainsPerLayer;
            c = nMergeColor(&m_awColorClass[size_t(g) * 8],
                            nBlockOctants(vecBlock, vecPos.x & sx, vecPos.y & sy, vecPos.z & sz));
        }
        pnOut[i] = c;
        Advance(vecPos, m_vecColorMapSize);
    }
}

} // namespace Kv
