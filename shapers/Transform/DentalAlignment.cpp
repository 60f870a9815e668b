#include "Transform/DentalAlignment.h"

#include "DensityField/DensityField.h"
#include "Math/Axis.h"

#include <algorithm>
#include <cmath>

namespace Kv
{

namespace
{

// Follows the ray at angle fDegrees one unit at a time: true when it leaves the rectangle
// of the slice's content (at or above half density) before it meets a non-zero pixel.
bool bEscapes(const CDensityField::CZSlice& oSlice, const TY2Vector<float>& p, float fDegrees)
{
    constexpr float fPi = 3.1415927f;
    const float a = fDegrees * fPi / 180.0f;
    float dx = std::cos(a), dy = std::sin(a);
    const float fLarger = std::max(std::fabs(dx), std::fabs(dy));
    dx /= fLarger;
    dy /= fLarger;
    const float v = oSlice.m_oVoxelSize.m_fVoxelsPerUnit;
    const TYIntegerRect<int>& rc = oSlice.m_rcContent;
    float x = p.x, y = p.y;
    // Each step moves at least a unit along one axis, so the ray leaves any finite
    // rectangle; the bound only guards against a slice without a usable voxel size.
    for (int nStep = 0; nStep < 1 << 24; ++nStep, x += dx, y += dy)
    {
        const int px = int(std::round(x * v - 0.5f)), py = int(std::round(y * v - 0.5f));
        if (px < rc.vecMin.x || px >= rc.vecMax.x || py < rc.vecMin.y || py >= rc.vecMax.y)
            return true;
        if (oSlice.tGetValue(TY2IntVector<int>(px, py)) != 0)
            return false;
    }
    return false;
}

} // namespace

std::optional<float> oOpeningAngle(const CDensityField::CZSlice& oSlice, const TY2Vector<float>& p)
{
    oSlice.UpdateStatistics();
    auto fnEscapes = [&](int a) { return bEscapes(oSlice, p, float(a)); };
    // Coarse: the first escaping direction.
    int c = -1;
    for (int a = 0; a <= 350 && c < 0; a += 10)
        if (fnEscapes(a))
            c = a;
    if (c < 0)
        return std::nullopt;
    // Where the escaping range starts, and the limit of its end.
    int s = c, L = 360;
    if (c == 0)
    {
        bool bHit = false;
        for (int a = -10; a >= -350 && !bHit; a -= 10)
        {
            if (fnEscapes(a))
                s = a;
            else
            {
                L = a + 370;
                bHit = true;
            }
        }
        if (!bHit)
        {
            s = -350;
            L = 10;
        }
    }
    int E = L;
    for (int a = c + 10; a < L; a += 10)
        if (!fnEscapes(a))
        {
            E = a;
            break;
        }
    // Degree by degree at both ends.
    int b = s;
    for (int a = s - 1; a >= s - 10; --a)
    {
        if (!fnEscapes(a))
            break;
        b = a;
    }
    if (b == s - 10)
        b = s; // no hit among the ten: the coarse start stands
    for (int a = E - 9; a <= E - 1; ++a)
        if (!fnEscapes(a))
        {
            E = a;
            break;
        }
    if (E - b > 180)
        return std::nullopt;
    return float(b + E - 1) / 2.0f;
}

std::optional<float> oDentalOpeningAngle(const CDensityField& oField)
{
    const TYIntegerBox<int> oBox = oField.oBoundingBox();
    const int cx = (oBox.vecMin.x + oBox.vecMax.x) / 2, cy = (oBox.vecMin.y + oBox.vecMax.y) / 2;
    const float s = oField.oVoxelSize().m_fVoxelSize;
    const TY2Vector<float> p((float(cx) + 0.5f) * s, (float(cy) + 0.5f) * s);
    if (std::shared_ptr<CDensityField::CZSlice> poSilhouette = oField.oCreateSilhouette(eYAxisZ))
        if (poSilhouette->tGetValue(TY2IntVector<int>(cx, cy)) == 0)
            if (std::optional<float> o = oOpeningAngle(*poSilhouette, p))
                return o;
    for (int z = oBox.vecMin.z + 1; z < oBox.vecMax.z - 1; ++z)
    {
        std::shared_ptr<CDensityField::CZSlice> poSlice = oField.oGetSlice(z, nullptr, false);
        if (poSlice && poSlice->tGetValue(TY2IntVector<int>(cx, cy)) == 0)
            if (std::optional<float> o = oOpeningAngle(*poSlice, p))
                return o;
    }
    return std::nullopt;
}

} // namespace Kv
