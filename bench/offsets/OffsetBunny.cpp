/*
 * Loads the bunny mesh once, scaled by 1000, and turns it into voxel fields that are cached by
 * size. A field request pulls in the mesh on first use, so callers need no setup order. A mesh
 * that cannot be read or voxelized aborts the process instead of yielding a bogus timing.
 */
#include "OffsetBunny.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "Mesh/MeshFileReaders.h"
#include "Mesh/MeshIOData.h"
#include "Mesh/Solid.h"
#include "Voxelization/SolidVoxelization.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>

namespace OffsetBench
{

const SBunny& oBunny()
{
    static const SBunny s_o = []
    {
        SBunny o;
        QFile oFile(
            QDir::cleanPath(QStringLiteral(PLEXA_BENCH_DATA_DIR "/../../tests/data/mesh/bunny-closed.stl")));
        if (!oFile.open(QIODevice::ReadOnly))
            std::abort();
        auto po = Kv::poReadSTL(QStringLiteral("bunny-closed.stl"), oFile.readAll());
        if (!po)
            std::abort();
        float afMin[3] = {1e30f, 1e30f, 1e30f}, afMax[3] = {-1e30f, -1e30f, -1e30f};
        for (const auto& v : po->aVertices)
            for (int k = 0; k < 3; ++k)
            {
                const float f = v.vecPosition[k] * 1000.0f;
                o.aVertices.push_back(f);
                afMin[k] = std::min(afMin[k], f);
                afMax[k] = std::max(afMax[k], f);
            }
        // Indices simply count up, so each run of three consecutive vertices forms one triangle
        // and no vertex is shared: triangle 2 is 6, 7, 8.
        for (uint32_t i = 0; i < o.aVertices.size() / 3; ++i)
            o.aTriangles.push_back(i);
        o.fLongestSide = std::max({afMax[0] - afMin[0], afMax[1] - afMin[1], afMax[2] - afMin[2]});
        return o;
    }();
    return s_o;
}

std::shared_ptr<Kv::CDensityField> poBunnyField(int nVoxels)
{
    static std::mutex s_oMutex;
    static std::map<int, std::shared_ptr<Kv::CDensityField>> s_mapFields;
    // Held through the whole build, so a second caller asking for the same size waits instead of
    // voxelizing again.
    std::lock_guard oLock(s_oMutex);
    auto& po = s_mapFields[nVoxels];
    if (!po)
    {
        const SBunny& o = oBunny();
        auto poSolid =
            std::make_shared<Kv::CSolid>(uint32_t(o.aVertices.size() / 3), uint32_t(o.aTriangles.size() / 3));
        poSolid->aVertices = o.aVertices;
        poSolid->aTriangles = o.aTriangles;
        poSolid->CalculateMassProperties();
        Kv::SSolidPlacement oPlace;
        // Voxels per millimetre: 512 voxels over a 128 mm side would give 4.
        oPlace.oVoxelSize = Kv::CVoxelSize(float(nVoxels) / o.fLongestSide);
        po = Kv::oVoxelizeSolidPlaced(poSolid, oPlace, nullptr, nullptr, 0);
        if (!po)
            std::abort();
        po->Simplify(nullptr, true);
    }
    // Every caller of one size gets the same field, so work that modifies it must take a copy.
    return po;
}

void RunOnPool(bool bSingle, const std::function<void()>& fn)
{
    YThreadPool* poPool = YThreadPool::poGlobal();
    if (!bSingle)
    {
        fn();
        return;
    }
    // The wait keeps the caller's locals, which fn may capture by reference, alive until the task
    // ends.
    poPool->AddWork(fn);
    poPool->WaitForWork(false);
}

} // namespace OffsetBench
