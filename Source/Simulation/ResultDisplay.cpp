#include "Simulation/ResultDisplay.h"

#include "Simulation/ColorLookupTable.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Kv
{
namespace Simulation
{
std::vector<TY3Vector<float>> oGetTriangleMidpoints(const std::vector<float>& afVertices,
                                                    const std::vector<std::uint32_t>& anTriangles)
{
    if (anTriangles.empty() || anTriangles.size() % 3 != 0)
        throw std::runtime_error("Error when computing triangle midpoints: malformed triangle vector");
    if (afVertices.empty() || afVertices.size() % 3 != 0)
        throw std::runtime_error("Error when computing triangle midpoints: malformed vertex vector");
    if (std::size_t(*std::max_element(anTriangles.begin(), anTriangles.end())) >= afVertices.size() / 3)
        throw std::runtime_error("Error when computing triangle midpoints: invalid triangle encountered");
    std::vector<TY3Vector<float>> avecMidpoints(anTriangles.size() / 3);
    for (std::size_t t = 0; t < avecMidpoints.size(); ++t)
    {
        const float* a = &afVertices[std::size_t(anTriangles[3 * t]) * 3];
        const float* b = &afVertices[std::size_t(anTriangles[3 * t + 1]) * 3];
        const float* c = &afVertices[std::size_t(anTriangles[3 * t + 2]) * 3];
        for (int i = 0; i < 3; ++i)
            avecMidpoints[t][i] = (0.0f + a[i] + b[i] + c[i]) / 3.0f;
    }
    return avecMidpoints;
}

std::uint8_t nColorIndex(float fMin, float fMax, float fValue)
{
    if (std::isnan(fValue))
        return 0;
    return std::uint8_t(find_interval(fMin, fMax, 255, fValue) + 1);
}
} // namespace Simulation

} // namespace Kv
