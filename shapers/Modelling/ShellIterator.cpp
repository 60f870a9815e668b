#include "Modelling/ShellIterator.h"

#include <cmath>

namespace Kv
{

namespace
{
int64_t nSquare(int64_t a, int64_t b)
{
    return a * a + b * b;
}
// floor(v^2) for a half-integer v = k + 0.5 or k - 0.5, in integers: (2k +- 1)^2 / 4.
int64_t nHalfSquare(int64_t nTwice)
{
    return (nTwice * nTwice) / 4;
}
} // namespace

void SShellIterator::Next()
{
    if (r == 0)
    {
        z = -1;
        r = 1;
        A = 0;
        B = 2;
        return;
    }
    if (z == r && q == 0)
    {
        // Top pole: the next shell starts at its bottom pole.
        ++r;
        z = -r;
        A = B;
        B = nHalfSquare(2 * int64_t(r) + 1);
        q = 0;
        x = y = 0;
        C = D = 0;
        return;
    }
    if ((z == -r && q == 0) || (y == -1 && x > 0))
    {
        // The ring is closed: one step along the half circle of (z, q) inside the shell.
        const bool bLower = z < 0;
        int32_t zn = bLower ? z : z + 1;
        int32_t qn = bLower ? q + 1 : q;
        if (nSquare(zn, qn) > B)
        {
            zn = bLower ? z + 1 : z;
            qn = bLower ? q : q - 1;
            if (nSquare(zn, qn) <= A)
            {
                zn = z + 1;
                qn = bLower ? q + 1 : q - 1;
            }
        }
        z = zn;
        q = qn;
        x = q;
        y = 0;
        C = nHalfSquare(2 * int64_t(q) - 1);
        D = nHalfSquare(2 * int64_t(q) + 1);
        return;
    }
    // One counter-clockwise step on the ring: the first candidate follows the quadrant's
    // direction, the second turns a quarter further; their diagonal when the second falls
    // inside the ring.
    int32_t dx1 = 0, dy1 = 0, dx2 = 0, dy2 = 0;
    if (x >= 0 && y >= 0)
        dy1 = 1, dx2 = -1;
    else if (x < 0 && y >= 0)
        dx1 = -1, dy2 = -1;
    else if (x < 0)
        dy1 = -1, dx2 = 1;
    else
        dx1 = 1, dy2 = 1;
    if (nSquare(x + dx1, y + dy1) <= D)
    {
        x += dx1;
        y += dy1;
        return;
    }
    if (nSquare(x + dx2, y + dy2) <= C)
    {
        x += dx1 + dx2;
        y += dy1 + dy2;
        return;
    }
    x += dx2;
    y += dy2;
}

} // namespace Kv
