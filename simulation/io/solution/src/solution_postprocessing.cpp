/*
 * Carries out one postprocessing request on a solved model and writes the result to disk.
 * visit_postprocessing_entity picks a postprocess overload by the kind the request holds. Surface,
 * voxel, probe and range output first build a basis evaluator and a list of postprocessors. Voxel
 * output then turns these into grid processors and ends in postprocess_grid, which writes an
 * image, while STL output evaluates on the triangle surface and writes a .vtu file. Domain
 * integrals become a text file, and a solution file is written from the solution as it is.
 */
#include "quenta/io/solution_postprocessing.h"

#include "quenta/fcm/grid_postprocessors.h"
#include "quenta/fcm/postprocess.h"
#include "quenta/fcm/probes.h"
#include "quenta/fcm/ranges.h"
#include "quenta/fcm/vtk_data_array.h"
#include "quenta/fcm/vtk_files.h"
#include "quenta/io/domain_integral.h"
#include "quenta/io/domain_voxelization.h"
#include "quenta/io/result_postprocessors.h"
#include "quenta/io/solution_file.h"
#include "quenta/util/kzd.h"
#include "quenta/util/logging.h"
#include "quenta/util/nifti.h"
#include "quenta/util/qzd.h"
#include "quenta/util/replace_file.h"
#include "quenta/util/stl.h"
#include "quenta/zlib/zlib_compressor.h"

#include <fstream>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <variant>

