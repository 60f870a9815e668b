#pragma once

// The closed scanned bunny of the tests (about 70,000 triangles), read in millimetres (its
// file is in metres) and welded as the import welds it.

#include "Mesh/MeshFileReaders.h"
#include "SparseGrid/VoxelSize.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace BenchBunny
{

// Null when the file cannot be read.
inline std::shared_ptr<Kv::CMeshIOData> poWeldedBunny()
{
    // The tests' copy: the path is cleaned as text, so bench/data need not exist.
    QFile oFile(
        QDir::cleanPath(QStringLiteral(PLEXA_BENCH_DATA_DIR "/../../tests/data/mesh/bunny-closed.stl")));
    if (!oFile.open(QIODevice::ReadOnly))
        return nullptr;
    auto po = Kv::poReadSTL(QStringLiteral("bunny-closed.stl"), oFile.readAll());
    if (!po)
        return nullptr;
    for (Kv::CMeshIOData::CVertex& o : po->aVertices)
        o.vecPosition = o.vecPosition * 1000.0f;
    po->oWeldVerticesWithTheSamePosition(Kv::CVoxelSize(10.0f), nullptr);
    po->ReportReduction();
    return po;
}

} // namespace BenchBunny
