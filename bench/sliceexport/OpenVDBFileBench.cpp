// The OpenVDB file of a 512^3 field (a ball with a density ramp) by our writer, against
// OpenVDB's own file writer for a float grid with the same values and active voxels
// (uncompressed, as ours). Rates are file bytes per second.

#ifdef PLEXA_HAVE_OPENVDB
// OpenVDB before Qt: Qt's foreach macro breaks OpenVDB's headers.
#include <openvdb/io/File.h>
#include <openvdb/openvdb.h>
#include <openvdb/tools/Prune.h>
#endif

#include "DensityField/DensityField.h"
#include "GeometryInstance/DensityInstance.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <memory>

namespace
{

// The field is built at the first call and kept in a function static, so both benchmarks write the
// same data and neither pays for building it inside its timed loop.
std::shared_ptr<Kv::CDensityField> poBallField()
{
    static std::shared_ptr<Kv::CDensityField> s_po = []
    {
        auto po = std::make_shared<Kv::CDensityField>(TYIntegerBox<int>{{0, 0, 0}, {512, 512, 512}},
                                                      Kv::CVoxelSize(10.0f));
        po->Clear(0);
        // At 10 voxels per millimetre the centre lies at voxel 256 and the radius spans 200
        // voxels, which leaves 56 empty voxels between the ball and each face of the box.
        po->Sphere({25.6f, 25.6f, 25.6f}, 20.0f, true, false);
        po->Simplify(nullptr, true);
        return po;
    }();
    return s_po;
}

// The process id keeps two runs at the same time from writing to one file, and psz keeps the two
// benchmarks apart.
QString strFile(const char* psz)
{
    return QDir::temp().filePath(QString("plexa_bench_%1_%2.vdb").arg(psz).arg(qint64(::getpid())));
}

void BM_OurOpenVDBFile(benchmark::State& oState)
{
    Kv::CDensityInstance oInstance(poBallField(), nullptr);
    const QString strPath = strFile("ours");
    for (auto _ : oState)
        if (!oInstance.bWriteOpenVDBFile(strPath))
            oState.SkipWithError("write failed");
    // One size stands for all passes because each pass writes the same field to the same path. The
    // file must still exist here, so it is removed afterwards.
    oState.SetBytesProcessed(int64_t(oState.iterations()) * QFileInfo(strPath).size());
    QFile::remove(strPath);
}
BENCHMARK(BM_OurOpenVDBFile)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef PLEXA_HAVE_OPENVDB
void BM_OpenVDBLibraryFile(benchmark::State& oState)
{
    openvdb::initialize();
    const Kv::CDensityField& oField = *poBallField();
    const float fRoot3 = float(std::sqrt(3.0));
    openvdb::FloatGrid::Ptr poGrid = openvdb::FloatGrid::create(0.0f);
    poGrid->setName("density");
    poGrid->setGridClass(openvdb::GRID_LEVEL_SET);
    {
        auto oAccess = poGrid->getAccessor();
        // Fills the box with the value of an empty voxel, inactive, so the loop below can skip
        // density 0. Outside the box the background stays 0.
        poGrid->tree().fill(openvdb::CoordBBox({0, 0, 0}, {511, 511, 511}), fRoot3, false);
        for (int z = 0; z < 512; ++z)
            for (int y = 0; y < 512; ++y)
                for (int x = 0; x < 512; ++x)
                {
                    const unsigned short d = oField.tGetValue({x, y, z});
                    if (d == 0)
                        continue;
                    // Maps density linearly to a signed value, positive outside the material: 0
                    // would give +1.732, the middle 32767.5 gives 0 and 65535 gives -1.732.
                    const float f = float(double(1.0f - float(d / 32767.5)) * std::sqrt(3.0));
                    // setValue also makes the voxel active. Full voxels are switched off again
                    // afterwards and keep their value, which leaves the density ramp, 1 to 65534,
                    // as the active part.
                    oAccess.setValue(openvdb::Coord(x, y, z), f);
                    if (d == 65535)
                        oAccess.setValueOff(openvdb::Coord(x, y, z));
                }
    }
    // Voxel-by-voxel writing fills the ball's inside with full leaf nodes. Pruning turns nodes of
    // one value and one state into tiles before anything is timed or written.
    openvdb::tools::prune(poGrid->tree());
    const QString strPath = strFile("library");
    for (auto _ : oState)
    {
        openvdb::io::File oFile(strPath.toStdString());
        oFile.setCompression(openvdb::io::COMPRESS_NONE);
        oFile.write({poGrid});
        oFile.close();
    }
    oState.SetBytesProcessed(int64_t(oState.iterations()) * QFileInfo(strPath).size());
    oState.counters["active_voxels"] = double(poGrid->activeVoxelCount());
    QFile::remove(strPath);
}
BENCHMARK(BM_OpenVDBLibraryFile)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

BENCHMARK_MAIN();
