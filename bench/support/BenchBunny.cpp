/*
 * Supplies benchmarks with one scanned mesh in three forms and controls which threads their work
 * runs on. The STL file is read, scaled and welded anew for each request for the mesh, and the
 * other two forms start from such a copy. The indexed triangles and the voxel fields are cached in
 * function statics, so their cost falls on the first request. A field also needs the triangles'
 * longest side to choose its voxel size, so the first field may read the file twice.
 */
#include "BenchBunny.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "Mesh/MeshFileReaders.h"
#include "Mesh/MeshIOData.h"
#include "Mesh/MeshView.h"
#include "Platform/Process.h"
#include "SparseGrid/VoxelSize.h"
#include "Voxelization/SolidVoxelization.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>

namespace BenchBunny
{

std::shared_ptr<Kv::CMeshIOData> poWeldedBunny()
{
    // The tests' copy: the path is cleaned as text, so bench/data need not exist.
    QFile oFile(
        QDir::cleanPath(QStringLiteral(PLEXA_BENCH_DATA_DIR "/../../tests/data/mesh/bunny-closed.stl")));
    if (!oFile.open(QIODevice::ReadOnly))
        return nullptr;
    auto po = Kv::poReadSTL(QStringLiteral("bunny-closed.stl"), oFile.readAll());
    if (!po)
        return nullptr;
    // Scaling must come before the weld, which is given a voxel size of 10 per millimetre: a
    // coordinate of 0.05 becomes 50.
    for (Kv::CMeshIOData::CVertex& o : po->aVertices)
        o.vecPosition = o.vecPosition * 1000.0f;
    po->oWeldVerticesWithTheSamePosition(Kv::CVoxelSize(10.0f), nullptr);
    po->ReportReduction();
    return po;
}

const STriangles& oBunnyTriangles()
{
    static const STriangles s_o = []
    {
        const auto poMesh = poWeldedBunny();
        if (!poMesh)
            std::abort();
        // Welding leaves the merged vertices in place: only the ones triangles use are kept.
        STriangles o;
        // Maps an old vertex index to its new one, with UINT32_MAX for a vertex not met yet.
        // Corners 7, 2, 9 and then 9, 2, 4 become 0, 1, 2 and 2, 1, 3.
        std::vector<uint32_t> anIndex(poMesh->aVertices.size(), UINT32_MAX);
        float afMin[3] = {1e30f, 1e30f, 1e30f}, afMax[3] = {-1e30f, -1e30f, -1e30f};
        for (const auto& t : poMesh->aTriangles)
            for (const uint32_t v : t.anVertices)
            {
                if (anIndex[v] == UINT32_MAX)
                {
                    // Taken before the three coordinates are appended: with 6 floats stored, the
                    // new vertex is number 2.
                    anIndex[v] = uint32_t(o.aVertices.size() / 3);
                    for (int k = 0; k < 3; ++k)
                    {
                        const float f = poMesh->aVertices[v].vecPosition[k];
                        o.aVertices.push_back(f);
                        afMin[k] = std::min(afMin[k], f);
                        afMax[k] = std::max(afMax[k], f);
                    }
                }
                o.aTriangles.push_back(anIndex[v]);
            }
        o.fLongestSide = std::max({afMax[0] - afMin[0], afMax[1] - afMin[1], afMax[2] - afMin[2]});
        return o;
    }();
    return s_o;
}

std::shared_ptr<Kv::CDensityField> poBunnyField(int nVoxels)
{
    static std::mutex s_oMutex;
    static std::map<int, std::shared_ptr<Kv::CDensityField>> s_mapFields;
    // Held during the whole build, so two threads asking for one size make it once. A request for
    // another size waits too.
    std::lock_guard oLock(s_oMutex);
    auto& po = s_mapFields[nVoxels];
    if (!po)
    {
        const auto poMesh = poWeldedBunny();
        if (!poMesh)
            std::abort();
        Kv::SSolidPlacement oPlace;
        // Voxels per millimetre: 512 voxels on a longest side of 128 mm would give 4.
        oPlace.oVoxelSize = Kv::CVoxelSize(float(nVoxels) / oBunnyTriangles().fLongestSide);
        const Kv::CMeshView oView = poMesh->oView();
        po = Kv::oVoxelizeMeshPlaced(oView, Kv::SMeshSolidity::oClosed(oView), oPlace, nullptr, nullptr, 0);
        if (!po)
            std::abort();
        po->Simplify(nullptr, false);
    }
    return po;
}

void UsePoolOfUsableCores()
{
    // The static's initializer runs once, so a later call does not undo a pool size set in
    // between.
    static const bool s_bSized = []
    {
        YThreadPool::poGlobal()->SetThreadCount(Kv::Platform::nUsableCores());
        return true;
    }();
    (void)s_bSized;
}

void RunOnPool(bool bSingle, const std::function<void()>& fn)
{
    YThreadPool* poPool = YThreadPool::poGlobal();
    if (!bSingle)
    {
        fn();
        return;
    }
    poPool->AddWork(fn);
    // Waiting makes the call synchronous, so whatever fn refers to in the caller stays alive while
    // the worker uses it.
    poPool->WaitForWork(false);
}

} // namespace BenchBunny
