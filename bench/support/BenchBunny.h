#pragma once

// The closed scanned bunny of the tests (about 70,000 triangles), the benchmarks' common part:
// read in millimetres (its file is in metres) and welded as the import welds it, as indexed
// triangles, and voxelized with its longest side at a given number of voxels.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Kv
{
class CDensityField;
class CMeshIOData;
} // namespace Kv

namespace BenchBunny
{

// A fresh copy each call (callers change it); null when the file cannot be read.
std::shared_ptr<Kv::CMeshIOData> poWeldedBunny();

struct STriangles
{
    std::vector<float> aVertices; // x, y, z per vertex, millimetres
    std::vector<uint32_t> aTriangles;
    float fLongestSide = 0;
};

// The welded bunny as indexed triangles, read once; aborts when the file cannot be read.
const STriangles& oBunnyTriangles();

// The bunny voxelized with its longest side at nVoxels voxels and simplified, made once per
// size; aborts when it cannot be made.
std::shared_ptr<Kv::CDensityField> poBunnyField(int nVoxels);

// Sizes the engine's pool to one worker per core this process may run on (as taskset
// leaves it; the pool's default counts every core of the machine), once per process.
void UsePoolOfUsableCores();

// Runs fn with the engine's pool at its full size (bSingle false) or entirely on one pool
// worker, where every batch the work hands out runs inline (bSingle true).
void RunOnPool(bool bSingle, const std::function<void()>& fn);

} // namespace BenchBunny
