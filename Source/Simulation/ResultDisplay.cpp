/*
 * Turns solution values into colours in two ways, for triangles and for voxels. The triangle path
 * computes midpoints, evaluates them in one batch and later splits the solid into one mesh per
 * colour tag. The voxel path visits the density field layer by layer on the thread pool, evaluates
 * the centre of each dense enough voxel and stores a palette index. The evaluation itself is
 * passed in as a function, so nothing here depends on a solution type. Bad input on the triangle
 * path throws before any output is changed.
 */
#include "Simulation/ResultDisplay.h"

#include "Concurrency/ForEachItem.h"
#include "DensityField/FieldAccessors.h"
#include "DensityField/ZSlice.h"
#include "Mesh/MeshIOData.h"
#include "Mesh/Solid.h"
#include "Simulation/ColorLookupTable.h"
#include "SparseField/8BitColorField.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

namespace Kv
{
namespace Simulation
{
std::vector<TY3Vector<float>> oGetTriangleMidpoints(const std::vector<float>& afVertices,
                                                    const std::vector<std::uint32_t>& anTriangles)
{
    // The emptiness tests must precede max_element below, whose result may not be dereferenced for
    // an empty list.
    if (anTriangles.empty() || anTriangles.size() % 3 != 0)
        throw std::runtime_error("Error when computing triangle midpoints: malformed triangle vector");
    if (afVertices.empty() || afVertices.size() % 3 != 0)
        throw std::runtime_error("Error when computing triangle midpoints: malformed vertex vector");
    // Checking the largest index covers all corners at once. Twelve floats are four vertices, so
    // index 4 is refused.
    if (std::size_t(*std::max_element(anTriangles.begin(), anTriangles.end())) >= afVertices.size() / 3)
        throw std::runtime_error("Error when computing triangle midpoints: invalid triangle encountered");
    std::vector<TY3Vector<float>> avecMidpoints(anTriangles.size() / 3);
    for (std::size_t t = 0; t < avecMidpoints.size(); ++t)
    {
        const float* a = &afVertices[std::size_t(anTriangles[3 * t]) * 3];
        const float* b = &afVertices[std::size_t(anTriangles[3 * t + 1]) * 3];
        const float* c = &afVertices[std::size_t(anTriangles[3 * t + 2]) * 3];
        // Corners at x = 0, 3 and 6 give 3. The leading 0.0f makes three negative zeros add up to
        // a positive one.
        for (int i = 0; i < 3; ++i)
            avecMidpoints[t][i] = (0.0f + a[i] + b[i] + c[i]) / 3.0f;
    }
    return avecMidpoints;
}

std::vector<float> oEvaluateAtTriangles(const std::shared_ptr<CSolid>& poSolid,
                                        const FEvaluatePoints& fnEvaluate)
{
    if (!poSolid)
        throw std::runtime_error("Error when evaluating solution at triangles of solid.");
    const std::vector<TY3Vector<float>> avecMidpoints =
        oGetTriangleMidpoints(poSolid->aVertices, poSolid->aTriangles);
    std::vector<float> afValues = fnEvaluate(avecMidpoints);
    // Results are matched to triangles by position only, so an answer of another length cannot be
    // used.
    if (afValues.size() != avecMidpoints.size())
        throw std::runtime_error(
            "Error while displaying simulation result: failed to evaluate solution at midpoints");
    return afValues;
}

// Runs every check before the first append, so a throw leaves the target meshes untouched. Meshes
// may already hold triangles; new ones are added behind them.
void DivideByTags(const std::shared_ptr<CSolid>& poSolid, const std::vector<std::uint64_t>& anTags,
                  std::vector<std::shared_ptr<CMeshIOData>>& apoMeshes)
{
    if (!poSolid)
        throw std::runtime_error("Cannot divide solid into per-color triangles.");
    const std::size_t nTriangles = poSolid->aTriangles.size() / 3;
    if (nTriangles != anTags.size())
        throw std::runtime_error("Incompatible tags when dividing solid into per-color submeshes.");
    if (anTags.empty())
        return; // no triangle, nothing to divide
    // Tags index the mesh list directly: with 255 meshes the largest allowed tag is 254.
    if (*std::max_element(anTags.begin(), anTags.end()) >= apoMeshes.size())
        throw std::runtime_error(
            "Number of tags mismatching number of target meshes when dividing solid into per-color meshes.");
    // Only meshes that a tag names must exist; unused entries may be null.
    for (const std::uint64_t nTag : anTags)
        if (!apoMeshes[nTag])
            throw std::runtime_error(
                "Cannot divide solid into per-color triangles: a target mesh is missing.");
    const std::uint32_t nVertices = poSolid->nVertexCount();
    for (std::size_t t = 0; t < nTriangles; ++t)
        if (std::max({poSolid->aTriangles[3 * t], poSolid->aTriangles[3 * t + 1],
                      poSolid->aTriangles[3 * t + 2]}) >= nVertices)
            throw std::runtime_error(
                "Cannot divide solid into per-color triangles: invalid triangle encountered.");
    for (std::size_t t = 0; t < nTriangles; ++t)
    {
        CMeshIOData& oTarget = *apoMeshes[anTags[t]];
        // The vertex count before the append is the index of the first new corner. A second
        // triangle in an empty mesh starts at 3 and becomes 3, 4, 5 with triangle number 1.
        // Corners are not shared between triangles.
        const auto a = std::uint32_t(oTarget.aVertices.size());
        for (std::uint32_t j = 0; j < 3; ++j)
            oTarget.aVertices.emplace_back(poSolid->vecVertex(poSolid->aTriangles[3 * t + j]), a + j);
        oTarget.aTriangles.emplace_back(a, a + 1, a + 2, std::uint32_t(oTarget.aTriangles.size()));
    }
}

std::uint8_t nColorIndex(float fMin, float fMax, float fValue)
{
    if (std::isnan(fValue))
        return 0;
    // Adding 1 keeps index 0 free for voxels without a value: intervals 0 to 254 become 1 to 255,
    // which just fits a byte.
    return std::uint8_t(find_interval(fMin, fMax, 255, fValue) + 1);
}

std::shared_ptr<C8BitColorField> poMakeColorField(const CDensityField& oField, float fMin, float fMax,
                                                  const FEvaluateVoxel& fnEvaluate)
{
    const TYIntegerBox<int> oWindow = oField.oDataWindow();
    auto poColors = std::make_shared<C8BitColorField>(oWindow, oField.oVoxelSize());
    poColors->Clear(0);
    // The palette is shifted by one against the table, matching nColorIndex: table colour 0 goes
    // to entry 1 and colour 254 to entry 255.
    const ColorLookupTable oTable = make_rainbow_lookup_table(255);
    poColors->m_aucPalette[0][0] = poColors->m_aucPalette[0][1] = poColors->m_aucPalette[0][2] = 0;
    for (std::size_t k = 1; k <= 255; ++k)
    {
        poColors->m_aucPalette[k][0] = oTable.colors[k - 1].r;
        poColors->m_aucPalette[k][1] = oTable.colors[k - 1].g;
        poColors->m_aucPalette[k][2] = oTable.colors[k - 1].b;
    }

    // Voxels outside the colour field's window cannot be stored: only the part of the bounding
    // box inside the window is visited.
    const TYIntegerBox<int> oBox = oField.oBoundingBox();
    TYIntegerBox<int> oVisit;
    for (int a = 0; a < 3; ++a)
    {
        // Intersects the two boxes per axis. The upper bounds are exclusive, as the loops below
        // show, so boxes that only touch leave nothing to visit.
        oVisit.vecMin[a] = std::max(oBox.vecMin[a], oWindow.vecMin[a]);
        oVisit.vecMax[a] = std::min(oBox.vecMax[a], oWindow.vecMax[a]);
    }
    // Shared by all layer tasks, hence atomic. It only ever changes to false, so the order in
    // which layers finish does not matter.
    std::atomic<bool> bStored{true};
    // The box test also protects the division by iExtent below from a zero extent.
    if (!oBox.bIsEmpty() && !oVisit.bIsEmpty())
    {
        // Voxel centres in model units: the box's lower corner times the edge length, in single
        // precision, plus (index - lower + 0.5) voxel edges.
        const double e = double(oField.oVoxelSize().m_fVoxelSize);
        double adLower[3], adCell[3];
        for (int a = 0; a < 3; ++a)
        {
            const int iExtent = oBox.vecMax[a] - oBox.vecMin[a];
            // With lower index -2, extent 4 and edge 0.5, the lower corner is -1 and the cell 2 /
            // 4 = 0.5. Voxel 0 then has its centre at -1 + (0 + 2 + 0.5) * 0.5 = 0.25. Indices
            // count from the bounding box, not from the clipped part, so clipping does not move
            // the centres.
            adLower[a] = double(float(double(oBox.vecMin[a]) * e));
            adCell[a] = double(float(double(iExtent) * e)) / double(iExtent);
        }
        const TYIntegerRect<int> rcLayer({oVisit.vecMin.x, oVisit.vecMin.y},
                                         {oVisit.vecMax.x, oVisit.vecMax.y});
        const int nWidth = oVisit.vecMax.x - oVisit.vecMin.x;
        auto fnCentre = [&](int iIndex, int a)
        { return adLower[a] + (double(iIndex - oBox.vecMin[a]) + 0.5) * adCell[a]; };
        // One task per layer. Reader, slice and row buffer are local to the task, and each task
        // writes a different z.
        YForEachItem(*YThreadPool::poGlobal(), std::uint32_t(oVisit.vecMax.z - oVisit.vecMin.z),
                     [&](std::uint32_t nLayer)
                     {
                         const int z = oVisit.vecMin.z + int(nLayer);
                         CDensityField::CReadAccessor oReader(oField);
                         TZSlice<unsigned char> oLayer(rcLayer, oField.oVoxelSize());
                         std::vector<TDensity> atRow(std::size_t(nWidth), 0);
                         for (int y = oVisit.vecMin.y; y < oVisit.vecMax.y; ++y)
                         {
                             oReader.GetRow(TY3IntVector<int>(oVisit.vecMin.x, y, z), nWidth, atRow.data());
                             unsigned char* pRow = oLayer.ptRow(y);
                             for (int i = 0; i < nWidth; ++i)
                             {
                                 pRow[i] = 0;
                                 // The density test comes before the evaluation, so fnEvaluate is
                                 // not called for voxels at or below the threshold; these keep
                                 // index 0.
                                 if (atRow[std::size_t(i)] <= 32767)
                                     continue;
                                 const std::array<double, 3> adCentre{fnCentre(oVisit.vecMin.x + i, 0),
                                                                      fnCentre(y, 1), fnCentre(z, 2)};
                                 pRow[i] = nColorIndex(fMin, fMax, fnEvaluate(adCentre));
                             }
                         }
                         // A failed layer does not stop the others; the whole field is dropped
                         // after the loop.
                         if (!poColors->SetZSlice(z, oLayer, &rcLayer))
                             bStored = false;
                     });
    }
    if (!bStored)
        return nullptr;
    // Collapses the uniform grains and bricks and keeps only the bricks with colours, so that the
    // field's memory follows the coloured region.
    poColors->Simplify(nullptr, true);
    return poColors;
}
} // namespace Simulation

} // namespace Kv
