/*
 * Saves a solution to a binary file and loads it again. Writing turns the solution into plain v1
 * records and encodes these to bytes in memory before any output is touched. Reading decodes the
 * records, parses and validates the model first, rebuilds grids, voxel domains and numberings, and
 * regenerates meshes and basis functions, which the file does not store as data. A final
 * cross-check compares sizes and ids with the model before a Solution is made. The two directions
 * have to agree on the order of the location map blocks and on counts that fit one byte.
 */
#include "quenta/io/solution_file.h"

#include "quenta/fcm/basis.h"
#include "quenta/fcm/matching_voxelizations.h"
#include "quenta/io/material_laws.h"
#include "quenta/io/model_checks.h"
#include "quenta/io/model_file.h"
#include "quenta/io/named_location_map.h"
#include "quenta/io/solution_file_codec.h"
#include "quenta/util/logging.h"
#include "quenta/util/replace_file.h"
#include "quenta/util/voxel_domain.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace quenta::io
{
namespace
{

// 255, the largest count that the single-byte members of the file records can hold.
constexpr std::uint64_t byte_limit = std::numeric_limits<std::uint8_t>::max();

// Raised when a part of the decoded record holds the Placeholder alternative and so no data to
// build from.
[[noreturn]] void unknown_data_type()
{
    throw std::runtime_error("unknown data type encountered");
}

// A check of a loaded file beyond the format's own: the file would otherwise be read out of range
// later.
void require_consistent(bool condition, std::string_view text, const std::string& what)
{
    if (!condition)
    {
        util::assertion_failed(text, "the solution file is inconsistent: " + what);
    }
}

// A function cannot be stored, so the file keeps only a tag for the basis and loading puts this
// one in its place.
fcm::BasisFunction legendre_basis()
{
    return [](std::uint64_t p, double x, std::array<util::Span<double>, 2> targets)
    { fcm::integrated_legendre<1>(p, x, targets); };
}

// ---- writing -------------------------------------------------------------------------------

v1::GridData<3> to_serialized(const fcm::GridGeometry<3>& grid)
{
    return {grid.origin(), grid.lengths(), grid.num_cells()};
}

// Tries one value type. If the domain does not store T, the function returns false and leaves the
// output untouched, so the caller can go on to the next type.
template <typename T> bool store_values(const util::VoxelDomain<3>& domain, v1::SerializedValues& values)
{
    const auto* typed = dynamic_cast<const util::TypedVoxels<3, T>*>(&domain);
    if (typed == nullptr)
    {
        return false;
    }
    const std::uint64_t count = domain.grid().flat_num_cells();
    std::vector<T> stored(count);
    for (std::uint64_t i = 0; i < count; ++i)
    {
        stored[i] = typed->state(i);
    }
    // std::vector<bool> packs its values into bits and has no array of bool behind it, so it gets
    // its own wrapper.
    if constexpr (std::is_same_v<T, bool>)
    {
        values = v1::VectorBoolWrapper{std::move(stored)};
    }
    else
    {
        values = v1::ContainerWrapper<std::vector<T>>(std::move(stored));
    }
    return true;
}

v1::SerializedDomain to_serialized(const util::VoxelDomain<3>& domain)
{
    v1::SerializedDomain result{to_serialized(domain.grid()), {}};
    // The chain of || stops at the first type that matches, so the values are filled at most once.
    // A new voxel type needs an entry here as well as an alternative in the file format.
    const bool stored = store_values<bool>(domain, result.values) || store_values<float>(domain, result.values) ||
                        store_values<double>(domain, result.values) ||
                        store_values<signed char>(domain, result.values) ||
                        store_values<short>(domain, result.values) || store_values<int>(domain, result.values) ||
                        store_values<long long>(domain, result.values) ||
                        store_values<unsigned char>(domain, result.values) ||
                        store_values<unsigned short>(domain, result.values) ||
                        store_values<unsigned int>(domain, result.values) ||
                        store_values<unsigned long long>(domain, result.values);
    if (!stored)
    {
        throw std::runtime_error("unknown type encountered");
    }
    return result;
}

// Keeps the order of the subdomains. The position is what links a voxel domain to the model's
// domain after loading, as no name is written.
v1::SerializedDomains to_serialized(const fcm::MatchingVoxelizations& voxelizations)
{
    std::vector<v1::SerializedDomain> domains;
    domains.reserve(voxelizations.num_subdomains());
    for (const auto& domain : voxelizations)
    {
        domains.push_back(to_serialized(*domain));
    }
    return {to_serialized(voxelizations.grid()), std::move(domains)};
}

// Records only the shape of a block. The ids of both blocks are written once, as one flat list, by
// the overload for the whole map.
v1::SerializedLocationMapBlock to_serialized(const fcm::LocationMapView& view)
{
    return {view.size(), view.num_fields(), view.num_element_ids()};
}

v1::SerializedBlockLocationMap to_serialized(const NamedLocationMap& map)
{
    v1::SerializedBlockLocationMap result;
    // Solids first, rbe2s second: the file has no names for the blocks, and loading assigns
    // indices 0 and 1 by this order.
    result.blocks.container = {to_serialized(map.solids_map()), to_serialized(map.rbe2s_map())};
    const fcm::BlockLocationMap& blocks = map.get_location_map();
    result.location_map.container.assign(blocks.begin(), blocks.end());
    result.num_dofs = map.num_dofs();
    return result;
}

v1::ProjectedSolution to_serialized(const SolutionData& projection)
{
    v1::ProjectedSolution result;
    result.numbering.ids.container = projection.location_map.vector();
    // These casts drop the high bits without notice, so check_counts_fit has to run before: a
    // count of 343 would be stored as 343 - 256 = 87.
    result.numbering.num_fields = static_cast<std::uint8_t>(projection.location_map.num_fields());
    result.numbering.num_functions = static_cast<std::uint8_t>(projection.location_map.num_element_ids());
    result.values.container = projection.values;
    result.degree = static_cast<std::uint8_t>(projection.degree);
    return result;
}

// The file keeps these counts in single bytes: a solution whose counts do not fit would be
// written corrupt and could never be read again.
void check_counts_fit(const Solution<3>& solution)
{
    const SolutionData& projection = solution.data.projection;
    // (p + 1)³ shape functions per element: 216 for p = 5, 343 for p = 6.
    const std::uint64_t p = solution.model.discretization.p;
    // The limit on p covers the cube of shape functions; the other three tests cover the values
    // that are really cast, in case the projection does not follow the model's degree.
    if (p > 5 || projection.degree > byte_limit ||
        projection.location_map.num_fields() > byte_limit || projection.location_map.num_element_ids() > byte_limit)
    {
        log_throw("cannot save a solution of degree " + std::to_string(solution.model.discretization.p) +
                  ": its counts per element do not fit the solution file");
    }
}

// Builds the complete file image in memory, so a failure while converting or encoding happens
// before the caller has written a byte.
std::vector<std::byte> encode_solution(const Solution<3>& solution)
{
    Serializer<std::vector<std::byte>> serializer;
    serializer.serialize(to_serialized(solution));
    return std::move(serializer).take();
}

// ---- reading -------------------------------------------------------------------------------

// Every byte the stream still delivers, in blocks; room for all of them is taken at once when the
// stream can tell its length.
std::vector<char> read_to_end(std::istream& stream)
{
    std::vector<char> bytes;
    // A stream that cannot seek, such as a pipe, reports -1 here. The reservation is then skipped
    // and the loop below still reads everything.
    const std::istream::pos_type start = stream.tellg();
    if (start != std::istream::pos_type(-1) && stream.seekg(0, std::ios::end))
    {
        const std::istream::pos_type end = stream.tellg();
        stream.seekg(start);
        // Counts from the current position and not from the beginning, since the stream may
        // already have been read in part.
        if (end != std::istream::pos_type(-1) && end > start)
        {
            bytes.reserve(static_cast<std::size_t>(end - start));
        }
    }
    // A failed tellg or seekg leaves the fail bit set, which would make the first read below
    // return nothing.
    stream.clear();
    std::vector<char> block(1 << 20);
    // The last, partly filled block makes read report failure although it delivered bytes, so
    // gcount is tested as well. With 2.5 MiB left, two full blocks and one of half size are
    // appended; the next read delivers nothing and ends the loop.
    while (stream.read(block.data(), static_cast<std::streamsize>(block.size())) || stream.gcount() > 0)
    {
        bytes.insert(bytes.end(), block.data(), block.data() + stream.gcount());
    }
    return bytes;
}

// The product of the counts, or nothing when it overflows.
std::optional<std::uint64_t> checked_product(const std::array<std::uint64_t, 3>& counts)
{
    std::uint64_t product = 1;
    for (const std::uint64_t n : counts)
    {
        // Divides instead of multiplying, because the product itself would wrap around. For counts
        // 2^32, 2^32 and 1 the second step compares 2^32 with 2^32 - 1 and reports overflow. The
        // test for zero avoids a division by zero; a zero count simply makes the product zero.
        if (n != 0 && product > std::numeric_limits<std::uint64_t>::max() / n)
        {
            return std::nullopt;
        }
        product *= n;
    }
    return product;
}

fcm::GridGeometry<3> to_class(const v1::GridData<3>& grid)
{
    // Checked before the geometry is constructed, as the flat cell count used for sizes later is
    // the product of these three counts.
    bool valid = checked_product(grid.num_cells).has_value();
    for (std::size_t d = 0; d < 3; ++d)
    {
        // The isfinite tests are needed beside the comparison: an infinite length would pass
        // lengths > 0.
        valid = valid && std::isfinite(grid.origin[d]) && std::isfinite(grid.lengths[d]) && grid.lengths[d] > 0.0 &&
                grid.num_cells[d] > 0;
    }
    require_consistent(valid, "grid is finite, positive and countable", "a voxel grid is invalid");
    return fcm::GridGeometry<3>(grid.origin, grid.lengths, grid.num_cells);
}

std::unique_ptr<util::VoxelDomain<3>> to_class(v1::SerializedDomain& domain)
{
    fcm::GridGeometry<3> grid = to_class(domain.grid);
    // Taken before the grid is moved into the new domain below.
    const std::uint64_t cells = grid.flat_num_cells();
    // The lambda is instantiated for each alternative of the variant and reads the voxel type from
    // the container, so the domain gets back the type it was saved with. The values are moved out,
    // which leaves the serialized domain without them.
    return std::visit(
        [&](auto& values) -> std::unique_ptr<util::VoxelDomain<3>>
        {
            using Container = std::decay_t<decltype(values.container)>;
            using T = typename Container::value_type;
            // The grid and the values are stored independently. A grid of 2 by 3 by 4 cells needs
            // exactly 24 values, otherwise an access by cell index could run past the end.
            require_consistent(values.container.size() == cells, "values.size() == grid.flat_num_cells()",
                               "a voxel domain holds " + std::to_string(values.container.size()) +
                                   " values for " + std::to_string(cells) + " cells");
            return std::make_unique<util::VoxelDomainData<3, T>>(std::move(grid), std::move(values.container));
        },
        domain.values);
}

fcm::MatchingVoxelizations to_class(v1::SerializedDomains& serialized)
{
    fcm::MatchingVoxelizations voxelizations(to_class(serialized.grid));
    for (v1::SerializedDomain& domain : serialized.domains.container)
    {
        // Added in file order, so the index of a voxelization stays the index of its domain in the
        // model. All of them get the same two strings, which therefore cannot tell them apart.
        voxelizations.add(to_class(domain), "name", "subgrid");
    }
    return voxelizations;
}

// Shared by both kinds of numbering and called before a map or a view is built with these counts.
void check_nonzero_counts(std::uint64_t num_fields, std::uint64_t num_functions)
{
    require_consistent(num_fields > 0 && num_functions > 0, "num_fields > 0 and num_functions > 0",
                       "a location map has zero fields or functions per element");
}

fcm::LocationMapBlock to_class(const v1::SerializedLocationMapBlock& block)
{
    check_nonzero_counts(block.num_fields, block.num_functions);
    fcm::LocationMapBlock result;
    result.set_num_ids(block.num_ids);
    // The counts are captured by value because the factory may be called after the serialized
    // block is gone. The ids come from the map that owns them; the block supplies only their
    // number and shape.
    result.set_view_factory([fields = block.num_fields, functions = block.num_functions](
                                util::Span<std::uint64_t> ids, std::uint64_t num_dofs)
                            { return fcm::LocationMapView(ids, num_dofs, fields, functions); });
    return result;
}

NamedLocationMap to_class(const v1::SerializedBlockLocationMap& serialization_data)
{
    // Exactly the two blocks that writing produces; the fixed indices assigned at the end rely on
    // this.
    if (serialization_data.blocks.container.size() != 2)
    {
        util::assertion_failed("serialization_data.blocks.container.size() == 2",
                               "unexpected number of location map blocks encountered");
    }
    std::vector<fcm::LocationMapBlock> blocks;
    std::uint64_t total = 0;
    bool overflow = false;
    for (const v1::SerializedLocationMapBlock& block : serialization_data.blocks.container)
    {
        blocks.push_back(to_class(block));
        // Tested before the addition: subtracting from the maximum cannot wrap, while the sum
        // could wrap to a small number that happens to equal the stored length.
        overflow = overflow || block.num_ids > std::numeric_limits<std::uint64_t>::max() - total;
        total += block.num_ids;
    }
    // Compared before the map allocates its ids: the stored ids are bounded by the file, the
    // block sizes are not.
    if (overflow || serialization_data.location_map.container.size() != total)
    {
        util::assertion_failed("serialization_data.location_map.container.size() == static_cast<size_t>( "
                               "std::distance( location_map_class.begin(), location_map_class.end() ) )",
                               "unexpected location map length encountered");
    }
    fcm::BlockLocationMap location_map_class(std::move(blocks));
    location_map_class.set_num_dofs(serialization_data.num_dofs);
    // Fills the map exactly, since the lengths were found equal above; the ids themselves are
    // compared with the dofs later, in check_consistency.
    std::copy(serialization_data.location_map.container.begin(), serialization_data.location_map.container.end(),
              location_map_class.begin());
    LocationMapNames names;
    // Has to match the order in which to_serialized lists the blocks.
    names.solids_index() = 0;
    names.rbe2s_index() = 1;
    return NamedLocationMap(names, std::move(location_map_class));
}

// True for an empty range, so a map without ids passes even when there are no values. With a limit
// of zero, any id at all fails.
bool ids_below(const std::uint64_t* begin, const std::uint64_t* end, std::uint64_t limit)
{
    return std::all_of(begin, end, [limit](std::uint64_t id) { return id < limit; });
}

// What the queries rely on and the format does not check: every count agrees with the model and
// the meshes, and every id lies within its values.
void check_consistency(const Model& model, const SolutionMembers<3>& members)
{
    const std::uint64_t p = model.discretization.p;
    // Gives 27 for p = 2. For p above 5 the result is zero, which no loaded map can match because
    // zero counts were refused earlier; such a file is rejected and the cube is never computed for
    // a huge p.
    const std::uint64_t functions = p <= 5 ? (p + 1) * (p + 1) * (p + 1) : 0;
    const std::uint64_t elements = fcm::count_elements(members.mesh_assembly);
    // Stress evaluation uses one index for both lists, so they have to be equally long.
    require_consistent(members.voxelizations.num_subdomains() == model.domains.size(),
                       "voxelizations.num_subdomains() == model.domains.size()",
                       "the number of voxel domains differs from the model's domains");

    const fcm::LocationMapView solids = members.location_map.solids_map();
    const std::uint64_t fields = get_num_fields(model.type);
    // With three fields, p = 1 and 10 elements the block must hold 3 * 8 * 10 = 240 ids. Fields
    // and functions are compared on their own too, since swapped counts would give the same total.
    require_consistent(solids.num_fields() == fields && solids.num_element_ids() == functions &&
                           solids.size() == fields * functions * elements,
                       "solids block matches the model and the meshes",
                       "the dof numbering does not match the model's analysis, degree or meshes");
    const fcm::LocationMapView rbe2s = members.location_map.rbe2s_map();
    // RigidBodyElement reads six ids at six times the element's index, so the block needs that
    // layout and one entry per rigid body element in the model.
    require_consistent(rbe2s.num_fields() == 6 && rbe2s.num_element_ids() == 1 && rbe2s.size() == 6 * model.rbe2.size(),
                       "rbe2 block matches the model", "the rigid body elements do not match the model's");
    const fcm::BlockLocationMap& map = members.location_map.get_location_map();
    // Covers both blocks at once. The dof count is stored apart from the values, so it is compared
    // as well; spare values beyond the count are accepted.
    require_consistent(ids_below(map.begin(), map.end(), members.dofs.size()) &&
                           members.location_map.num_dofs() <= members.dofs.size(),
                       "ids < dofs.size()", "a dof id lies beyond the dof values");

    const fcm::LocationMap& projection = members.projection.location_map;
    // The first domain's material decides the number of rows. Without domains there is no material
    // to ask, and front() would be undefined, so the stored count is compared with itself and the
    // test on rows passes.
    const std::uint64_t rows = model.domains.empty() ? projection.num_fields()
                                                     : constitutive_operator_rows(model.domains.front().material, 3);
    // The projection has its own numbering and degree in the file, and the postprocessors use them
    // without comparing them with the model, so they are tied to it here.
    require_consistent(projection.num_fields() == rows && projection.num_element_ids() == functions &&
                           members.projection.degree == p &&
                           static_cast<std::uint64_t>(projection.end() - projection.begin()) ==
                               rows * functions * elements,
                       "projection matches the model and the meshes",
                       "the projected field does not match the model's material, degree or meshes");
    require_consistent(ids_below(projection.begin(), projection.end(), members.projection.values.size()),
                       "ids < values.size()", "a projection id lies beyond the projected values");
}

} // namespace

v1::KvFile to_serialized(const Solution<3>& solution)
{
    // Has to come first, because the conversions below narrow the degree and the counts to single
    // bytes.
    check_counts_fit(solution);
    v1::SerializedSolution serialized;
    // The model travels as JSON text inside the binary file, so loading it goes through the same
    // reader as a model file.
    serialized.model = v1::ContainerWrapper<std::string>(write_json(ModelFile(solution.model), -1));
    serialized.dimension = static_cast<unsigned char>(3);
    serialized.voxelizations = to_serialized(solution.data.voxelizations);
    serialized.block_location_map = to_serialized(solution.data.location_map);
    serialized.dofs = v1::ContainerWrapper<std::vector<double>>(solution.data.dofs);
    serialized.projected_solution = to_serialized(solution.data.projection);
    serialized.solids = v1::DefaultSolidFromVoxels{
        v1::IntegratedLegendre{static_cast<std::uint8_t>(solution.model.discretization.p)}};
    v1::KvFile file;
    file.signature = v1::KvFile::KvSignature;
    file.solution = std::move(serialized);
    return file;
}

// Takes the record by value so that the large arrays can be moved out of it instead of copied. The
// order matters: the model is validated before the meshes are built from it, and the finished
// members are compared with it before the Solution takes both.
Solution<3> to_class(v1::SerializedSolution serialized)
{
    const std::string& text = std::get<v1::ContainerWrapper<std::string>>(serialized.model).container;
    // A multiphysics document names side files, which reading would open: a solution file never
    // holds one, so it is refused before anything it names is touched.
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_object() && document.contains("type") && document["type"] == "multiphysics")
    {
        // The same exception that std::get below throws when the document turns out not to be a
        // plain Model, so callers see one kind of failure for both.
        throw std::bad_variant_access();
    }
    Model model = std::get<Model>(read_json(text));
    // The model drives every later size and loop: it is checked as a solve would check it.
    validate(model);

    if (std::holds_alternative<v1::Placeholder>(serialized.voxelizations))
    {
        unknown_data_type();
    }
    fcm::MatchingVoxelizations voxelizations = to_class(std::get<v1::SerializedDomains>(serialized.voxelizations));

    // Settled before the meshes are built, and it makes the std::get on the solids further down
    // certain to succeed.
    if (!std::holds_alternative<v1::DefaultSolidFromVoxels>(serialized.solids))
    {
        util::assertion_failed("std::holds_alternative<v1::DefaultSolidFromVoxels>( serialized.solids )",
                               "unknown options encountered for solid meshes");
    }
    // Meshes are not stored. They are regenerated from the voxelizations and the model's
    // discretization, so the numbering in the file fits only if this gives the same elements as
    // when it was saved; check_consistency compares the count.
    fcm::MeshAssembly<3> mesh_assembly = fcm::make_mesh_assembly(
        voxelizations, model.discretization.n_elements.value(), model.discretization.n_voxels);

    if (std::holds_alternative<v1::Placeholder>(serialized.dofs))
    {
        unknown_data_type();
    }
    // Moves the values out of the record, which must not be read for dofs afterwards.
    std::vector<double> dofs = std::move(std::get<v1::ContainerWrapper<std::vector<double>>>(serialized.dofs).container);

    if (std::holds_alternative<v1::Placeholder>(serialized.projected_solution))
    {
        unknown_data_type();
    }
    v1::ProjectedSolution& projected = std::get<v1::ProjectedSolution>(serialized.projected_solution);
    // Runs before the LocationMap is constructed from these counts.
    check_nonzero_counts(projected.numbering.num_fields, projected.numbering.num_functions);
    SolutionData projection(std::move(projected.values.container),
                            fcm::LocationMap(std::move(projected.numbering.ids.container), projected.numbering.num_fields,
                                             projected.numbering.num_functions),
                            projected.degree);

    if (std::holds_alternative<v1::Placeholder>(serialized.block_location_map))
    {
        unknown_data_type();
    }
    NamedLocationMap location_map = to_class(std::get<v1::SerializedBlockLocationMap>(serialized.block_location_map));

    const auto& basis_options = std::get<v1::DefaultSolidFromVoxels>(serialized.solids).basis;
    // A variant is left without a value when an assignment to it throws. holds_alternative would
    // answer false for Placeholder then and let the empty variant pass, so this state is tested
    // first.
    if (basis_options.valueless_by_exception())
    {
        throw std::bad_variant_access();
    }
    if (std::holds_alternative<v1::Placeholder>(basis_options))
    {
        unknown_data_type();
    }

    SolutionMembers<3> members(std::move(dofs), std::move(projection), std::move(location_map),
                               std::move(mesh_assembly), legendre_basis(), std::move(voxelizations));
    // The last step before the members are moved away. Each part has been checked alone so far;
    // only here are sizes and ids compared across parts.
    check_consistency(model, members);
    return Solution<3>(std::move(members), std::move(model));
}

