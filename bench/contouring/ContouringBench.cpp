// Meshing the closed scanned bunny at 512 voxels along its longest side, in one run: the
// engine's own contouring and the OpenVDB bridge (conversion and uniform meshing) on the
// same density field, against OpenVDB's volume-to-mesh of its mesh-to-level-set of the
// bunny at the same voxel size. The field is made from that level set (density = half
// minus the signed distance over twice the voxel diagonal), as the engine's mesh
// voxelization is not there yet. Counters: triangles and triangles per second.

#include "Contouring/IsoContour.h"
#include "Contouring/VDBBridge.h"
#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "Mesh/MeshFileReaders.h"

#pragma push_macro("foreach")
#pragma push_macro("emit")
#undef foreach
#undef emit
#include <openvdb/tools/MeshToVolume.h>
#pragma pop_macro("emit")
#pragma pop_macro("foreach")

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <map>

namespace
{

constexpr int c_nVoxelsAlongLongestSide = 512;

struct SBunny
{
    openvdb::FloatGrid::Ptr poLevelSet;
    std::shared_ptr<Kv::CDensityField> poField;
};

// The bunny as a level set and as a density field; empty when the file cannot be read.
const SBunny& oBunny()
{
    static const SBunny s_o = []
    {
        SBunny o;
        QFile oFile(
            QDir::cleanPath(QStringLiteral(PLEXA_BENCH_DATA_DIR "/../../tests/data/mesh/bunny-closed.stl")));
        if (!oFile.open(QIODevice::ReadOnly))
            return o;
        const auto poMesh = Kv::poReadSTL(QStringLiteral("bunny-closed.stl"), oFile.readAll());
        if (!poMesh)
            return o;
        // Corners welded by exact position, in millimetres.
        std::vector<openvdb::Vec3s> aPoints;
        std::vector<openvdb::Vec3I> aTriangles;
        std::map<std::array<float, 3>, uint32_t> mapIndex;
        openvdb::BBoxd oBox;
        for (const auto& t : poMesh->aTriangles)
        {
            openvdb::Vec3I a;
            for (int i = 0; i < 3; ++i)
            {
                const TY3Vector<float>& p = poMesh->aVertices[t.anVertices[i]].vecPosition;
                const auto [it, bNew] = mapIndex.try_emplace({p.x, p.y, p.z}, uint32_t(aPoints.size()));
                if (bNew)
                {
                    aPoints.emplace_back(p.x, p.y, p.z);
                    oBox.expand(openvdb::Vec3d(p.x, p.y, p.z));
                }
                a[i] = it->second;
            }
            aTriangles.push_back(a);
        }
        const double dVoxel = oBox.extents()[oBox.maxExtent()] / c_nVoxelsAlongLongestSide;
        openvdb::initialize();
        const auto poTransform = openvdb::math::Transform::createLinearTransform(dVoxel);
        poTransform->postTranslate(openvdb::Vec3d(dVoxel / 2, dVoxel / 2, dVoxel / 2));
        o.poLevelSet =
            openvdb::tools::meshToLevelSet<openvdb::FloatGrid>(*poTransform, aPoints, aTriangles, 3.0f);

        const openvdb::CoordBBox oIndexBox = o.poLevelSet->evalActiveVoxelBoundingBox();
        const TYIntegerBox<int> oFieldBox(
            {oIndexBox.min().x(), oIndexBox.min().y(), oIndexBox.min().z()},
            {oIndexBox.max().x() + 1, oIndexBox.max().y() + 1, oIndexBox.max().z() + 1});
        o.poField = std::make_shared<Kv::CDensityField>(Kv::CVoxelSize::oExpandToBricks(oFieldBox),
                                                        Kv::CVoxelSize(float(1.0 / dVoxel)));
        o.poField->Clear(0);
        const double c = o.poField->oVoxelSize().m_fVoxelDiagonal;
        const auto oAccessor = o.poLevelSet->getConstAccessor();
        std::shared_ptr<Kv::CDensityField::CZSlice> poSlice;
        for (int z = oFieldBox.vecMin.z; z < oFieldBox.vecMax.z; ++z)
        {
            poSlice = o.poField->oGetSlice(z, poSlice, false);
            for (int y = oFieldBox.vecMin.y; y < oFieldBox.vecMax.y; ++y)
            {
                unsigned short* pRow = poSlice->ptRow(y) - poSlice->m_rc.vecMin.x;
                for (int x = oFieldBox.vecMin.x; x < oFieldBox.vecMax.x; ++x)
                {
                    const double d = 32767.5 * (1.0 - double(oAccessor.getValue({x, y, z})) / c);
                    pRow[x] = (unsigned short)std::lround(std::clamp(d, 0.0, 65535.0));
                }
            }
            o.poField->bSetSlice(z, *poSlice);
        }
        o.poField->Simplify(nullptr, false);
        return o;
    }();
    return s_o;
}

void Report(benchmark::State& oState, size_t nTriangles)
{
    oState.counters["triangles"] = double(nTriangles);
    oState.counters["triangles/s"] =
        benchmark::Counter(double(nTriangles) * double(oState.iterations()), benchmark::Counter::kIsRate);
}

void BM_EngineContouring(benchmark::State& oState)
{
    if (!oBunny().poField)
        return oState.SkipWithError("bunny-closed.stl not readable");
    size_t nTriangles = 0;
    for (auto _ : oState)
        nTriangles = std::get<1>(Kv::oExtractIsoContour(oBunny().poField, nullptr)).size();
    Report(oState, nTriangles);
}

void BM_BridgeUniformMesh(benchmark::State& oState)
{
    if (!oBunny().poField)
        return oState.SkipWithError("bunny-closed.stl not readable");
    size_t nTriangles = 0;
    for (auto _ : oState)
        nTriangles =
            std::get<1>(Kv::KvVDB::oVDBToUniformMesh(Kv::KvVDB::oDensityToVDB(oBunny().poField))).size();
    Report(oState, nTriangles);
}

void BM_OpenVDBVolumeToMeshOfLevelSet(benchmark::State& oState)
{
    if (!oBunny().poLevelSet)
        return oState.SkipWithError("bunny-closed.stl not readable");
    size_t nTriangles = 0;
    for (auto _ : oState)
    {
        std::vector<openvdb::Vec3s> aPoints;
        std::vector<openvdb::Vec3I> aTriangles;
        std::vector<openvdb::Vec4I> aQuads;
        openvdb::tools::volumeToMesh(*oBunny().poLevelSet, aPoints, aTriangles, aQuads, 0.0, 0.0, true);
        nTriangles = aTriangles.size() + 2 * aQuads.size();
    }
    Report(oState, nTriangles);
}

} // namespace

BENCHMARK(BM_EngineContouring)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BridgeUniformMesh)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OpenVDBVolumeToMeshOfLevelSet)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
