// A ball of radius 200 voxels in a 512³ field at 2.5 voxels per unit, saved by the engine's field
// storage; read by the simulation's KZD reader, and inflated once entry by entry with minizip.
#include "Archive/ProjectFileWriter.h"
#include "DensityField/DensityField.h"

#include "quenta/util/kzd.h"

#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <minizip/unzip.h>

#include <string>
#include <vector>

namespace
{

const std::string& archive_path()
{
    static QTemporaryDir folder;
    static const std::string path = [&]
    {
        Kv::CDensityField field(TYIntegerBox<int>({0, 0, 0}, {512, 512, 512}), Kv::CVoxelSize(2.5f));
        field.Clear(0);
        field.Sphere(TY3Vector<float>(102.4f, 102.4f, 102.4f), 80.0f, true, false);
        field.Simplify(nullptr, false);
        const QString file = folder.filePath(QStringLiteral("ball.kzd"));
        Kv::CProjectFileWriter writer;
        writer.bOpen(file);
        writer.oXml().writeStartElement(QStringLiteral("Project"));
        field.bSaveToProjectFile(writer, QUuid::createUuid());
        writer.oXml().writeEndElement();
        writer.bClose();
        return file.toStdString();
    }();
    return path;
}

void BM_ReadKzdDomain(benchmark::State& state)
{
    const std::string& path = archive_path();
    std::uint64_t voxels = 0;
    for (auto _ : state)
    {
        auto domain = quenta::util::read_kzd_domain(path);
        voxels = domain->grid().flat_num_cells();
        benchmark::DoNotOptimize(domain);
    }
    state.counters["window_voxels"] = double(voxels);
}
BENCHMARK(BM_ReadKzdDomain)->Unit(benchmark::kMillisecond)->Iterations(5);

// One inflate pass over every entry: the floor of any reader of the archive.
void BM_InflateEntriesOnce(benchmark::State& state)
{
    const std::string& path = archive_path();
    std::vector<char> buffer(1 << 16);
    std::uint64_t bytes = 0;
    for (auto _ : state)
    {
        bytes = 0;
        unzFile zip = unzOpen64(path.c_str());
        for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip))
        {
            unzOpenCurrentFile(zip);
            for (int n; (n = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()))) > 0;)
                bytes += std::uint64_t(n);
            unzCloseCurrentFile(zip);
        }
        unzClose(zip);
    }
    state.counters["inflated_bytes"] = double(bytes);
}
BENCHMARK(BM_InflateEntriesOnce)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
