// Slice exports of the bunny voxelized with its longest side at 512 voxels: the volumetric 3MF
// (one PNG sheet per voxel layer) and the zipped PNG stack of its layers, on the whole pool
// and on one worker, against the floor of PNG-encoding the same 8-bit sheets with Qt alone
// (rendered beforehand, encoded one task per sheet on the pool). And the colour slice stack
// of a 100 mm cube by ordered dithering (600 x 300 dpi, 20 layers of 5 mm), pool against one worker.
// Files go to a temporary folder.
//   arguments: single worker (1) or pool (0)

#include "BenchBunny.h"
#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "FileIO/StratasysStackExport.h"
#include "SparseField/SparseField.h"
#include "VolumeTexture/Volumetric3MF.h"
#include "VoxelDrawing/VoxelFactories.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

namespace
{

void BM_Volumetric3MFBunny(benchmark::State& oState)
{
    const auto poField = BenchBunny::poBunnyField(512);
    QTemporaryDir oDir;
    const std::string strPath = oDir.filePath(QStringLiteral("bunny.3mf")).toStdString();
    for (auto _ : oState)
        BenchBunny::RunOnPool(
            oState.range(0) == 1,
            [&]
            {
                if (!Kv::Kv3MF::WriteToVolumetric3MF(poField, strPath, *YThreadPool::poGlobal()))
                    oState.SkipWithError("volumetric 3MF not written");
            });
}
BENCHMARK(BM_Volumetric3MFBunny)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PNGStackBunny(benchmark::State& oState)
{
    const auto poField = BenchBunny::poBunnyField(512);
    const TY3Vector<float> vecVolume{200, 200, 200};
    const double dLayer = poField->oVoxelSize().m_fVoxelSize;
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath(QStringLiteral("bunny.zip"));
    for (auto _ : oState)
        BenchBunny::RunOnPool(
            oState.range(0) == 1,
            [&]
            {
                if (!poField->bSaveToImageStack(strPath, vecVolume, {0, 0}, dLayer, true, true, 0, nullptr))
                    oState.SkipWithError("PNG stack not written");
            });
}
BENCHMARK(BM_PNGStackBunny)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 8-bit sheets of every voxel layer of the bunny's box, rendered once.
const std::vector<QImage>& aBunnySheets()
{
    static const std::vector<QImage> s_a = []
    {
        const auto poField = BenchBunny::poBunnyField(512);
        const TYIntegerBox<int> oBox = poField->oBoundingBox();
        std::vector<QImage> a;
        std::shared_ptr<Kv::CDensityField::CZSlice> poSlice;
        for (int z = oBox.vecMin.z; z < oBox.vecMax.z; ++z)
        {
            poSlice = poField->oGetSlice(z, poSlice, false);
            QImage o;
            poSlice->oAsImage(o, nullptr, nullptr, nullptr, Kv::CDensityField::CZSlice::PF_8BIT_INV);
            a.push_back(o);
        }
        return a;
    }();
    return s_a;
}

void BM_PNGEncodeFloor(benchmark::State& oState)
{
    const std::vector<QImage>& a = aBunnySheets();
    std::atomic<long long> nBytes{0};
    auto fnEncode = [&](int iStart, int n, int)
    {
        for (int i = iStart; i < iStart + n; ++i)
        {
            QByteArray ab;
            QBuffer oBuffer(&ab);
            oBuffer.open(QIODevice::WriteOnly);
            a[size_t(i)].save(&oBuffer, "PNG");
            nBytes += ab.size();
        }
    };
    for (auto _ : oState)
        BenchBunny::RunOnPool(oState.range(0) == 1,
                              [&]
                              {
                                  YThreadPool* poPool = YThreadPool::poGlobal();
                                  poPool->AddWorkBatch(0, int(a.size()), fnEncode);
                                  if (!YThreadPool::bOnWorker())
                                      poPool->WaitForWork(false);
                              });
    oState.counters["sheets"] = double(a.size());
    benchmark::DoNotOptimize(nBytes.load());
}
BENCHMARK(BM_PNGEncodeFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColourStackCube(benchmark::State& oState)
{
    using TColor = Kv::TSparseField<Kv::S32BitColor, Kv::TColorSum>;
    const auto poField = Kv::oCreateCube(100, 100, 100, Kv::CVoxelSize(2.0f));
    const TYIntegerBox<int> oBox = poField->oBoundingBox();
    // A mid grey at one voxel per millimetre over the cube's box.
    const TYIntegerBox<int> oColorBox({oBox.vecMin.x / 2 - 1, oBox.vecMin.y / 2 - 1, oBox.vecMin.z / 2 - 1},
                                      {oBox.vecMax.x / 2 + 1, oBox.vecMax.y / 2 + 1, oBox.vecMax.z / 2 + 1});
    auto poColor = std::make_shared<TColor>(oColorBox, Kv::CVoxelSize(1.0f));
    poColor->Clear(Kv::S32BitColor{128, 128, 128, 255});
    QTemporaryDir oDir;
    const QString strPrefix = oDir.filePath(QStringLiteral("cube.png"));
    for (auto _ : oState)
        BenchBunny::RunOnPool(oState.range(0) == 1,
                              [&]
                              {
                                  Kv::CExportVoxelsToStratasysStack oShaper;
                                  if (!oShaper.bWriteStack(poField, poColor, strPrefix, 5.0f, false,
                                                           QStringLiteral("VeroCyan,VeroMgnt,VeroYellow")))
                                      oState.SkipWithError("colour stack not written");
                              });
}
BENCHMARK(BM_ColourStackCube)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