void serialize(std::ostream& stream, const Solution<3>& solution)
{
    if (!stream)
    {
        util::assertion_failed("stream", "cannot open stream");
    }
    // Encoded before the first write, so a solution that cannot be saved leaves the stream as it
    // was.
    const std::vector<std::byte> bytes = encode_solution(solution);
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Catches a write that the stream reported as failed, for instance on a full device.
    if (!stream)
    {
        log_throw("cannot write the solution to the stream");
    }
}

// Reads from the current position to the end of the stream, so nothing else can follow a solution
// in the same stream. A file that failed to open arrives as a bad stream and is reported by the
// first check.
template <> Solution<3> deserialize<Solution<3>>(std::istream& stream)
{
    if (!stream)
    {
        util::assertion_failed("stream", "cannot open stream");
    }
    std::vector<char> bytes = read_to_end(stream);
    v1::KvFile deserialized;
    Deserializer<std::vector<char>>(std::move(bytes)).deserialize(deserialized);
    if (deserialized.signature != v1::KvFile::KvSignature)
    {
        util::assertion_failed("deserialized.signature == v1::KvFile::KvSignature",
                               "unexpected solution file signature encountered");
    }
    // Throws std::bad_variant_access when the file holds something other than a serialized
    // solution.
    return to_class(std::move(std::get<v1::SerializedSolution>(deserialized.solution)));
}

