/*
 * Draws the kernel and then the noise from one random stream, so the number and order of the draws
 * are part of the result: one draw added, dropped or swapped changes the values that follow it.
 */
#include "ProjectDisplay/OcclusionSamples.h"

#include <cmath>
#include <random>

namespace Kv::OcclusionSamples
{

SSamples oCompute()
{
    std::mt19937 oEngine(12345);
    // Spelled out instead of a standard distribution, whose algorithm differs between
    // libraries: the values must not.
    const auto fDraw = [&oEngine] { return float(oEngine() >> 8) * (1.0f / 16777216.0f); };
    SSamples o;
    for (int k = 0; k < nKernelSize; ++k)
    {
        const float z0 = 2.0f * fDraw() - 1.0f;
        const float r = std::sqrt(1.0f - z0 * z0);
        const float fPhi = (2.0f * fDraw()) * 3.1415927f;
        // Squaring crowds the samples towards the centre: k = 0 gives a scale of 0.1, k = 16 gives
        // t = 0.25 and a scale of 0.325.
        const float t = (float(k) * 0.03125f) * (float(k) * 0.03125f);
        const float fScale = t <= 0 ? 0.1f : t >= 1 ? 1.0f : 0.9f * t + 0.1f;
        o.avecKernel[size_t(k)] = {fScale * (std::cos(fPhi) * r), fScale * (std::sin(fPhi) * r),
                                   fScale * (std::fabs(z0) + 0.1f)};
    }
    o.avecNoise.resize(size_t(nNoiseSize) * nNoiseSize);
    for (TY3Vector<float>& v : o.avecNoise)
    {
        const float b = 2.0f * fDraw() - 1.0f;
        const float a = 2.0f * fDraw() - 1.0f;
        v = {a, b, 0};
        const float fLength = std::sqrt(b * b + a * a);
        // A zero vector stays as it is, which avoids a division by zero.
        if (fLength != 1.0f && fLength != 0.0f)
            v = {a / fLength, b / fLength, 0};
    }
    return o;
}

} // namespace Kv::OcclusionSamples
