// Voxel normals from central differences, and their Gaussian-weighted mean over a ball.

#include "DensityField/DensityField.h"

#include <cmath>

namespace Kv
{

// The normal points towards falling density, since each component is the lower neighbour minus the
// upper one. On false vecNormal is left untouched.
bool CDensityField::bVoxelNormal(const TY3IntVector<int>& vecPos, TY3Vector<float>& vecNormal) const
{
    // Both ends of the 16-bit range count as clamped: a value there says nothing about the slope,
    // so it must not enter a difference.
    const auto bSaturated = [](TDensity t) { return t == 0 || t == 65535; };
    const TDensity c = tGetValueUnsafe(vecPos);
    if (bSaturated(c))
        return false;
    double adComponent[3];
    for (int a = 0; a < 3; ++a)
    {
        TY3IntVector<int> vecMinus = vecPos, vecPlus = vecPos;
        vecMinus[a] -= 1;
        vecPlus[a] += 1;
        const TDensity m = tGetValueUnsafe(vecMinus);
        const TDensity q = tGetValueUnsafe(vecPlus);
        const bool bM = !bSaturated(m), bQ = !bSaturated(q);
        // With m = 40000, c = 30000 and q = 20000 the central difference gives 10000. If m is
        // saturated, c - q takes its place, also per single voxel step. One axis with both
        // neighbours saturated rejects the whole voxel.
        if (bM && bQ)
            adComponent[a] = (double(m) - double(q)) / 2.0;
        else if (bM)
            adComponent[a] = double(m) - double(c);
        else if (bQ)
            adComponent[a] = double(c) - double(q);
        else
            return false;
    }
    // A flat neighbourhood has no direction, and the division by dLength below would be by zero.
    if (std::fabs(adComponent[0]) <= 1e-12 && std::fabs(adComponent[1]) <= 1e-12 &&
        std::fabs(adComponent[2]) <= 1e-12)
        return false;
    const double dLength = std::sqrt(adComponent[0] * adComponent[0] + adComponent[1] * adComponent[1] +
                                     adComponent[2] * adComponent[2]);
    vecNormal = TY3Vector<float>(float(adComponent[0] / dLength), float(adComponent[1] / dLength),
                                 float(adComponent[2] / dLength));
    return true;
}

} // namespace Kv

namespace Kv
{

// Requires a non-null pvecNormal, which is written only on success.
bool CDensityField::vecAreaNormal(const TY3Vector<float>& vecCentre, float fRadius,
                                  TY3Vector<float>* pvecNormal) const
{
    const double dVpu = m_oVoxelSize.m_fVoxelsPerUnit;
    const double s = m_oVoxelSize.m_fVoxelSize;
    const double r = fRadius;
    // Written as a negation so that a NaN radius is rejected too.
    if (!(r > 0) || dVpu <= 0)
        return false;
    int aiLow[3], aiHigh[3];
    for (int a = 0; a < 3; ++a)
    {
        // Voxel i is centred at (i + 0.5) * s, hence the half voxel taken off. A centre of 5 and
        // radius of 2 at one voxel per unit start at floor(2.5) = 2.
        aiLow[a] = int(std::floor((double(vecCentre[a]) - r) * dVpu - 0.5));
        aiHigh[a] = int(std::ceil((double(vecCentre[a]) + r) * dVpu - 0.5)) - 2;
    }
    // Scales every weight alike, so it cancels in the final normalisation and matters only to the
    // near-zero test on the sum.
    const double dNorm = 1.0 / (std::sqrt(2.0 * M_PI) * r);
    double adSum[3] = {0, 0, 0};
    for (int z = aiLow[2]; z <= aiHigh[2]; ++z)
        for (int y = aiLow[1]; y <= aiHigh[1]; ++y)
            for (int x = aiLow[0]; x <= aiHigh[0]; ++x)
            {
                const double dx = (x + 0.5) * s - vecCentre.x, dy = (y + 0.5) * s - vecCentre.y,
                             dz = (z + 0.5) * s - vecCentre.z;
                const double d2 = dx * dx + dy * dy + dz * dz;
                TY3Vector<float> vecNormal;
                // The cheap distance test comes first and spares the seven voxel reads for the
                // corners of the box.
                if (d2 > r * r || !bVoxelNormal({x, y, z}, vecNormal))
                    continue;
                const double dWeight = std::exp(-d2 / (2 * r * r)) * dNorm;
                for (int a = 0; a < 3; ++a)
                    adSum[a] += vecNormal[a] * dWeight;
            }
    // Either no voxel contributed or the normals cancelled out, as opposite faces of a thin wall
    // can do.
    if (std::fabs(adSum[0]) <= 1e-12 && std::fabs(adSum[1]) <= 1e-12 && std::fabs(adSum[2]) <= 1e-12)
        return false;
    TY3Vector<double> vecSum(adSum[0], adSum[1], adSum[2]);
    vecSum.rNormalize();
    *pvecNormal = TY3Vector<float>(vecSum);
    return true;
}

} // namespace Kv
