#pragma once

// Placing the geometry a model refers to next to a written model file: geometry files are copied
// into the folder, density fields written there as NIfTI images, and the references replaced by
// the bare names of those side files. Every side file is written beside its target and renamed
// over it once whole.

#include "quenta/io/boundary_values.h"
#include "quenta/io/couplings.h"
#include "quenta/io/geometry_reference.h"

#include <filesystem>
#include <map>
#include <string>

namespace quenta::io
{

// The id with each of \ / : ? " < > * | replaced by '_', followed by the suffix. An empty id is
// reported as a warning.
std::string check_illegal_and_correct_id(const std::string& id, const std::string& suffix);

// One export into one folder. It remembers which source went to which name, so that a file
// referred to twice is copied once and two different files of one name get distinct names.
class GeometryExport
{
public:
    explicit GeometryExport(std::filesystem::path folder);

    // Keeps the names of files that already lie in the folder for those files, so that no other
    // source is copied over them.
    void reserve_in_place(const std::string& path);

    // An existing regular file is copied into the folder (nothing to copy when it already lies
    // there) and its name in the folder returned; anything else is kept, with a warning.
    std::string copy(const std::string& path);

    // The density field as a NIfTI image named by its corrected id and the suffix; its name.
    std::string density_field(const Denfield& field, const std::string& suffix);

    // A path is copied, a density field written as an image; the result is a path either way.
    GeometryReference reference(const GeometryReference& geometry, const std::string& suffix);

    BoundaryConditionGeometry place(const BoundaryConditionGeometry& place, const std::string& suffix);

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::string name_for(const std::filesystem::path& source);

    std::filesystem::path folder_;
    // Name in the folder -> the source written under it.
    std::map<std::string, std::filesystem::path> names_;
};

// The single-call forms of the export steps.
std::string copy_geometry_file(const std::string& path, const std::filesystem::path& folder);
std::string export_density_field(const Denfield& field, const std::filesystem::path& folder,
                                 const std::string& stem);
BoundaryConditionGeometry export_boundary_condition_place(const BoundaryConditionGeometry& place,
                                                          const std::filesystem::path& folder,
                                                          const std::string& stem);

// The definition with its domain id mapped to the domain's exported id (an id no domain has is
// kept) and its interface geometry copied.
Rbe2Definition export_rbe2_definition(const Rbe2Definition& rbe2,
                                      const std::map<std::string, std::string>& ids,
                                      GeometryExport& geometry);

} // namespace quenta::io
