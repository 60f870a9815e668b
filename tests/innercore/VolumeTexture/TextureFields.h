#pragma once

// Fields for the volume texture tests, and the independent decoding of a block atlas through
// its map, voxel by voxel, against the field's own values.

#include "../DensityField/ShapeFields.h"
#include "SparseField/8BitColorField.h"
#include "VolumeTexture/3DTexture.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <set>

namespace TextureFields
{

// A sphere shell of radius r and wall thickness w around c, with a two-voxel density ramp.
inline std::shared_ptr<Kv::CDensityField> poSphereShell(int cx, int cy, int cz, int r, int w)
{
    auto po = ShapeFields::poField({{cx - r - 4, cy - r - 4, cz - r - 4}, {cx + r + 5, cy + r + 5, cz + r + 5}});
    ShapeFields::Paint(*po, {{cx - r - 4, cy - r - 4, cz - r - 4}, {cx + r + 5, cy + r + 5, cz + r + 5}},
                       [&](int x, int y, int z, unsigned short)
                       {
                           const double d = std::sqrt(double(x - cx) * (x - cx) + double(y - cy) * (y - cy) +
                                                      double(z - cz) * (z - cz));
                           const double f = std::clamp(0.5 + (0.5 * w - std::abs(d - r)) / 2.0, 0.0, 1.0);
                           return static_cast<unsigned short>(std::lround(f * 65535));
                       });
    po->Simplify(nullptr, false);
    return po;
}

// A gyroid-like lattice over a box that starts off the grain lattice.
inline std::shared_ptr<Kv::CDensityField> poGyroid()
{
    const TYIntegerBox<int> oBox({5, -7, 3}, {61, 37, 51});
    auto po = ShapeFields::poField(oBox);
    ShapeFields::Paint(*po, oBox,
                       [](int x, int y, int z, unsigned short)
                       {
                           const double k = 2 * 3.14159265358979 / 19.0;
                           const double g = std::sin(k * x) * std::cos(k * y) + std::sin(k * y) * std::cos(k * z) +
                                            std::sin(k * z) * std::cos(k * x);
                           const double f = std::clamp(0.5 + (0.6 - std::abs(g)) * 1.2, 0.0, 1.0);
                           return static_cast<unsigned short>(std::lround(f * 65535));
                       });
    po->Simplify(nullptr, false);
    return po;
}

inline uint8_t nHigh(const Kv::CDensityField& o, int x, int y, int z)
{
    return uint8_t(o.tGetValue({x, y, z}) >> 8);
}

// Counts the voxels where the atlas, read through the map, disagrees with the field: an empty
// block must hold nothing at or above half density, a full block only 0xFF (its slot too), a
// block of its own every voxel and its one-voxel apron exactly. Also checks that every own
// slot is used once and that later full blocks point at the first one's slot.
inline uint64_t nDensityAtlasMismatches(const Kv::C3DTexture& t, const Kv::CDensityField& oField)
{
    uint64_t nBad = 0;
    const auto b = t.m_vecDensityBlockSize;
    const auto M = t.m_vecDensityMapSize;
    const auto o = t.m_vecDensityActiveOrigin;
    const uint64_t W = uint64_t(t.m_vecDensityTexSize.x), S = W * uint64_t(t.m_vecDensityTexSize.y);
    std::set<uint32_t> aSlots;
    uint32_t nFullSlot = ~0u;
    for (int mz = 0; mz < M.z; ++mz)
        for (int my = 0; my < M.y; ++my)
            for (int mx = 0; mx < M.x; ++mx)
            {
                const uint32_t e = t.m_pnDensityMap[mx + uint64_t(M.x) * (my + uint64_t(M.y) * mz)];
                const uint32_t nKind = e >> 24, nSlot = e & 0xFFFFFF;
                const int x0 = o.x + mx * b.x, y0 = o.y + my * b.y, z0 = o.z + mz * b.z;
                const uint8_t* pbSlot = t.m_pbDensityTexels + uint64_t((b.x + 2) * int(nSlot & 255)) +
                                        uint64_t((b.y + 2) * int((nSlot >> 8) & 255)) * W +
                                        uint64_t((b.z + 2) * int(nSlot >> 16)) * S;
                auto fnAtlas = [&](int x, int y, int z)
                { return pbSlot[uint64_t(z + 1) * S + uint64_t(y + 1) * W + uint64_t(x + 1)]; };
                if (nKind == 0)
                {
                    nBad += e != 0;
                    for (int z = 0; z < b.z; ++z)
                        for (int y = 0; y < b.y; ++y)
                            for (int x = 0; x < b.x; ++x)
                                nBad += nHigh(oField, x0 + x, y0 + y, z0 + z) >= 0x80;
                    continue;
                }
                if (nKind == 0x80 || nKind == 0x7F)
                {
                    if (nKind == 0x80)
                        nBad += std::exchange(nFullSlot, nSlot) != ~0u;
                    else
                        nBad += nSlot != nFullSlot;
                    for (int z = 0; z < b.z; ++z)
                        for (int y = 0; y < b.y; ++y)
                            for (int x = 0; x < b.x; ++x)
                                nBad += (nHigh(oField, x0 + x, y0 + y, z0 + z) != 0xFF) + (fnAtlas(x, y, z) != 0xFF);
                    continue;
                }
                if (nKind != 0xFF || !aSlots.insert(nSlot).second)
                {
                    ++nBad;
                    continue;
                }
                for (int z = -1; z <= b.z; ++z)
                    for (int y = -1; y <= b.y; ++y)
                        for (int x = -1; x <= b.x; ++x)
                            nBad += fnAtlas(x, y, z) != nHigh(oField, x0 + x, y0 + y, z0 + z);
            }
    return nBad;
}

// The same for a colour atlas: every block but an empty one holds its voxels and apron
// exactly; later blocks of a uniform colour point at the first one's slot.
inline uint64_t nColorAtlasMismatches(const Kv::C3DTexture& t, const Kv::C8BitColorField& oField)
{
    uint64_t nBad = 0;
    const auto b = t.m_vecColorBlockSize;
    const auto M = t.m_vecColorMapSize;
    const auto o = t.m_vecColorActiveOrigin;
    const uint64_t W = uint64_t(t.m_vecColorTexSize.x), S = W * uint64_t(t.m_vecColorTexSize.y);
    std::set<uint32_t> aSlots;
    int anUniformSlot[256];
    std::fill(std::begin(anUniformSlot), std::end(anUniformSlot), -1);
    for (int mz = 0; mz < M.z; ++mz)
        for (int my = 0; my < M.y; ++my)
            for (int mx = 0; mx < M.x; ++mx)
            {
                const uint32_t e = t.m_pnColorMap[mx + uint64_t(M.x) * (my + uint64_t(M.y) * mz)];
                const uint32_t nKind = e >> 24, nSlot = e & 0xFFFFFF;
                if (e == Kv::C3DTexture::nColorEntryEmpty)
                    continue;
                const int x0 = o.x + mx * b.x, y0 = o.y + my * b.y, z0 = o.z + mz * b.z;
                const uint8_t c = oField.tGetValue({x0, y0, z0});
                if (nKind == 0xFF || nKind == 0x80)
                    nBad += !aSlots.insert(nSlot).second;
                if (nKind == 0x80)
                {
                    nBad += anUniformSlot[c] != -1;
                    anUniformSlot[c] = int(nSlot);
                }
                else if (nKind == 0x00)
                    nBad += anUniformSlot[c] != int(nSlot);
                else if (nKind != 0xFF)
                {
                    ++nBad;
                    continue;
                }
                const uint8_t* pbSlot = t.m_pbColorTexels + uint64_t((b.x + 2) * int(nSlot & 255)) +
                                        uint64_t((b.y + 2) * int((nSlot >> 8) & 255)) * W +
                                        uint64_t((b.z + 2) * int(nSlot >> 16)) * S;
                for (int z = -1; z <= b.z; ++z)
                    for (int y = -1; y <= b.y; ++y)
                        for (int x = -1; x <= b.x; ++x)
                            nBad += pbSlot[uint64_t(z + 1) * S + uint64_t(y + 1) * W + uint64_t(x + 1)] !=
                                    oField.tGetValue({x0 + x, y0 + y, z0 + z});
            }
    return nBad;
}

// Mismatches of a dense 8-bit density texture against the field.
inline uint64_t nDenseMismatches(const Kv::C3DTexture& t, const Kv::CDensityField& oField)
{
    uint64_t nBad = 0;
    const auto s = t.m_vecDensityTexSize;
    TY3IntVector<int> f;
    for (int a = 0; a < 3; ++a)
        f[a] = t.m_vecDensityActiveOrigin[a] + t.m_vecDensityTexOrigin[a];
    for (int z = 0; z < s.z; ++z)
        for (int y = 0; y < s.y; ++y)
            for (int x = 0; x < s.x; ++x)
                nBad += t.m_pbDensityTexels[x + uint64_t(s.x) * (y + uint64_t(s.y) * z)] !=
                        nHigh(oField, f.x + x, f.y + y, f.z + z);
    return nBad;
}

// A colour field over the box: a uniform index in one half, another in a slab, random
// indices in a corner, 0 elsewhere.
inline std::shared_ptr<Kv::C8BitColorField> poPaintedColors(const TYIntegerBox<int>& oBox)
{
    auto po = std::make_shared<Kv::C8BitColorField>(oBox, ShapeFields::oVoxelSize());
    po->Clear(0);
    std::mt19937 oRandom(5);
    const auto s = oBox.vecSize();
    for (int z = oBox.vecMin.z; z < oBox.vecMax.z; ++z)
        for (int y = oBox.vecMin.y; y < oBox.vecMax.y; ++y)
            for (int x = oBox.vecMin.x; x < oBox.vecMax.x; ++x)
            {
                uint8_t c = 0;
                if (x - oBox.vecMin.x < s.x / 2)
                    c = 40;
                if (z - oBox.vecMin.z < 8)
                    c = 200;
                if (x - oBox.vecMin.x > 3 * s.x / 4 && y - oBox.vecMin.y > 3 * s.y / 4)
                    c = uint8_t(oRandom() % 7 + 1);
                po->bSetValue({x, y, z}, c);
            }
    po->Simplify(nullptr, true);
    return po;
}

} // namespace TextureFields
