#pragma once

// Saving and loading solutions: a solution becomes the records of a version 1 solution file and
// back. Loading rebuilds only the mesh assembly (from the stored voxel domains and the model's
// discretization) and sets the integrated Legendre basis; it never voxelizes, numbers or solves.
//
// A solution file is outside input: besides the record checks of the format, everything the
// queries later rely on (value counts against grids, id ranges, counts against the model, the
// model itself) is checked before the solution is built.

#include "quenta/io/solution.h"
#include "quenta/io/solution_file_records.h"

#include <filesystem>
#include <istream>
#include <memory>
#include <ostream>

namespace quenta::io
{

// The records of the solution; refuses a solution whose counts do not fit the file's bytes
// (degrees from 6 on).
v1::KvFile to_serialized(const Solution<3>& solution);

// The solution of the records, after every check; takes their containers over.
Solution<3> to_class(v1::SerializedSolution serialized);

// Appends the file bytes of the solution to the stream.
void serialize(std::ostream& stream, const Solution<3>& solution);

// Reads the stream to its end and rebuilds the solution.
template <typename T> T deserialize(std::istream& stream);
template <> Solution<3> deserialize<Solution<3>>(std::istream& stream);

// Loads a solution file.
std::shared_ptr<AbsSolution<3>> make_solution(const std::filesystem::path& path);

// Writes the solution file beside the target, checks the write and renames it over the target:
// a failure leaves an earlier file byte for byte. A missing folder fails with "cannot open
// stream".
void write_solution_file(const std::filesystem::path& path, const Solution<3>& solution);

} // namespace quenta::io