std::shared_ptr<AbsSolution<3>> make_solution(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    // Ownership by a shared_ptr is required and not just convenient: rigid_body_element calls
    // shared_from_this on the solution.
    return std::make_shared<Solution<3>>(deserialize<Solution<3>>(stream));
}

void write_solution_file(const std::filesystem::path& path, const Solution<3>& solution)
{
    const std::filesystem::path folder = path.parent_path();
    // An empty folder means that the path is a bare file name in the current directory, for which
    // there is nothing to test.
    if (!folder.empty() && !std::filesystem::is_directory(folder))
    {
        util::assertion_failed("stream", "cannot open stream");
    }
    // Encoded before anything is touched: a solution that cannot be saved leaves the old file.
    const std::vector<std::byte> bytes = encode_solution(solution);
    // The callback writes to the path it is given and not to the target, so an error thrown in it
    // comes before the new content is complete.
    util::replace_file(path, "",
                       [&](const std::filesystem::path& beside)
                       {
                           std::ofstream stream(beside, std::ios::binary | std::ios::trunc);
                           if (!stream)
                           {
                               util::assertion_failed("stream", "cannot open stream");
                           }
                           stream.write(reinterpret_cast<const char*>(bytes.data()),
                                        static_cast<std::streamsize>(bytes.size()));
                           // Closing flushes the buffer, and a failure there shows only in the
                           // stream's state afterwards; testing before the close would miss bytes
                           // that never reached the disk.
                           stream.close();
                           if (!stream)
                           {
                               log_throw("cannot write the solution file " + path.string());
                           }
                       });
}

// write_solution_file takes a three-dimensional solution, so this body compiles only for D = 3,
// the one instantiation below.
template <std::size_t D> void Solution<D>::to_file(const std::filesystem::path& path) const
{
    write_solution_file(path, *this);
}

template void Solution<3>::to_file(const std::filesystem::path&) const;

} // namespace quenta::io
