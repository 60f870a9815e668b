/*
 * Builds small voxel assemblies from files and in-memory geometries and checks the grid, the
 * contents, the failures and the file cache that result. The helpers write a NIfTI image or wrap a
 * geometry into a one-material domain and a model. That model goes through create_assembly, which
 * fixes the common grid, and where a formula or segmentation is set the same model is then passed
 * to transform_segment_assembly, which changes the assembly in place. The file cache is shared
 * process state, so guards confine what a block loads to that block. The last test calls the
 * conversion and size helpers directly.
 */
#include "../../util/log_capture.h"
#include "../../util/scratch_folder.h"
#include "../../util/stl_fixture.h"
#include "quenta/io/domain_voxelization.h"
#include "quenta/io/geometry_reference.h"
#include "quenta/util/logging.h"
#include "quenta/util/nifti.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{

using namespace quenta;

// A double-valued NIfTI image of value 0.5 + x index, voxels of 0.5 from the origin.
void write_nifti(const std::string& path, const std::array<std::uint64_t, 3>& n,
                 const std::array<double, 3>& origin, double voxel = 0.5, bool as_bytes = false)
{
    // The lengths follow from voxel size times count, so 50 voxels of 0.1 span 5.0.
    const fcm::GridGeometry<3> grid(origin,
                                    {voxel * double(n[0]), voxel * double(n[1]), voxel * double(n[2])}, n);
    // The byte variant stores just an inside flag per voxel, here true everywhere, and so carries
    // no values a material formula could work on.
    if (as_bytes)
    {
        util::dump_to_nifti(
            *util::make_voxel_domain(grid.origin(), grid.lengths(), n, [](int, int, int) { return true; }),
            path);
        return;
    }
    std::vector<double> values;
    // The x index runs innermost, so values are laid out with x fastest; swapping the loops would
    // break the promise that a value depends on its x index.
    for (std::uint64_t k = 0; k < n[2]; ++k)
        for (std::uint64_t j = 0; j < n[1]; ++j)
            for (std::uint64_t i = 0; i < n[0]; ++i)
                values.push_back(0.5 + double(i));
    util::dump_to_nifti(util::VoxelDomainData<3, double>(grid, values), path);
}

// Without a formula the material keeps an empty optional, which means no transformation is
// requested for the domain.
io::Domain domain_of(io::GeometryReference geometry, std::optional<std::string> formula = std::nullopt)
{
    io::Domain domain;
    domain.geometry = std::move(geometry);
    io::LinearElasticDefinition material;
    material.formula = std::move(formula);
    domain.material = material;
    return domain;
}

// The voxel count of the assembly along an axis is elements times voxels per element, so {2, 3, 1}
// with {2, 2, 3} gives {4, 6, 3}.
io::Model model_of(std::vector<io::Domain> domains, std::array<std::uint64_t, 3> n_elements,
                   std::array<std::uint64_t, 3> n_voxels)
{
    io::Model model;
    model.type = io::AnalysisType::LINEAR_ELASTIC;
    model.domains = std::move(domains);
    model.discretization.n_elements = n_elements;
    model.discretization.n_voxels = n_voxels;
    return model;
}