namespace quenta::io
{
namespace
{

// Surface and image output each take a new writer from here for every file, so both store their
// arrays as zlib-compressed appended binary data.
std::unique_ptr<fcm::VtuArrayWriter> make_writer()
{
    return fcm::make_zlib_binary_appended_writer(fcm::Compressor(zlib::Zlib()));
}

// Decides which geometry files postprocess_on_native_geometry treats as voxel data. A format
// missing here, and not an STL file either, ends there in the "unknown file type" error.
bool is_voxel_file(const std::string& path)
{
    return util::is_nifti(path) || util::is_qzd_file(path) || util::is_kzd(path);
}

// What every kind that evaluates fields needs: one basis evaluator and the postprocessors.
struct Preparation
{
    // The output functions take the evaluator by non-const reference, so each overload keeps its
    // Preparation as a non-const local that lives until the output is written.
    fcm::BasisEvaluator evaluator;
    std::vector<fcm::Postprocessor<3>> processors;
};

Preparation prepare(const PostprocessingEntity& entity, const Solution<3>& solution)
{
    fcm::BasisEvaluator evaluator =
        fcm::point_basis_evaluator(solution.model.discretization.p, 3, solution.data.basis);
    return {std::move(evaluator), make_postprocessors<3>(entity.fields, solution.model, solution.data)};
}

void postprocess(const PostprocessingEntity& entity, const DomainPostprocessing&, const Solution<3>& solution)
{
    Preparation prepared = prepare(entity, solution);
    // The name may be empty here; each domain's file is then named after its own geometry.
    postprocess_on_native_geometry<3>(entity.name, solution.model, prepared.processors,
                                      solution.data.mesh_assembly, solution.data.voxelizations,
                                      prepared.evaluator);
}

void postprocess(const PostprocessingEntity& entity, const GeometryPathPostprocessing& kind,
                 const Solution<3>& solution)
{
    // The surface is evaluated on domain(0) alone, so an assembly with several grids has no
    // defined mesh for it.
    if (solution.data.mesh_assembly.num_grids() != 1)
    {
        util::assertion_failed("solution.data.mesh_assembly.num_grids() == 1",
                               "STL postprocessing not implemented for assemblies");
    }
    Preparation prepared = prepare(entity, solution);
    // With an empty entity name the STL path itself comes back: "part.stl" stays "part.stl" until
    // postprocess_stl changes the extension to give "part.vtu" in the same folder.
    const std::string out = make_output_name(entity.name, GeometryReference(kind.path));
    postprocess_stl<3>(kind.path, solution.data.mesh_assembly.domain(0), prepared.evaluator, prepared.processors,
                       out);
}

void postprocess(const PostprocessingEntity& entity, const VoxelPostprocessing& kind, const Solution<3>& solution)
{
    Preparation prepared = prepare(entity, solution);
    if (kind.stride != 1)
    {
        util::assertion_failed("voxel_postprocessing.stride == 1",
                               "stride !=1 not implemented. The 'voxel_postprocessing' should be set as such "
                               "'voxel_postprocessing.definition.stride = 1'");
    }
    // Named after the first domain's geometry even when there are several grids; make_vti_path
    // tells their files apart by index. The suffix applies only when the entity has no name, so
    // "scan.nii" leads to "scan_vox.vti".
    const std::string base =
        make_output_name(entity.name, solution.model.domains.at(0).geometry, std::string("_vox"));
    postprocess_voxels<3>(base, prepared.processors, solution.data.mesh_assembly, solution.data.voxelizations,
                          prepared.evaluator);
}

void postprocess(const PostprocessingEntity& entity, const ProbePostprocessing& kind, const Solution<3>& solution)
{
    Preparation prepared = prepare(entity, solution);
    // A probe request must name its domain, because the points are evaluated on the mesh of that
    // domain alone; value() throws when none was set.
    const std::string& domain = kind.domain.value();
    const fcm::SparseGridMesh<3>& mesh = find_elements<3>(solution.model, solution.data.mesh_assembly, domain);
    fcm::write_probes<3>(entity.name, kind.points, mesh, prepared.evaluator, prepared.processors);
}

void postprocess(const PostprocessingEntity& entity, const RangesPostprocessing&, const Solution<3>& solution)
{
    Preparation prepared = prepare(entity, solution);
    // The entity name is passed on as it stands, without the fallback to a geometry name or the
    // folder check of make_output_name.
    fcm::postprocess_ranges<3>(std::filesystem::path(entity.name), prepared.processors,
                               solution.data.mesh_assembly, solution.data.voxelizations, prepared.evaluator);
}

void postprocess(const PostprocessingEntity& entity, const DomainIntegralPostprocessing&,
                 const Solution<3>& solution)
{
    const std::string file = entity.name.empty() ? std::string("domain_integral.csv") : entity.name;
    util::dev_log().info("writing file {}", file);
    // Every integral is computed before the file is touched: a failing field leaves an earlier
    // file as it was.
    std::ostringstream text;
    // The classic locale writes a decimal point and no digit grouping. A global locale with
    // decimal commas would make the numbers run into the ", " separator.
    text.imbue(std::locale::classic());
    for (const Field field : entity.fields)
    {
        // Each field gives one line, in the order of entity.fields. A field without values still
        // gives an empty line, so line positions keep matching the fields.
        std::vector<double> values;
        compute_domain_integral<3>(field, solution.model, solution.data, values);
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            if (i > 0)
            {
                text << ", ";
            }
            // The stream keeps its default precision of six significant digits: 1234567.0 is
            // written as 1.23457e+06.
            text << values[i];
        }
        text << "\n";
    }
    const std::string content = text.str();
    util::replace_file(file, "",
                       [&content](const std::filesystem::path& beside)
                       {
                           // Binary mode keeps "\n" as a single byte on platforms that would
                           // otherwise translate line ends.
                           std::ofstream stream(beside, std::ios::binary | std::ios::trunc);
                           stream.write(content.data(), static_cast<std::streamsize>(content.size()));
                           // Closed before the check, because buffered data may reach the disk
                           // only now and a failed flush shows up in the stream state after
                           // close().
                           stream.close();
                           if (!stream)
                           {
                               log_throw("cannot write the domain integral file " + beside.string());
                           }
                       });
}

void postprocess(const PostprocessingEntity&, const SolutionFile& kind, const Solution<3>& solution)
{
    // The target is the path in the definition; the entity name plays no part.
    write_solution_file(kind.path, solution);
}

} // namespace

// A given name wins and is returned unchanged, without the suffix; otherwise the name derives from
// the geometry. A name ending in a separator, such as "results/", has no file name and is reported
// through assertion_failed.
std::string make_output_name(const std::string& name, const GeometryReference& geometry,
                             const std::optional<std::string>& suffix)
{
    if (!name.empty())
    {
        const std::filesystem::path candidate_path(name);
        if (!candidate_path.has_filename())
        {
            util::assertion_failed("candidate_path.has_filename()",
                                   "Cannot perform geometry postprocessing, because no filename was given. Got: " +
                                       name);
        }
        // The folder is not created here. A bare name such as "run" has no parent path and skips
        // this check, as it refers to the working directory.
        if (candidate_path.has_parent_path() && !std::filesystem::exists(candidate_path.parent_path()))
        {
            util::assertion_failed("std::filesystem::exists( candidate_path.parent_path() )",
                                   "Cannot perform geometry postprocessing, because the target folder '" +
                                       candidate_path.parent_path().string() + "' does not exist.");
        }
        return name;
    }
    // A geometry that is neither a density field nor a string makes std::get throw
    // std::bad_variant_access.
    const std::string base = std::holds_alternative<Denfield>(geometry) ? std::string("DensityField")
                                                                         : std::get<std::string>(geometry);
    if (!suffix)
    {
        return base;
    }
    // The suffix goes in front of the extension, which the grid file name replaces later.
    std::filesystem::path path(base);
    // For "data/scan.nii" and "_vox" the stem is "scan" and the extension ".nii", which gives
    // "data/scan_vox.nii". Only the last extension counts: "scan.nii.gz" becomes
    // "scan.nii_vox.gz".
    const std::string extension = path.extension().string();
    path.replace_filename(path.stem().string() + *suffix + extension);
    return path.string();
}

