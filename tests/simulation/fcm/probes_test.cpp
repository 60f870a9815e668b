/*
 * Writes point values to a text file and compares the bytes with expected text. The fixture
 * supplies a small mesh, a basis and two processors, one of which leaves its target alone. Points
 * travel through write_probes, which locates and evaluates them and then writes one row each.
 * Failing calls must leave an existing file as it was.
 */
#include "quenta/fcm/probes.h"

#include "../util/scratch_folder.h"

#include <gtest/gtest.h>

namespace
{

using namespace quenta::fcm;
namespace util = quenta::util;

struct ProbeFixture
{
    // 2 x 2 x 1 active cells over [0, 2] x [0, 2] x [0, 1].
    SparseGridMesh<3> mesh{GridGeometry<3>({0, 0, 0}, {2, 2, 1}, {2, 2, 1}), {0, 1, 2, 3}};
    BasisEvaluator evaluator = point_basis_evaluator(1, 3, integrated_legendre<1>);
    std::vector<Postprocessor<3>> processors{
        Postprocessor<3>("u", 3,
                         Postprocessor<3>::Callback<float>(
                             [](const TensorBasisEval&, const ElementCoords<3>& coords, util::Span<float> target)
                             {
                                 // Position, element index and local coordinate in one vector, so
                                 // a row shows whether the point was located correctly. Height
                                 // 0.25 in a cell of height 1 gives the local value 2 * 0.25 - 1 =
                                 // -0.5.
                                 target[0] = static_cast<float>(coords.xyz[0] * 2);
                                 target[1] = static_cast<float>(coords.element.active_index);
                                 target[2] = static_cast<float>(coords.rst[2]);
                             })),
        // Writes nothing: its component shows NaN, not what the processor before left there.
        Postprocessor<3>("p", 1,
                         Postprocessor<3>::Callback<float>([](const TensorBasisEval&, const ElementCoords<3>&,
                                                              util::Span<float>) {})),
    };
};

// A processor with several fields gets numbered column names, one with a single field keeps its
// plain name. Each line ends with a comma and a space.
const std::string header = "\"x\", \"y\", \"z\", \"u_0\", \"u_1\", \"u_2\", \"p\", \n";

TEST(Probes, GoldenText)
{
    ScratchFolder scratch;
    ProbeFixture f;
    const std::string path = (scratch / "probes.csv").string();
    write_probes<3>(path, {{0.5, 0.5, 0.25}, {1.5, 1.25, 1.0}}, f.mesh, f.evaluator, f.processors);
    EXPECT_EQ(read_bytes(path),
              header + "5.00000e-01, 5.00000e-01, 2.50000e-01, 1.00000e+00, 0.00000e+00, -5.00000e-01, nan, \n"
                       "1.50000e+00, 1.25000e+00, 1.00000e+00, 3.00000e+00, 3.00000e+00, 1.00000e+00, nan, \n");

    // No points still writes the header and replaces the rows of the earlier call.
    write_probes<3>(path, {}, f.mesh, f.evaluator, f.processors);
    EXPECT_EQ(read_bytes(path), header);

    // The point lies on an edge shared by four cells and is accepted.
    write_probes<3>(path, {{1, 1, 0}}, f.mesh, f.evaluator, {});
    EXPECT_EQ(read_bytes(path), "\"x\", \"y\", \"z\", \n1.00000e+00, 1.00000e+00, 0.00000e+00, \n");
}

TEST(Probes, PointOutsideLeavesEarlierFile)
{
    ScratchFolder scratch;
    ProbeFixture f;
    const std::string path = (scratch / "probes.csv").string();
    write_bytes(path, "earlier");
    // The first point is valid and the second has x = 3 beyond the mesh, so the file may not be
    // opened before every point has been evaluated.
    EXPECT_THROW(write_probes<3>(path, {{0.5, 0.5, 0.5}, {3, 0, 0}}, f.mesh, f.evaluator, f.processors),
                 std::runtime_error);
    EXPECT_EQ(read_bytes(path), "earlier");
    EXPECT_THROW(write_probes<3>((scratch / "missing" / "p.csv").string(), {}, f.mesh, f.evaluator, f.processors),
                 std::runtime_error);
}

} // namespace