TEST(DomainVoxelization, StlOnlyAndNiftiPadding)
{
    // Locals are destroyed in reverse order, so the guard declared after the folder goes first,
    // while the folder object still exists.
    ScratchFolder scratch;
    const io::FileCacheGuard guard;
    const std::string stl = (scratch / "box.stl").string();
    stl_fixture::write_box(stl, {0.5, 0, -1}, {1.5, 2, 0});
    // With a mesh alone there is no image spacing to follow, so the grid spans exactly the
    // bounding box: 1 x 2 x 1 cut into 4 x 6 x 3 cells.
    auto voxels = io::create_assembly<3>(model_of({domain_of(stl)}, {2, 3, 1}, {2, 2, 3}));
    EXPECT_EQ(voxels.grid().num_cells(), (std::array<std::uint64_t, 3>{4, 6, 3}));
    EXPECT_EQ(voxels.grid().origin(), (std::array<double, 3>{0.5, 0, -1}));
    EXPECT_EQ(voxels.grid().lengths(), (std::array<double, 3>{1, 2, 1}));
    ASSERT_EQ(voxels.num_subdomains(), 1u);
    EXPECT_NEAR(util::volume(voxels.domain(0)), 2.0, 1e-12);

    // A NIfTI image 50 voxels long: 10 x 4 voxels do not cover it, 10 x 6 pad it by 10.
    const std::string nifti = (scratch / "long.nii").string();
    // The spacing is 0.1, so the image covers x from 1.0 to 6.0.
    write_nifti(nifti, {50, 2, 2}, {1, 2, 3}, 0.1);
    expect_failure(
        [&] {
            io::create_assembly<3>(model_of({domain_of(nifti)}, {10, 1, 1}, {4, 2, 2}));
        },
        "discretization.n_elements.value()[d] * discretization.n_voxels[d] >= domain_num_voxels[d]",
        "The element mesh does not cover the whole domain, as 10x4=40 voxels were specified along axis (0), "
        "but the domain is of size 50. Increase the number of elements or the number of voxels per element.");
    // The failed call above ran under the same guard; clearing here gives the second attempt an
    // empty cache, which the last check of this test relies on.
    io::file_cache().clear();
    voxels = io::create_assembly<3>(model_of({domain_of(nifti)}, {10, 1, 1}, {6, 2, 2}));
    EXPECT_EQ(voxels.grid().num_cells(), (std::array<std::uint64_t, 3>{60, 2, 2}));
    // NIfTI keeps origin and spacing in single precision.
    EXPECT_NEAR(voxels.grid().origin()[0], 1.0, 1e-6);
    // Padding extends the grid at its far end: 60 cells of 0.1 from 1.0 reach 7.0, although the
    // image stops at 6.0.
    EXPECT_NEAR(voxels.grid().end()[0], 7.0, 1e-6);
    // The padding belongs to the common grid; the domain itself keeps its 50 voxels.
    EXPECT_EQ(voxels.domain(0).num_voxels(), (std::array<std::uint64_t, 3>{50, 2, 2}));
    // The voxel entry went to the result; nothing of it stays cached.
    EXPECT_TRUE(io::file_cache().empty());
}

TEST(DomainVoxelization, MixedAlignedAndMisaligned)
{
    ScratchFolder scratch;
    const io::FileCacheGuard guard;
    const std::string nifti = (scratch / "image.nii.gz").string();
    // 8 x 4 x 4 voxels match 4 x 2 x 2 elements of 2 voxels exactly, so no padding enters this
    // test.
    write_nifti(nifti, {8, 4, 4}, {0, 0, 0});
    const std::string stl = (scratch / "box.stl").string();
    stl_fixture::write_box(stl, {1.2, 0.3, 0.3}, {2.6, 1.6, 1.1});
    const auto voxels =
        io::create_assembly<3>(model_of({domain_of(nifti), domain_of(stl)}, {4, 2, 2}, {2, 2, 2}));
    EXPECT_EQ(voxels.grid().num_cells(), (std::array<std::uint64_t, 3>{8, 4, 4}));
    const auto& mesh_domain = voxels.domain(1);
    // The cells of the common grid that cover the box: x 1.0 .. 3.0, y 0 .. 2, z 0 .. 1.5.
    EXPECT_EQ(mesh_domain.origin(), (std::array<double, 3>{1.0, 0.0, 0.0}));
    // In steps of 0.5 the box's x range 1.2 to 2.6 widens to 1.0 to 3.0, which is 4 cells; z 0.3
    // to 1.1 widens to 0 to 1.5, which is 3.
    EXPECT_EQ(mesh_domain.num_voxels(), (std::array<std::uint64_t, 3>{4, 4, 3}));
    for (std::uint64_t k = 0; k < 3; ++k)
        for (std::uint64_t j = 0; j < 4; ++j)
            for (std::uint64_t i = 0; i < 4; ++i)
            {
                // A cell counts as inside by its midpoint. In x the midpoints are 1.25, 1.75, 2.25
                // and 2.75, so the last is outside; y keeps 0.75 and 1.25 and z keeps 0.75,
                // leaving 6 of the 48 cells.
                const auto m = mesh_domain.grid().midpoint({i, j, k});
                const bool inside =
                    m[0] > 1.2 && m[0] < 2.6 && m[1] > 0.3 && m[1] < 1.6 && m[2] > 0.3 && m[2] < 1.1;
                EXPECT_EQ(mesh_domain.inside(std::array<std::uint64_t, 3>{i, j, k}), inside);
            }
    // The mesh stays cached until the cache is cleared.
    EXPECT_EQ(io::file_cache().size(), 1u);

    const std::string coarse = (scratch / "coarse.nii").string();
    // A spacing of 0.7 cannot share a grid with the 0.5 voxels of the first image, and two images
    // are not resampled onto each other: the assembly is refused.
    write_nifti(coarse, {4, 2, 2}, {0, 0, 0}, 0.7);
    EXPECT_THROW(
        io::create_assembly<3>(model_of({domain_of(nifti), domain_of(coarse)}, {4, 2, 2}, {2, 2, 2})),
        std::runtime_error);
}

