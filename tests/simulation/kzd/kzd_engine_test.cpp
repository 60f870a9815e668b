// A KZD archive written by the engine's own field storage reads back with the same inside voxels.

#include "quenta/util/kzd.h"

#include "../util/scratch_folder.h"

#include "Archive/ProjectFileWriter.h"
#include "DensityField/DensityField.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <cmath>

namespace
{

using Ijk = std::array<std::uint64_t, 3>;

TEST(KzdFromTheEngine, SameInsideVoxelsOriginAndVoxelSize)
{
    ScratchFolder folder;
    const std::filesystem::path path = folder / "field.kzd";
    // The x range is negative, which covers voxel indices below zero. The 2.5 counts voxels per
    // unit of length, so a voxel is 1 / 2.5 = 0.4 wide.
    Kv::CDensityField field(TYIntegerBox<int>({-256, 0, 0}, {0, 256, 256}), Kv::CVoxelSize(2.5f));
    field.Clear(0);
    // In voxels the centre is near (-126, 125, 132) and the radius is 75, so the sphere fits the
    // box on each axis.
    ASSERT_TRUE(field.Sphere(TY3Vector<float>(-50.3f, 50.1f, 52.7f), 30.0f, true, false));
    {
        // The writer has its own scope and is closed in it, so the archive is complete before it
        // is read.
        Kv::CProjectFileWriter writer;
        ASSERT_TRUE(writer.bOpen(QString::fromStdString(path.string())));
        writer.oXml().writeStartElement(QStringLiteral("Project"));
        ASSERT_TRUE(field.bSaveToProjectFile(writer, QUuid::createUuid()));
        writer.oXml().writeEndElement();
        ASSERT_TRUE(writer.bClose());
    }
    auto domain = quenta::util::read_kzd_domain(path);
    const double h = 1 / 2.5;
    EXPECT_EQ((std::array<double, 3>{h, h, h}), domain->voxel_size());

    // Every voxel of the engine's window: inside exactly where the domain says so.
    const auto lower = domain->origin();
    const auto& n = domain->num_voxels();
    const TYIntegerBox<int> window = field.oDataWindow();
    std::uint64_t mismatches = 0, inside = 0;
    for (int z = window.vecMin.z; z < window.vecMax.z; ++z)
        for (int y = window.vecMin.y; y < window.vecMax.y; ++y)
            for (int x = window.vecMin.x; x < window.vecMax.x; ++x)
            {
                // The engine's values count as inside from 0x8000 up; the same 16 bits read as a
                // signed number are negative.
                const bool engine = field.tGetValueUnsafe(TY3IntVector<int>(x, y, z)) >= 0x8000;
                // lower / h is the origin as a voxel index, and rounding removes the
                // floating-point error. An origin of -84 gives -210, so x = -200 becomes local
                // index 10.
                const std::array<double, 3> local{std::round(x - lower[0] / h), std::round(y - lower[1] / h),
                                                  std::round(z - lower[2] / h)};
                const bool within = local[0] >= 0 && local[1] >= 0 && local[2] >= 0 && local[0] < n[0] &&
                                    local[1] < n[1] && local[2] < n[2];
                // The range test must come first: converting a negative double to an unsigned
                // integer is undefined.
                const bool ours =
                    within && domain->inside(Ijk{std::uint64_t(local[0]), std::uint64_t(local[1]),
                                                 std::uint64_t(local[2])});
                mismatches += engine != ours;
                inside += engine;
            }
    EXPECT_EQ(0u, mismatches);
    // Without this, two empty fields would agree as well. The bound is 1687500, below the roughly
    // 1767000 voxels of the ideal sphere.
    EXPECT_GT(inside, 4 * 75 * 75 * 75) << "about 4/3 pi r^3 voxels of radius 75";

    // The origin sits on the engine's voxel lattice: the lowest inside voxel's corner, 10 voxels out.
    for (int d = 0; d < 3; ++d)
    {
        const double index = lower[d] / h;
        EXPECT_NEAR(std::round(index), index, 1e-9);
    }
}

} // namespace