// Replaces the extension, putting the grid index in front of it when there are several grids:
// "out.vti" with i = 1 becomes "out.1.vti", since replace_extension adds the missing dot. Whatever
// follows the last dot of the file name counts as extension, so "run.5" becomes "run.vti" for a
// single grid.
std::filesystem::path make_vti_path(const std::filesystem::path& path, bool several, std::size_t i)
{
    std::filesystem::path result = path;
    if (several)
    {
        result.replace_extension(std::to_string(i) + ".vti");
    }
    else
    {
        result.replace_extension(".vti");
    }
    return result;
}

template <std::size_t D>
void visit_postprocessing_entity(const PostprocessingEntity& entity, const Solution<D>& solution)
{
    std::visit(
        [&](const auto& kind)
        {
            // A DebugVoxelization request does nothing here. The test is made at compile time, so
            // that kind needs no postprocess overload, whereas a newly added kind does. The
            // overloads take Solution<3>, which ties this template to D = 3.
            if constexpr (!std::is_same_v<std::decay_t<decltype(kind)>, DebugVoxelization>)
            {
                postprocess(entity, kind, solution);
            }
        },
        entity.definition);
}

template <std::size_t D>
void postprocess_on_native_geometry(const std::string& name, const Model& model,
                                    const std::vector<fcm::Postprocessor<D>>& processors,
                                    const fcm::MeshAssembly<D>& assembly,
                                    const fcm::MatchingVoxelizations& voxelizations,
                                    fcm::BasisEvaluator& evaluator)
{
    // Grid i, voxelization i and model domain i belong together, so the three must be in the same
    // order. at() throws if the model has fewer domains than the assembly has grids. Files are
    // written as the loop goes, so an error at a later domain leaves the earlier files in place.
    const bool several = assembly.num_grids() > 1;
    for (std::uint64_t i = 0; i < assembly.num_grids(); ++i)
    {
        const GeometryReference& geometry = model.domains.at(i).geometry;
        const std::filesystem::path path = make_vti_path(make_output_name(name, geometry), several, i);
        if (std::holds_alternative<Denfield>(geometry))
        {
            postprocess_voxels<D>(path, processors, assembly.domain(i), voxelizations.domain(i), evaluator);
            continue;
        }
        if (!std::holds_alternative<std::string>(geometry))
        {
            throw std::runtime_error("unknown file or data type for domain.geometry");
        }
        const std::string& file = std::get<std::string>(geometry);
        if (util::is_stl(file))
        {
            // Only the last extension is swapped, so the grid index survives: "out.1.vti" becomes
            // "out.1.vtu".
            std::filesystem::path vtu = path;
            vtu.replace_extension(".vtu");
            postprocess_stl<D>(file, assembly.domain(i), evaluator, processors, vtu);
        }
        else if (is_voxel_file(file))
        {
            postprocess_voxels<D>(path, processors, assembly.domain(i), voxelizations.domain(i), evaluator);
        }
        else
        {
            throw std::runtime_error("unknown file type for " + file);
        }
    }
}