TEST(DomainVoxelization, MaterialFormulasAndSegmentation)
{
    ScratchFolder scratch;
    const std::string nifti = (scratch / "hu.nii").string();
    write_nifti(nifti, {4, 2, 2}, {0, 0, 0});
    const std::string bytes = (scratch / "flags.nii").string();
    write_nifti(bytes, {4, 2, 2}, {0, 0, 0}, 0.5, true);
    {
        const io::FileCacheGuard guard;
        // The stored value at x index 2 is 2.5, so the formula must yield 2500.
        auto model = model_of({domain_of(nifti, "HU*1000")}, {2, 1, 1}, {2, 2, 2});
        auto voxels = io::create_assembly<3>(model);
        io::transform_segment_assembly<3>(voxels, model);
        EXPECT_DOUBLE_EQ(voxels.domain(0).value(std::array<std::uint64_t, 3>{2, 1, 1}), 2500.0);
    }
    {
        const io::FileCacheGuard guard;
        auto model = model_of({domain_of(bytes, "HU*1000")}, {2, 1, 1}, {2, 2, 2});
        auto voxels = io::create_assembly<3>(model);
        // A try block is used instead of EXPECT_THROW because the message text is checked too;
        // ADD_FAILURE reports the case where nothing is thrown.
        try
        {
            io::transform_segment_assembly<3>(voxels, model);
            ADD_FAILURE() << "no failure";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "No transformation allowed with VoxelDomain state vector datatype");
        }
    }
    {
        // A segmentation cuts the domain after the formula.
        const io::FileCacheGuard guard;
        const std::string half = (scratch / "half.qzd").string();
        auto model = model_of({domain_of(nifti, "HU+1")}, {2, 1, 1}, {2, 2, 2});
        io::Denfield segmentation;
        segmentation.origin = {0, 0, 0};
        segmentation.lengths = {2, 1, 1};
        // 4 x 2 x 2 voxels over 2 x 1 x 1 give the image's own spacing of 0.5, so segmentation and
        // image line up cell by cell.
        segmentation.num_voxels = {4, 2, 2};
        // Keeps x indices 0 and 1, which is why the checks below probe index 1 as inside and index
        // 2 as outside.
        segmentation.is_inside = [](std::array<int, 3> v) { return v[0] < 2; };
        segmentation.id = "left half";
        model.domains[0].segmentation = segmentation;
        auto voxels = io::create_assembly<3>(model);
        io::transform_segment_assembly<3>(voxels, model);
        EXPECT_TRUE(voxels.domain(0).inside(std::array<std::uint64_t, 3>{1, 0, 0}));
        EXPECT_FALSE(voxels.domain(0).inside(std::array<std::uint64_t, 3>{2, 0, 0}));
        // The kept cell held 1.5 and reads 2.5 after HU+1, so the cut leaves the transformed value
        // in place.
        EXPECT_DOUBLE_EQ(voxels.domain(0).value(std::array<std::uint64_t, 3>{1, 0, 0}), 2.5);
    }
    io::Denfield field;
    field.origin = {0, 0, 0};
    field.lengths = {1, 1, 1};
    field.num_voxels = {2, 2, 2};
    field.is_inside = [](std::array<int, 3>) { return true; };
    field.id = "field";
    {
        const io::FileCacheGuard guard;
        // The same kind of field that served as a segmentation above is now the geometry itself,
        // and there a formula is refused.
        auto model = model_of({domain_of(field, "HU*2")}, {1, 1, 1}, {2, 2, 2});
        auto voxels = io::create_assembly<3>(model);
        // The two info lines are expected along with the failure: the formula is announced and
        // tried with the value 1, where HU*2 gives 2.
        expect_failure(
            [&] { io::transform_segment_assembly<3>(voxels, model); },
            "not transformation.has_value() or not is_density_field( model_domain )",
            "Density fields cannot be transformed through a function",
            {std::string(util::dev_log().name()) +
                 "|info|Transforming the voxel domain through the formula HU*2",
             std::string(util::dev_log().name()) + "|info|Material formula test-result with x = 1 is 2"});
    }
    expect_failure([] { io::compile_material_formula("2*x"); }, "formula.find( Var ) != std::string::npos",
                   "The formula has to be a function of the HU variable");
}

