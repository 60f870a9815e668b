#pragma once

// The closed scanned bunny (millimetres) for the offset and merge benchmarks: its triangles,
// and its voxelization with the longest side at a given number of voxels.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Kv
{
class CDensityField;
}

namespace OffsetBench
{

struct SBunny
{
    std::vector<float> aVertices; // x, y, z per vertex, millimetres
    std::vector<uint32_t> aTriangles;
    float fLongestSide = 0;
};

const SBunny& oBunny();

// The voxelized bunny at that many voxels along its longest side, made once per size.
std::shared_ptr<Kv::CDensityField> poBunnyField(int nVoxels);

// Runs fn with the engine's pool at its full size (bSingle false) or entirely on one pool
// worker, where every batch the work hands out runs inline (bSingle true).
void RunOnPool(bool bSingle, const std::function<void()>& fn);

} // namespace OffsetBench
