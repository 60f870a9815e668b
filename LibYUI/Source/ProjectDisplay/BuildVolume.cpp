/*
 * Computes the points for drawing a build volume and tests whether a box leaves it. The volume is
 * centred on the origin in x and y and rises from z = 0 to its height. Nothing is drawn and no
 * state is kept; the functions return points whose order carries the meaning, such as pairs for
 * line segments. For a dot grid, the start indices from aiDotGridStart go into avecGridDots with
 * the same spacing, while avecGridLines then supplies just the outline and walls.
 */
#include "ProjectDisplay/BuildVolume.h"

#include <cmath>

namespace Kv::BuildVolume
{

namespace
{

constexpr int nMaxSideLines = 100000;

// NaN fails the first comparison and infinity the second, so callers may divide by the spacing.
bool bUsableSpacing(float f)
{
    return f > 0 && std::isfinite(f);
}

// Lines at 10, 10 + s, 10 + 2s, ... below the half extent.
int nSideLines(float fHalf, float fSpacing)
{
    // Written as a negation so that a NaN extent also gives no lines.
    if (!bUsableSpacing(fSpacing) || !(fHalf > 10))
        return 0;
    // Rounding up leaves out a line on the border itself: a half extent of 50 with spacing 10
    // gives 4 lines, at 10 to 40, while 55 gives 5. The limit is checked on the double, before a
    // huge value could overflow the int.
    const double d = std::ceil((double(fHalf) - 10) / double(fSpacing));
    // A spacing so fine that the lines would not fit a buffer draws no lines.
    return d <= double(nMaxSideLines) ? int(d) : 0;
}

} // namespace

// Every two consecutive points form one line segment, so points must be added in pairs.
std::vector<TY3Vector<float>> avecGridLines(const TY3Vector<float>& vecVolume, bool bWalls, bool bDotGrid,
                                            float fSpacing)
{
    const float hx = vecVolume.x / 2, hy = vecVolume.y / 2, Z = vecVolume.z, z0 = fPlateZ;
    const int nX = bDotGrid ? 0 : nSideLines(hx, fSpacing);
    const int nY = bDotGrid ? 0 : nSideLines(hy, fSpacing);
    std::vector<TY3Vector<float>> avec;
    avec.reserve((bWalls ? 16 : 0) + 8 + (bDotGrid ? 0 : 4) + 4 * size_t(nX + 1) + 4 * size_t(nY + 1));
    const TY3Vector<float> aCorner[4] = {{-hx, -hy, 0}, {hx, -hy, 0}, {hx, hy, 0}, {-hx, hy, 0}};
    const auto Rectangle = [&](float z)
    {
        for (int k = 0; k < 4; ++k)
        {
            avec.push_back({aCorner[k].x, aCorner[k].y, z});
            avec.push_back({aCorner[(k + 1) % 4].x, aCorner[(k + 1) % 4].y, z});
        }
    };
    if (bWalls)
    {
        Rectangle(Z);
        for (const TY3Vector<float>& c : {aCorner[0], aCorner[1], aCorner[3], aCorner[2]})
        {
            avec.push_back({c.x, c.y, z0});
            avec.push_back({c.x, c.y, Z});
        }
    }
    Rectangle(z0);
    if (bDotGrid)
        return avec;
    // The two centre lines are drawn whatever the spacing is; the side lines start at 10 on either
    // side of them.
    avec.insert(avec.end(), {{-hx, 0, z0}, {hx, 0, z0}, {0, -hy, z0}, {0, hy, z0}});
    // Counted, not accumulated: the loops end where the spacing says even for long plates.
    for (int i = 0; i < nX; ++i)
    {
        const float c = 10 + float(i) * fSpacing;
        avec.insert(avec.end(), {{c, -hy, z0}, {c, hy, z0}, {-c, -hy, z0}, {-c, hy, z0}});
    }
    for (int i = 0; i < nY; ++i)
    {
        const float c = 10 + float(i) * fSpacing;
        avec.insert(avec.end(), {{-hx, c, z0}, {hx, c, z0}, {-hx, -c, z0}, {hx, -c, z0}});
    }
    return avec;
}

// Picks the corner dot farthest from the eye, so that avecGridDots lists rows from far to near.
// With a 100 by 100 plate and spacing 10, nX and nY are 5 and an eye at negative x and positive y
// gives {4, -4}. The outermost dots lie at 40, inside the border at 50.
std::array<int, 2> aiDotGridStart(const TY3Vector<float>& vecVolume, float fSpacing,
                                  const TY3Vector<float>& vecEye)
{
    if (!bUsableSpacing(fSpacing))
        return {0, 0};
    const int nX = int(std::ceil(vecVolume.x / 2 / fSpacing));
    const int nY = int(std::ceil(vecVolume.y / 2 / fSpacing));
    return {vecEye.x < 0 ? nX - 1 : 1 - nX, vecEye.y >= 0 ? 1 - nY : nY - 1};
}

std::vector<TY3Vector<float>> avecGridDots(float fSpacing, const std::array<int, 2>& aiStart)
{
    std::vector<TY3Vector<float>> avec;
    if (!bUsableSpacing(fSpacing))
        return avec;
    const int i0 = aiStart[0], j0 = aiStart[1];
    // The step points from the start towards its mirror image, so both loops are sure to reach the
    // index they stop at. A start of {4, -4} gives 9 * 9 = 81 dots, and {0, 0} gives a single one.
    const int di = i0 < 0 ? 1 : -1, dj = j0 < 0 ? 1 : -1;
    avec.reserve(size_t(2 * std::abs(i0) + 1) * size_t(2 * std::abs(j0) + 1));
    for (int i = i0;; i += di)
    {
        for (int j = j0;; j += dj)
        {
            avec.push_back({float(i) * fSpacing, float(j) * fSpacing, fPlateZ});
            if (j == -j0)
                break;
        }
        if (i == -i0)
            break;
    }
    return avec;
}

// A box may stick out by half a voxel on every side, the floor included: with a width of 100 and
// voxels of 0.5, x may run from -50.25 to 50.25. An invalid box does not count as outside.
// Checking the two extreme corners is enough because the box is aligned to the axes.
bool bOutside(const TYAxisAlignedBox<float>& oBox, const TY3Vector<float>& vecVolume, float fVoxelLength)
{
    if (!oBox.bIsValid())
        return false;
    const float g = fVoxelLength / 2, hx = vecVolume.x / 2, hy = vecVolume.y / 2;
    const TYAxisAlignedBox<float> oAllowed({-hx - g, -hy - g, -g}, {hx + g, hy + g, vecVolume.z + g});
    return !(oAllowed.bContains(oBox.vecMin) && oAllowed.bContains(oBox.vecMax));
}

// A triangle lying against one edge of the plate and pointing outwards: side 0 is -y, 1 is +x, 2
// is +y and any other value -x. On a 100 by 100 plate a is 5, so the base is 10 wide and the tip
// is 2.5 beyond the edge.
std::array<TY3Vector<float>, 3> avecIndicator(int iSide, const TY3Vector<float>& vecVolume)
{
    const float hx = vecVolume.x / 2, hy = vecVolume.y / 2, a = (hx + hy) * 0.05f, z = fPlateZ;
    switch (iSide)
    {
    case 0:
        return {{{-a, -hy, z}, {0, -hy - a / 2, z}, {a, -hy, z}}};
    case 1:
        return {{{hx, -a, z}, {hx + a / 2, 0, z}, {hx, a, z}}};
    case 2:
        return {{{-a, hy, z}, {0, hy + a / 2, z}, {a, hy, z}}};
    default:
        return {{{-hx, -a, z}, {-hx - a / 2, 0, z}, {-hx, a, z}}};
    }
}

std::array<TY3Vector<float>, 4> avecSplittingPlane(const TYAxisAlignedBox<float>& oBox, int eDirection,
                                                   float fPosition)
{
    // Directions 0 to 2 measure the position from the low end of x, y and z, and 3 to 5 from the
    // high end. For a box from 0 to 10 and a position of 0.25, direction 0 puts the plane at 2.5
    // and direction 3 at 7.5.
    const int a = eDirection == 0 || eDirection == 3 ? 0 : eDirection == 1 || eDirection == 4 ? 1 : 2;
    const bool bFromHigh = eDirection == 3 || eDirection == 4 || eDirection == 5;
    const float lo = oBox.vecMin[a], hi = oBox.vecMax[a];
    const float fPlane = bFromHigh ? hi - (hi - lo) * fPosition : lo + (hi - lo) * fPosition;
    const TY3Vector<float> c = oBox.vecCenter(), e = oBox.vecSize();
    const int b = (a + 1) % 3, d = (a + 2) % 3;
    std::array<TY3Vector<float>, 4> avec;
    // The signs go round the rectangle, so consecutive corners share an edge. The factor 0.55
    // instead of 0.5 lets the plane stick out of the box by 5 percent of its size on each side.
    const float afB[4] = {-1, 1, 1, -1}, afD[4] = {-1, -1, 1, 1};
    for (int k = 0; k < 4; ++k)
    {
        avec[size_t(k)][a] = fPlane;
        avec[size_t(k)][b] = c[b] + afB[k] * 0.55f * e[b];
        avec[size_t(k)][d] = c[d] + afD[k] * 0.55f * e[d];
    }
    return avec;
}

} // namespace Kv::BuildVolume