TEST(DomainVoxelization, CacheAndConversions)
{
    ScratchFolder scratch;
    const std::string stl = (scratch / "box.stl").string();
    stl_fixture::write_box(stl, {0, 0, 0}, {1, 1, 1});
    // A solve that fails after loading leaves nothing cached behind its guard.
    try
    {
        // The guard lives inside the try block, so stack unwinding destroys it before the handler
        // runs, and the cache is already empty at the check after it.
        const io::FileCacheGuard guard;
        // Asking for the bounding box alone loads the mesh and leaves one cache entry.
        io::bounding_box<3>(domain_of(stl));
        EXPECT_EQ(io::file_cache().size(), 1u);
        throw std::runtime_error("solve failed");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_TRUE(io::file_cache().empty());

    try
    {
        const io::FileCacheGuard guard;
        // No such file was written; the expected message is about the extension.
        io::create_assembly<3>(model_of({domain_of(std::string("part.step"))}, {1, 1, 1}, {1, 1, 1}));
        ADD_FAILURE() << "no failure";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(
            error.what(),
            "This part of the code should have never been reached! You most probably mistyped the file name. "
            "Please, note that only STL, Nifti, QZD, and KZD extensions are supported! ");
    }
    // A model without domains has nothing to take a grid from and ends in std::out_of_range.
    EXPECT_THROW(io::create_assembly<3>(model_of({}, {1, 1, 1}, {1, 1, 1})), std::out_of_range);

    // The extension is matched regardless of case, and the double ending .NII.GZ counts as an
    // image.
    EXPECT_TRUE(io::holds_voxelization(io::GeometryReference(std::string("A.NII.GZ"))));
    EXPECT_TRUE(io::holds_voxelization(io::GeometryReference(std::string("a.qzd"))));
    EXPECT_FALSE(io::holds_voxelization(io::GeometryReference(std::string("a.stl"))));
    // KZD is among the supported extensions in the message above, yet it does not count as a
    // voxelization.
    EXPECT_FALSE(io::holds_voxelization(io::GeometryReference(std::string("a.kzd"))));
    EXPECT_TRUE(io::holds_voxelization(io::GeometryReference(io::Denfield{})));
    EXPECT_FALSE(io::holds_voxelization(io::BoundaryConditionGeometry(io::BoundaryConditionFace::LEFT)));
    try
    {
        io::to_voxel_domain(std::string("a.stl"));
        ADD_FAILURE() << "no failure";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "unhandled geometry type encountered [a.stl]");
    }
    try
    {
        io::to_voxel_domain(io::BoundaryConditionGeometry(io::BoundaryConditionFace::TOP));
        ADD_FAILURE() << "no failure";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "cannot create voxel domain from face type boundary condition");
    }
    const auto model =
        model_of({domain_of(std::string("a.nii")), domain_of(std::string("b.nii"))}, {1, 1, 1}, {1, 1, 1});
    expect_failure(
        [&] {
            // 2^40 times 2^30 is 2^70, which would wrap to 0 in 64 bits, so the product has to be
            // checked before it is used. The discretization suffices here, hence the empty domain
            // list.
            io::get_num_voxels<3>(model_of({}, {1ull << 40, 1, 1}, {1ull << 30, 1, 1}).discretization);
        },
        "no overflow of n_elements * n_voxels", "n_elements times n_voxels along axis (0) is too large");
}

} // namespace
