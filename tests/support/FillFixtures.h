#pragma once

// Density fields for the tests that pin the flood fills' output (outside and uphill fills,
// cavity filling, the fuzzy inside decision): cavities with pockets and fog, material on
// every face of an unaligned window, an empty and a solid field. Also an FNV-1a digest of a
// field's values over its data window.

#include "../innercore/DensityField/ShapeFields.h"

#include "DensityField/ZSlice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace support::FillFixtures
{

// The small fields' set-up and layer-by-layer writes are the shape fields' own.
using ShapeFields::Paint;
using ShapeFields::poField;

// A rippled spherical shell with a closed cavity (and pockets inside it), one wall pierced
// by a staircase whose steps meet only along edges; fog of uneven low densities around it;
// a box shell with a ramped floor. Two bricks along x, partial ones in y and z.
inline std::shared_ptr<Kv::CDensityField> poCavities()
{
    auto po = poField({{0, 0, 0}, {300, 160, 150}});
    const auto fnShell = [](double r, double rIn, double rOut)
    {
        const double f = std::min(0.5 + (rOut - r) / 3.0, 0.5 + (r - rIn) / 3.0);
        return std::clamp(f, 0.0, 1.0);
    };
    Paint(*po, {{0, 0, 0}, {190, 160, 150}},
                       [&](int x, int y, int z, unsigned short) -> unsigned short
                       {
                           const double r = std::sqrt(
                               double((x - 110) * (x - 110) + (y - 80) * (y - 80) + (z - 75) * (z - 75)));
                           double f = fnShell(r, 40, 60) * (0.8 + 0.2 * std::sin(0.4 * x + 0.3 * y));
                           if (r < 25)
                               f = std::max(f, 0.4 + 0.3 * std::sin(0.5 * z)); // pockets inside the cavity
                           else if (r > 62 && x < 100)
                               f = double((x * 37 + y * 11 + z * 7) % 30000) / 65535.0; // fog
                           // The staircase through the -x wall along z = 75.
                           if (z == 75 && y >= 78 && y < 82 && x >= 48 && x < 72 && (x + y) % 3 == 0)
                               f = 0;
                           return static_cast<unsigned short>(std::lround(f * 65535.0));
                       });
    Paint(
        *po, {{200, 40, 30}, {290, 130, 120}},
        [](int x, int y, int z, unsigned short) -> unsigned short
        {
            const bool bInner = x >= 210 && x < 280 && y >= 50 && y < 120 && z >= 40 && z < 110;
            const bool bRamp = (x + 2 * y + 3 * z) % 7 == 0;
            return bInner ? (bRamp ? 20000 : 0) : static_cast<unsigned short>(40000 + (x * 37 + y) % 25000);
        });
    return po;
}

// Material on every face of a window that is not a whole number of bricks, with voids that
// open onto the window's border.
inline std::shared_ptr<Kv::CDensityField> poTouchingItsBox()
{
    auto po = poField({{-20, 0, 3}, {280, 120, 110}});
    Paint(*po, po->oDataWindow(),
                       [](int x, int y, int z, unsigned short) -> unsigned short
                       {
                           const bool bWall = x < 0 || x >= 270 || y < 8 || y >= 112 || z < 10 || z >= 100;
                           const bool bDoor =
                               (y > 50 && y < 60 && z > 50 && z < 54) || // through the -x and +x walls
                               (x > 50 && x < 53 && z > 30 && z < 90);   // through the y walls
                           if (bWall)
                               return bDoor ? 0 : static_cast<unsigned short>(50000 + (x ^ y ^ z) % 15000);
                           const int r2 = (x - 140) * (x - 140) + (y - 60) * (y - 60) + (z - 55) * (z - 55);
                           return r2 < 40 * 40 ? static_cast<unsigned short>(65535 - r2 * 10)
                                               : uint16_t((x * y + z) % 40000);
                       });
    return po;
}

inline std::shared_ptr<Kv::CDensityField> poEmpty()
{
    return poField({{0, 0, 0}, {300, 100, 100}});
}

// Full everywhere, as one constant.
inline std::shared_ptr<Kv::CDensityField> poSolidConstant()
{
    auto po = poField({{0, 0, 0}, {300, 100, 100}});
    po->Clear(65535);
    return po;
}

// Full everywhere, every grain allocated.
inline std::shared_ptr<Kv::CDensityField> poSolidGrains()
{
    auto po = poField({{0, 0, 0}, {300, 100, 100}});
    Paint(*po, po->oDataWindow(), [](int, int, int, unsigned short) -> unsigned short { return 65535; });
    return po;
}

// The fuzzy inside decision's fields, by voxel; each test paints them over a window of its own.
// A rippled spherical shell with a closed cavity and a pocket inside it, its top above half;
// fog of uneven low densities beside it.
inline unsigned short tRippledShell(int x, int y, int z)
{
    const double r = std::sqrt(double((x - 40) * (x - 40) + (y - 35) * (y - 35) + (z - 33) * (z - 33)));
    double f = std::clamp(std::min(0.5 + (28.0 - r) / 3.0, 0.5 + (r - 18.0) / 3.0), 0.0, 1.0) *
               (0.8 + 0.2 * std::sin(0.4 * x + 0.3 * y));
    if (r < 8)
        f = std::max(f, 0.4 + 0.3 * std::sin(0.5 * z));
    else if (r > 30 && x > 72)
        f = double((x * 37 + y * 11 + z * 7) % 30000) / 65535.0;
    return static_cast<unsigned short>(std::lround(f * 65535.0));
}

// A box with walls of uneven high values (x -16..55, y 4..45, z 7..40 inside), doors through
// them, a ball and noise of low values inside.
inline unsigned short tWalledBox(int x, int y, int z)
{
    const bool bWall = x < -16 || x >= 56 || y < 4 || y >= 46 || z < 7 || z >= 41;
    const bool bDoor = (y > 20 && y < 25 && z > 20 && z < 23) || (x > 10 && x < 13 && z > 15);
    if (bWall)
        return bDoor ? 0 : static_cast<unsigned short>(50000 + (x ^ y ^ z) % 15000);
    const int r2 = (x - 20) * (x - 20) + (y - 25) * (y - 25) + (z - 24) * (z - 24);
    return r2 < 12 * 12 ? static_cast<unsigned short>(65535 - r2 * 100) : uint16_t((x * y + z) % 40000);
}

// FNV-1a over a field's values in its data window, row by row.
inline uint64_t nFieldDigest(const Kv::CDensityField& oField)
{
    uint64_t n = 0xcbf29ce484222325ull;
    const TYIntegerBox<int> oWindow = oField.oDataWindow();
    std::shared_ptr<Kv::CDensityField::CZSlice> poSlice;
    for (int z = oWindow.vecMin.z; z < oWindow.vecMax.z; ++z)
    {
        poSlice = oField.oGetSlice(z, poSlice, false);
        for (int y = oWindow.vecMin.y; y < oWindow.vecMax.y; ++y)
        {
            const unsigned short* pRow = poSlice->ptRow(y) - poSlice->m_rc.vecMin.x;
            const auto* ab = reinterpret_cast<const unsigned char*>(pRow + oWindow.vecMin.x);
            for (size_t i = 0; i < size_t(oWindow.vecMax.x - oWindow.vecMin.x) * 2; ++i)
                n = (n ^ ab[i]) * 0x100000001b3ull;
        }
    }
    return n;
}

} // namespace support::FillFixtures
