#pragma once

// A 32-bit RGBA colour: four 8-bit channels in memory order r, g, b, a.

#include <cstdint>

namespace Kv
{

struct S32BitColor
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    bool operator==(const S32BitColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

} // namespace Kv