template <std::size_t D>
void postprocess_stl(const std::filesystem::path& stl_path, const fcm::SparseGridMesh<D>& mesh,
                     fcm::BasisEvaluator& evaluator, const std::vector<fcm::Postprocessor<D>>& processors,
                     std::filesystem::path output)
{
    if (!util::is_stl(stl_path.string()))
    {
        util::assertion_failed("util::is_stl( stl_path.string() )",
                               "can't postprocess " + stl_path.string() + ", as it is not an STL file");
    }
    const std::vector<double> triangles = util::read_intersect<3>(stl_path.string(), mesh.grid());
    const util::TriangleMesh surface = util::triangles_to_mesh(triangles);
    util::NestedVector<float> values = fcm::postprocess_stl(surface, mesh, evaluator, processors);
    const std::vector<fcm::VtkDataArray> arrays = fcm::to_vtk_data_arrays(values, processors);
    const std::unique_ptr<fcm::VtuArrayWriter> writer = make_writer();
    // Needed even when the caller passes a finished name: with an unnamed entity the output is
    // still the path of the STL input, and writing there would overwrite the geometry.
    output.replace_extension(".vtu");
    fcm::write_vtu_binary_appended(output, surface, arrays, *writer);
}

template <std::size_t D>
void postprocess_voxels(const std::filesystem::path& path, const std::vector<fcm::Postprocessor<D>>& processors,
                        const fcm::SparseGridMesh<D>& mesh, const util::VoxelDomain<D>& domain,
                        fcm::BasisEvaluator& evaluator)
{
    std::vector<fcm::GridPostprocessor<D>> grid_processors;
    // One place more than the point processors need, for the ghost type processor added last.
    grid_processors.reserve(processors.size() + 1);
    fcm::point_to_grid_processor<D>(processors, domain, mesh, evaluator, grid_processors);
    // VTK uses ghost type arrays to mark cells or points to be hidden. This one is built from the
    // voxel domain, not from the requested fields, so it is added even when no field was asked
    // for.
    grid_processors.push_back(fcm::make_vtk_ghost_type_processor<D>(domain));
    postprocess_grid<D>(path, domain.grid(), grid_processors);
}

template <std::size_t D>
void postprocess_voxels(std::filesystem::path path, const std::vector<fcm::Postprocessor<D>>& processors,
                        const fcm::MeshAssembly<D>& assembly, const fcm::MatchingVoxelizations& voxelizations,
                        fcm::BasisEvaluator& evaluator)
{
    const bool several = assembly.num_grids() > 1;
    for (std::uint64_t i = 0; i < assembly.num_grids(); ++i)
    {
        // Resolves to the single-mesh overload above through the mesh and voxel domain arguments.
        // Each grid of the assembly gets an image file of its own.
        postprocess_voxels<D>(make_vti_path(path, several, i), processors, assembly.domain(i),
                              voxelizations.domain(i), evaluator);
    }
}

template <std::size_t D>
void postprocess_grid(const std::filesystem::path& path, const fcm::GridGeometry<D>& grid,
                      const std::vector<fcm::GridPostprocessor<D>>& processors)
{
    // The evaluated data stays alive until the image is written, as the arrays are made from it.
    const std::unique_ptr<fcm::EvaluatedPostprocessors> evaluated = fcm::postprocess_grid(grid.num_cells(), processors);
    const std::vector<fcm::VtkDataArray> arrays = fcm::to_vtk_data_arrays(*evaluated);
    const std::unique_ptr<fcm::VtuArrayWriter> writer = make_writer();
    fcm::write_vtk_image(path, grid, arrays, *writer);
}

// The templates are defined in a .cpp file, so other translation units can link only to the
// instantiations listed here. A new public template needs its own line.
template void visit_postprocessing_entity<3>(const PostprocessingEntity&, const Solution<3>&);
template void postprocess_on_native_geometry<3>(const std::string&, const Model&,
                                                const std::vector<fcm::Postprocessor<3>>&,
                                                const fcm::MeshAssembly<3>&, const fcm::MatchingVoxelizations&,
                                                fcm::BasisEvaluator&);
template void postprocess_stl<3>(const std::filesystem::path&, const fcm::SparseGridMesh<3>&, fcm::BasisEvaluator&,
                                 const std::vector<fcm::Postprocessor<3>>&, std::filesystem::path);
template void postprocess_voxels<3>(const std::filesystem::path&, const std::vector<fcm::Postprocessor<3>>&,
                                    const fcm::SparseGridMesh<3>&, const util::VoxelDomain<3>&,
                                    fcm::BasisEvaluator&);
template void postprocess_voxels<3>(std::filesystem::path, const std::vector<fcm::Postprocessor<3>>&,
                                    const fcm::MeshAssembly<3>&, const fcm::MatchingVoxelizations&,
                                    fcm::BasisEvaluator&);
template void postprocess_grid<3>(const std::filesystem::path&, const fcm::GridGeometry<3>&,
                                  const std::vector<fcm::GridPostprocessor<3>>&);

} // namespace quenta::io
