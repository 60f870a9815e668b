/*
 * Builds the voxel domains of a model on one common grid. Geometries are loaded on first use into
 * a process-wide cache keyed by geometry id, and the bounding boxes, fixed grids, memory estimate
 * and voxelization read them from there. create_assembly joins the domain boxes, fits them to the
 * grid of any voxel geometry, pads to the requested voxel count, checks memory and then adds the
 * domains in model order. Voxelizing a voxel geometry takes it out of the cache, so a later lookup
 * loads it again. transform_segment_assembly runs afterwards and changes the voxels in place,
 * pairing domains by index.
 */
#include "quenta/io/domain_voxelization.h"

#include "quenta/io/geometry_reference.h"
#include "quenta/io/model_checks.h"
#include "quenta/io/named_location_map.h"
#include "quenta/muparser/parse_to_function.h"
#include "quenta/util/installed_memory.h"
#include "quenta/util/kzd.h"
#include "quenta/util/logging.h"
#include "quenta/util/nifti.h"
#include "quenta/util/qzd.h"
#include "quenta/util/subgrid.h"
#include "quenta/util/text.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace quenta::io
{
namespace
{

bool is_nifti(const std::string& path)
{
    return util::ends_with(path, ".nii") || util::ends_with(path, ".nii.gz");
}

bool is_qzd(const std::string& path)
{
    return util::ends_with(path, ".qzd");
}

std::unique_ptr<util::VoxelDomain<3>> read_qzd(const std::string& path)
{
    return util::read_binary_voxel(std::filesystem::path(path));
}

bool is_density_field(const Domain& domain)
{
    return std::holds_alternative<Denfield>(domain.geometry);
}

// The segmentation is read here just to compare voxel sizes and is dropped on return;
// get_segmentation reads it again when it is applied. A mismatch alone gives no warning: the
// segmentation must also have a non-uniform voxel size. The image is returned either way.
std::unique_ptr<util::VoxelDomain<3>> read_nifti_geometry(const Domain& domain)
{
    auto image = util::read_nifti_domain(std::get<std::string>(domain.geometry));
    if (domain.segmentation.has_value())
    {
        const auto segmentation = to_voxel_domain(*domain.segmentation);
        if (!util::have_same_voxel_size(*image, *segmentation) &&
            !util::has_uniform_voxel_size(*segmentation))
        {
            util::user_log().warn(
                "The NIFTI domain " + get_id(domain.geometry) +
                " has a voxelization not matching its segmentation, and its segmentation has a "
                "non-uniform voxel size.");
        }
    }
    return image;
}

// Expects the geometry to hold a path; with a density field std::get throws, so cached_geometry
// handles that case before calling. The suffix alone picks the reader, and an unknown one ends in
// the exception.
GeometryCacheEntry load_geometry_file(const Domain& domain)
{
    const std::string& path = std::get<std::string>(domain.geometry);
    if (util::ends_with(path, ".stl"))
    {
        return fast_io::eigen_read_stl(path);
    }
    if (is_nifti(path))
    {
        return read_nifti_geometry(domain);
    }
    if (is_qzd(path))
    {
        return read_qzd(path);
    }
    if (util::ends_with(path, ".kzd"))
    {
        return util::read_kzd_domain(std::filesystem::path(path));
    }
    throw std::runtime_error(
        "This part of the code should have never been reached! You most probably mistyped the "
        "file name. Please, note that only STL, Nifti, QZD, and KZD extensions are supported! ");
}

// Returns a mutable reference into the cache, because voxelize moves voxel domains out of it. The
// reference ends when that entry is erased.
GeometryCacheEntry& cached_geometry(const Domain& domain)
{
    GeometryFileCache& cache = file_cache();
    const std::string key = get_id(domain.geometry);
    auto found = cache.find(key);
    if (found == cache.end())
    {
        // The entry is built completely before it is inserted, so a reader that throws leaves
        // nothing behind under this key.
        GeometryCacheEntry entry =
            std::holds_alternative<Denfield>(domain.geometry)
                ? GeometryCacheEntry(to_voxel_domain(std::get<Denfield>(domain.geometry)))
                : load_geometry_file(domain);
        found = cache.emplace(key, std::move(entry)).first;
    }
    return found->second;
}

util::AxisAlignedBox<3, double> grid_box(const fcm::GridGeometry<3>& grid)
{
    return util::AxisAlignedBox<3, double>(grid.origin(), grid.end());
}

// The volume a closed mesh encloses (its sign by the triangles' orientation).
double enclosed_volume(const fast_io::EigenMesh& mesh)
{
    // Each triangle adds a · (b × c), six times the signed volume of the tetrahedron it forms with
    // the coordinate origin; parts outside a closed mesh cancel. For the tetrahedron with corners
    // at the origin and the three unit points, the three faces through the origin add 0 and the
    // fourth adds 1, which gives 1/6.
    double volume = 0.0;
    for (Eigen::Index t = 0; t < mesh.faces.rows(); ++t)
    {
        const auto a = mesh.vertices.row(mesh.faces(t, 0));
        const auto b = mesh.vertices.row(mesh.faces(t, 1));
        const auto c = mesh.vertices.row(mesh.faces(t, 2));
        volume += a(0) * (b(1) * c(2) - b(2) * c(1)) - a(1) * (b(0) * c(2) - b(2) * c(0)) +
                  a(2) * (b(0) * c(1) - b(1) * c(0));
    }
    return volume / 6.0;
}

// The solve must fit in memory, checked before the grid is made: the grid's voxels and
// cells, and the cells the mesh domains fill at the least (half their volume in cells, for
// the cells their surfaces cut; voxel domains are counted once meshed).
void check_memory(const Model& model, const util::AxisAlignedBox<3, double>& box,
                  const std::array<std::uint64_t, 3>& num_voxels)
{
    // Volume of one cell, multiplied up axis by axis from voxel length times voxels per cell. A
    // box 10 long with 20 voxels and 4 voxels per cell gives 0.5 * 4 = 2 for that axis.
    double cell_volume = 1.0;
    for (std::size_t d = 0; d < 3; ++d)
    {
        cell_volume *= (box.max_vertex()[d] - box.min_vertex()[d]) / static_cast<double>(num_voxels[d]) *
                       static_cast<double>(model.discretization.n_voxels[d]);
    }
    double filled = 0.0;
    for (const Domain& domain : model.domains)
    {
        if (const auto* mesh = std::get_if<fast_io::EigenMesh>(&cached_geometry(domain)))
        {
            // The sign depends on triangle orientation, so a mesh with inward-facing triangles
            // counts with the same size as one facing outward.
            filled += std::abs(enclosed_volume(*mesh)) / cell_volume / 2.0;
        }
    }
    // Converting a double outside the range of a 64-bit integer is undefined, so the bound sits
    // just below 2^64 (about 1.845e19). Infinity and NaN, as from a box with zero thickness,
    // become the largest count instead of an arbitrary one.
    const std::uint64_t filled_cells = std::isfinite(filled) && filled < 1.8e19
                                           ? static_cast<std::uint64_t>(filled)
                                           : std::numeric_limits<std::uint64_t>::max();
    check_solve_fits(model, filled_cells, util::total_ram_bytes());
}

} // namespace

GeometryFileCache& file_cache()
{
    // One cache for the whole process, built on first call. Mesh entries stay in it after
    // voxelization, while voxel entries are removed by voxelize.
    static GeometryFileCache cache;
    return cache;
}

// May load the geometry as a side effect. A mesh gives the box of its own extents; a voxel
// geometry gives the box of its whole grid, including voxels that hold no material.
template <std::size_t D> util::AxisAlignedBox<D, double> bounding_box(const Domain& domain)
{
    const GeometryCacheEntry& entry = cached_geometry(domain);
    if (const auto* mesh = std::get_if<fast_io::EigenMesh>(&entry))
    {
        return util::AxisAlignedBox<D, double>(fast_io::stl_origin(*mesh), fast_io::stl_end(*mesh));
    }
    return grid_box(std::get<std::unique_ptr<util::VoxelDomain<3>>>(entry)->grid());
}

template <std::size_t D> util::AxisAlignedBox<D, double> bounding_box(const std::vector<Domain>& domains)
{
    // Needs at least one domain: at(0) throws on an empty list. The loop joins the first box with
    // itself once more, which changes nothing.
    util::AxisAlignedBox<D, double> box = bounding_box<D>(domains.at(0));
    for (const Domain& domain : domains)
    {
        box = util::containing_box(box, bounding_box<D>(domain));
    }
    return box;
}

// Density fields count as fixed too, since they are cached as voxel domains. A mesh has no grid of
// its own and returns an empty optional, as it can be voxelized on whatever grid the others
// dictate.
template <std::size_t D> std::optional<fcm::GridGeometry<D>> find_fixed_grid(const Domain& domain)
{
    const GeometryCacheEntry& entry = cached_geometry(domain);
    if (const auto* voxels = std::get_if<std::unique_ptr<util::VoxelDomain<3>>>(&entry))
    {
        return (*voxels)->grid();
    }
    return std::nullopt;
}

// Compares each fixed grid with the previous one found and returns the last. For an image, a mesh
// and a second image, the mesh is skipped and the second image is checked against the first. The
// result is empty when the domains are all meshes.
template <std::size_t D>
std::optional<fcm::GridGeometry<D>> find_fixed_grid(const std::vector<Domain>& domains)
{
    std::optional<fcm::GridGeometry<D>> result;
    std::string reference = get_id(domains.at(0).geometry);
    for (const Domain& domain : domains)
    {
        const auto grid = find_fixed_grid<D>(domain);
        if (!grid.has_value())
        {
            continue;
        }
        if (result.has_value())
        {
            util::check_grid_aligned<D>(*result, *grid, reference, get_id(domain.geometry));
        }
        result = grid;
        // Keeps the name in step with result, so that an alignment error names the two geometries
        // actually compared.
        reference = get_id(domain.geometry);
    }
    return result;
}

// Voxels per axis are elements times voxels per element, for example 50 * 4 = 200. n_elements must
// be set by now, because value() throws on an empty optional.
template <std::size_t D> std::array<std::uint64_t, D> get_num_voxels(const Discretization& discretization)
{
    const auto& elements = discretization.n_elements.value();
    std::array<std::uint64_t, D> counts{};
    for (std::size_t d = 0; d < D; ++d)
    {
        // The builtin returns true when the product does not fit, so a wrapped, far too small
        // count never reaches the grid.
        if (__builtin_mul_overflow(elements[d], discretization.n_voxels[d], &counts[d]))
        {
            util::assertion_failed("no overflow of n_elements * n_voxels",
                                   "n_elements times n_voxels along axis (" + std::to_string(d) +
                                       ") is too large");
        }
    }
    return counts;
}

// Without a fixed grid the box stays as it is and the voxel size follows from dividing it. With
// one, the voxel size is given, so the box has to grow until it holds the requested number of
// voxels. With 10 elements of 4 voxels the target is 40: a domain of 37 voxels is padded by 3, and
// one of 41 is refused.
template <std::size_t D>
util::AxisAlignedBox<D, double> pad(const util::AxisAlignedBox<D, double>& box,
                                    const std::optional<fcm::GridGeometry<D>>& fixed_grid, const Model& model)
{
    if (!fixed_grid.has_value())
    {
        return box;
    }
    const std::array<std::uint64_t, D> target = get_num_voxels<D>(model.discretization);
    const util::AxisAlignedBox<D, double> padded = util::pad_fixed_grid<D>(box, *fixed_grid);
    // Counted on the padded box and with the fixed cell size, so that present and target are in
    // the same voxel unit.
    const std::array<std::uint64_t, D> present = util::get_num_voxels<D>(padded, fixed_grid->cell_size());
    for (std::size_t d = 0; d < D; ++d)
    {
        if (target[d] < present[d])
        {
            std::ostringstream message;
            message << "The element mesh does not cover the whole domain, as "
                    << model.discretization.n_elements.value()[d] << "x" << model.discretization.n_voxels[d]
                    << "=" << target[d] << " voxels were specified along axis (" << d
                    << "), but the domain is of size " << present[d]
                    << ". Increase the number of elements or the number of voxels per element.";
            util::assertion_failed(
                "discretization.n_elements.value()[d] * discretization.n_voxels[d] >= domain_num_voxels[d]",
                message.str());
        }
    }
    // The loop has ensured target >= present on every axis, so this step only adds voxels and cuts
    // nothing off the domain.
    return util::pad_to_num_voxels<D>(padded, *fixed_grid, target);
}

// A mesh is sampled on the given grid and remains cached for further domains. A voxel geometry
// ignores the grid argument and keeps its own, which is why its alignment is checked beforehand.
template <std::size_t D>
std::unique_ptr<util::VoxelDomain<3>> voxelize(const Domain& domain, fcm::GridGeometry<3> grid)
{
    GeometryCacheEntry& entry = cached_geometry(domain);
    if (const auto* mesh = std::get_if<fast_io::EigenMesh>(&entry))
    {
        std::vector<bool> flags = fast_io::midpoint_voxelize(*mesh, grid);
        return fast_io::make_voxel_domain(std::move(grid), std::move(flags));
    }
    // Voxel geometries are handed over, not copied: a second domain of the same file reads it again.
    auto voxels = std::move(std::get<std::unique_ptr<util::VoxelDomain<3>>>(entry));
    // The move leaves a null pointer in the entry. Erasing it makes the next lookup load the
    // geometry again instead of finding that null. The reference entry must not be used after this
    // line.
    file_cache().erase(get_id(domain.geometry));
    return voxels;
}

// The order matters: the fixed grid decides the padding, the padded box decides the cell size in
// the memory check, and that check comes before make_grid allocates.
template <std::size_t D> fcm::MatchingVoxelizations create_assembly(const Model& model)
{
    util::AxisAlignedBox<3, double> box = bounding_box<3>(model.domains);
    const std::optional<fcm::GridGeometry<3>> fixed = find_fixed_grid<3>(model.domains);
    box = pad<3>(box, fixed, model);
    const std::array<std::uint64_t, 3> num_voxels = get_num_voxels<3>(model.discretization);
    check_memory(model, box, num_voxels);
    fcm::MatchingVoxelizations result(fcm::make_grid(box, num_voxels));
    const std::string first_id = get_id(model.domains.at(0).geometry);
    for (const Domain& domain : model.domains)
    {
        const std::string id = get_id(domain.geometry);
        // The box is taken before voxelize, which drops voxel geometries from the cache. When two
        // domains share such a geometry, this call reads it anew for the second one.
        const fcm::GridGeometry<3> sub =
            util::matching_subgrid<3>(result.grid(), bounding_box<3>(domain), first_id, id);
        // Domains are added in model order. transform_segment_assembly depends on that when it
        // pairs subdomain i with model.domains.at(i).
        result.add(voxelize<3>(domain, sub), id, "subgrid");
    }
    return result;
}

// Every material alternative must have a formula member. The lambda's explicit return type passes
// a reference into the material through the visit; without it the optional would be copied. No
// formula gives an empty result, meaning the voxels stay untransformed.
std::optional<MaterialTransformation> make_material_transformation(const Material& material)
{
    const std::optional<std::string>& formula = std::visit(
        [](const auto& record) -> const std::optional<std::string>& { return record.formula; }, material);
    if (!formula.has_value())
    {
        return std::nullopt;
    }
    util::dev_log().info("Transforming the voxel domain through the formula " + *formula);
    return compile_material_formula(*formula);
}

// Rejects a formula that does not mention HU, since it would give the same value for every voxel.
// The test is a plain text search; the parser handles the syntax.
MaterialTransformation compile_material_formula(const std::string& formula)
{
    const std::string variable = "HU";
    if (formula.find(variable) == std::string::npos)
    {
        util::assertion_failed("formula.find( Var ) != std::string::npos",
                               "The formula has to be a function of the " + variable + " variable");
    }
    MaterialTransformation function = muparser::parse_to_function(formula, {variable});
    // A trial evaluation with HU = 1, so that an evaluation error shows up before voxels are
    // changed. The value is logged and not checked: 2*HU+1 logs 3.
    std::vector<double> one{1.0};
    const double x = function(one);
    std::ostringstream text;
    text << x;
    util::dev_log().info("Material formula test-result with x = 1 is " + text.str());
    return function;
}

// Changes the assembly in place, so a second call would apply the formulas to values that are
// already transformed.
template <std::size_t D>
void transform_segment_assembly(fcm::MatchingVoxelizations& assembly, const Model& model)
{
    for (std::uint64_t i = 0; i < assembly.num_subdomains(); ++i)
    {
        util::VoxelDomain<3>& voxels = assembly.domain(i);
        const Domain& domain = model.domains.at(i);
        const std::optional<MaterialTransformation> transformation =
            make_material_transformation(domain.material);
        std::optional<std::unique_ptr<util::VoxelDomain<3>>> segmentation = get_segmentation<D>(domain);
        if (transformation.has_value())
        {
            // A density field is built from an inside test rather than from image values, so a
            // formula on it is refused.
            if (is_density_field(domain))
            {
                util::assertion_failed(
                    "not transformation.has_value() or not is_density_field( model_domain )",
                    "Density fields cannot be transformed through a function");
            }
            voxels.transform(*transformation);
        }
        // The segmentation comes after the formula and therefore works on the transformed values.
        if (segmentation.has_value())
        {
            voxels.segment(**segmentation);
        }
    }
}

std::unique_ptr<util::VoxelDomain<3>> to_voxel_domain(const Denfield& field)
{
    // Must come first: the origin, lengths and voxel counts read next are taken as final.
    require_resolved(field);
    return util::make_voxel_domain(field.origin, field.lengths, field.num_voxels,
                                   [&field](int i, int j, int k) {
                                       return field.is_inside({i, j, k});
                                   });
}

// Accepts fewer formats than load_geometry_file: STL and KZD paths throw here. It bypasses the
// cache, so each call reads the file and the caller owns the result.
std::unique_ptr<util::VoxelDomain<3>> to_voxel_domain(const std::string& path)
{
    if (is_nifti(path))
    {
        return util::read_nifti_domain(path);
    }
    if (is_qzd(path))
    {
        return read_qzd(path);
    }
    throw std::runtime_error("unhandled geometry type encountered [" + path + "]");
}

std::unique_ptr<util::VoxelDomain<3>> to_voxel_domain(const GeometryReference& geometry)
{
    // Overload resolution on the held alternative picks the path or the density field version.
    return std::visit([](const auto& alternative) { return to_voxel_domain(alternative); }, geometry);
}

// Faces and external surfaces describe no volume, so they throw. Callers can ask
// holds_voxelization first to avoid the exception.
std::unique_ptr<util::VoxelDomain<3>> to_voxel_domain(const BoundaryConditionGeometry& geometry)
{
    if (std::holds_alternative<BoundaryConditionFace>(geometry))
    {
        throw std::runtime_error("cannot create voxel domain from face type boundary condition");
    }
    if (std::holds_alternative<ExternalRegionSurface>(geometry))
    {
        throw std::runtime_error("cannot create voxel domain from an external region surface");
    }
    if (const auto* path = std::get_if<std::string>(&geometry))
    {
        return to_voxel_domain(*path);
    }
    return to_voxel_domain(std::get<Denfield>(geometry));
}

// Mirrors what to_voxel_domain accepts, judging a path by its suffix without opening the file. A
// new format has to be added in both places.
bool holds_voxelization(const GeometryReference& geometry)
{
    if (const auto* path = std::get_if<std::string>(&geometry))
    {
        return is_nifti(*path) || is_qzd(*path);
    }
    return true;
}

bool holds_voxelization(const BoundaryConditionGeometry& geometry)
{
    if (const auto* path = std::get_if<std::string>(&geometry))
    {
        return is_nifti(*path) || is_qzd(*path);
    }
    // False for faces and external region surfaces, the two cases in which to_voxel_domain throws.
    return std::holds_alternative<Denfield>(geometry);
}

template <std::size_t D>
std::optional<std::unique_ptr<util::VoxelDomain<3>>> get_segmentation(const Domain& domain)
{
    if (!domain.segmentation.has_value())
    {
        return std::nullopt;
    }
    return to_voxel_domain(*domain.segmentation);
}

// Uses the domain's index in the model as its index in the mesh assembly, so both must keep the
// same order. The reference points into the assembly and is valid as long as that is.
template <std::size_t D>
const fcm::SparseGridMesh<3>& find_elements(const Model& model, const fcm::MeshAssembly<3>& assembly,
                                            const std::string& id)
{
    return assembly.domain(get_domain_index(model, id));
}

// The template definitions are in this source file, so other sources can link just the
// instantiations listed here. A new dimension needs its own entries.
template fcm::MatchingVoxelizations create_assembly<3>(const Model&);
template void transform_segment_assembly<3>(fcm::MatchingVoxelizations&, const Model&);
template util::AxisAlignedBox<3, double> bounding_box<3>(const Domain&);
template util::AxisAlignedBox<3, double> bounding_box<3>(const std::vector<Domain>&);
template std::optional<fcm::GridGeometry<3>> find_fixed_grid<3>(const Domain&);
template std::optional<fcm::GridGeometry<3>> find_fixed_grid<3>(const std::vector<Domain>&);
template util::AxisAlignedBox<3, double> pad<3>(const util::AxisAlignedBox<3, double>&,
                                                const std::optional<fcm::GridGeometry<3>>&, const Model&);
template std::array<std::uint64_t, 3> get_num_voxels<3>(const Discretization&);
template std::unique_ptr<util::VoxelDomain<3>> voxelize<3>(const Domain&, fcm::GridGeometry<3>);
template std::optional<std::unique_ptr<util::VoxelDomain<3>>> get_segmentation<3>(const Domain&);
template const fcm::SparseGridMesh<3>& find_elements<3>(const Model&, const fcm::MeshAssembly<3>&,
                                                        const std::string&);

} // namespace quenta::io
