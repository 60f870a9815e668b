#pragma once

// Sparse systems stored as Matrix Market text: a coordinate matrix, a dense vector, and the row
// offsets of coordinate rows. The banner and comment lines are skipped; qualifiers such as
// "symmetric" or "pattern" are not interpreted and every value is read as a real number. Indices
// in the file count from 1, the results from 0. Failures throw std::runtime_error through the
// failure habit.

#include <filesystem>
#include <tuple>
#include <vector>

namespace quenta::extensions::pardiso
{

// (values, rows, columns) of the entries in file order.
std::tuple<std::vector<double>, std::vector<int>, std::vector<int>>
read_matrix_market_matrix(const std::filesystem::path& path);

std::vector<double> read_matrix_market_vector(const std::filesystem::path& path);

// The CSR row offsets of entries sorted by row: offsets[r] is the first entry of row r, with
// rows 0 to the last row index (a row without entries gets an empty range); {0} for no entries.
std::vector<int> to_CRS_rows(const std::vector<int>& rows);

} // namespace quenta::extensions::pardiso
