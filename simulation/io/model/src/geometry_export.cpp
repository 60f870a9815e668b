/*
 * Puts the geometry a model refers to into one folder and returns the names under which it lies
 * there. Files are copied, and density fields are sampled into voxel domains and written as
 * .nii.gz. The exporter keeps a table from each name in use to its source, so that one source
 * keeps one name and two copied sources with the same file name do not overwrite each other. Files
 * that already lie in the folder should be reserved before the first copy, as names go to whoever
 * asks first.
 */
#include "quenta/io/geometry_export.h"

#include "quenta/util/logging.h"
#include "quenta/util/nifti.h"
#include "quenta/util/replace_file.h"
#include "quenta/util/voxel_domain.h"

#include <string_view>
#include <utility>

namespace quenta::io
{
namespace fs = std::filesystem;

// Replaces characters that are not allowed in file names and appends the suffix: id "a/b:c" with
// suffix "_1" gives "a_b_c_1". An empty id only causes a warning, and the result is then the
// suffix alone.
std::string check_illegal_and_correct_id(const std::string& id, const std::string& suffix)
{
    if (id.empty())
    {
        util::assertion_warning("not id.empty()",
                                "The domain defined by density field with id " + id +
                                    " is empty. The density id contains only illegal characters "
                                    "or might be empty.");
    }
    std::string corrected = id;
    for (char& c : corrected)
    {
        if (std::string_view("\\/:?\"<>*|").find(c) != std::string_view::npos)
        {
            c = '_';
        }
    }
    return corrected + suffix;
}

GeometryExport::GeometryExport(fs::path folder) : folder_(std::move(folder)) {}

void GeometryExport::reserve_in_place(const std::string& path)
{
    const fs::path source(path);
    // Ignores files outside the folder. The existence checks come first because equivalent()
    // reports an error when neither path exists.
    if (fs::is_regular_file(source) && fs::exists(folder_) &&
        fs::equivalent(source.parent_path().empty() ? fs::path(".") : source.parent_path(), folder_))
    {
        // Keeps the name for the file in place, so that a later source with the same name gets a
        // numbered one instead of replacing it.
        names_.emplace(source.filename().string(), source);
    }
}

// Finds a free name, or the one this source already has. If "part.stl" belongs to another file,
// "part_1.stl" is tried next, then "part_2.stl". The loop ends because the table is finite.
std::string GeometryExport::name_for(const fs::path& source)
{
    const std::string name = source.filename().string();
    std::string candidate = name;
    for (int k = 1;; ++k)
    {
        const auto it = names_.find(candidate);
        if (it == names_.end())
        {
            names_.emplace(candidate, source);
            return candidate;
        }
        // Compares the files and not the path texts, so two spellings of one path share one copy.
        if (fs::equivalent(it->second, source))
        {
            return candidate;
        }
        candidate = source.stem().string() + "_" + std::to_string(k) + source.extension().string();
    }
}

// Returns the name inside the folder. A missing file is no error: a warning is logged and the path
// comes back unchanged.
std::string GeometryExport::copy(const std::string& path)
{
    const fs::path source(path);
    if (!fs::is_regular_file(source))
    {
        util::user_log().warn("Geometry path \"{}\" points to a file that does not exist", path);
        return path;
    }
    const std::string name = name_for(source);
    const fs::path target = folder_ / name;
    // A file that already lies where it is to go is not copied onto itself.
    if (!(fs::exists(target) && fs::equivalent(source, target)))
    {
        util::replace_file(target, "",
                           [&source](const fs::path& beside)
                           { fs::copy_file(source, beside, fs::copy_options::overwrite_existing); });
    }
    return name;
}

std::string GeometryExport::density_field(const Denfield& field, const std::string& suffix)
{
    const std::string name = check_illegal_and_correct_id(field.id, suffix) + ".nii.gz";
    // Must come before the sampling, as the inside test of an unresolved field fails on its first
    // call.
    require_resolved(field);
    const auto& inside = field.is_inside;
    auto voxel_domain = util::make_voxel_domain(field.origin, field.lengths, field.num_voxels,
                                                [&inside](int i, int j, int k) {
                                                    return inside({i, j, k});
                                                });
    if (voxel_domain == nullptr)
    {
        util::assertion_failed("voxel_domain != nullptr",
                               "Cannot create voxel domain from DenField of id: " + field.id);
    }
    util::dump_to_nifti(*voxel_domain, (folder_ / name).string());
    // Recorded only after the file is written, because name_for compares recorded paths with
    // equivalent() on disk.
    names_.emplace(name, folder_ / name);
    return name;
}

GeometryReference GeometryExport::reference(const GeometryReference& geometry, const std::string& suffix)
{
    if (const auto* path = std::get_if<std::string>(&geometry))
    {
        return copy(*path);
    }
    return density_field(std::get<Denfield>(geometry), suffix);
}

BoundaryConditionGeometry GeometryExport::place(const BoundaryConditionGeometry& place,
                                                const std::string& suffix)
{
    if (const auto* path = std::get_if<std::string>(&place))
    {
        return copy(*path);
    }
    if (const auto* field = std::get_if<Denfield>(&place))
    {
        return density_field(*field, suffix);
    }
    if (const auto* surface = std::get_if<ExternalRegionSurface>(&place))
    {
        ExternalRegionSurface exported = *surface;
        // Only the optional boundary refers to geometry here; the rest of the surface is passed on
        // as it was.
        if (exported.extra_boundary)
        {
            exported.extra_boundary = reference(*exported.extra_boundary, suffix);
        }
        return exported;
    }
    return place;
}

// Uses a fresh exporter with an empty name table, as do the two functions below. Names given in
// one call are unknown to the next, so exports that must keep their names apart need one shared
// GeometryExport.
std::string copy_geometry_file(const std::string& path, const fs::path& folder)
{
    return GeometryExport(folder).copy(path);
}

std::string export_density_field(const Denfield& field, const fs::path& folder, const std::string& stem)
{
    return GeometryExport(folder).density_field(field, stem);
}

BoundaryConditionGeometry export_boundary_condition_place(const BoundaryConditionGeometry& place,
                                                          const fs::path& folder, const std::string& stem)
{
    return GeometryExport(folder).place(place, stem);
}

Rbe2Definition export_rbe2_definition(const Rbe2Definition& rbe2,
                                      const std::map<std::string, std::string>& ids, GeometryExport& geometry)
{
    Rbe2Definition exported = rbe2;
    // A domain id that is not in the map is kept as it is.
    if (const auto it = ids.find(rbe2.domain); it != ids.end())
    {
        exported.domain = it->second;
    }
    exported.interface_path = geometry.copy(rbe2.interface_path);
    return exported;
}

} // namespace quenta::io
