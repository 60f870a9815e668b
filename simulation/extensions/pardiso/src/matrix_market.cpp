/*
 * Loads Matrix Market coordinate matrices and vectors from text, and compresses sorted row indices
 * into CSR offsets. Both readers open the file, skip the comment lines, parse the size line and
 * then extract numbers until that fails. Only afterwards is the count compared with the declared
 * one, which is how a list that stops short is noticed. Matrix entries come back zero-based and in
 * file order, neither sorted nor merged, whereas to_CRS_rows demands sorted rows.
 */
#include "quenta/extensions/pardiso/matrix_market.h"

#include "count_text.h"
#include "quenta/util/logging.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <system_error>

namespace quenta::extensions::pardiso
{
namespace
{

std::ifstream open_matrix_market(const std::filesystem::path& path)
{
    std::ifstream file(path);
    if (!file.is_open())
        util::assertion_failed("file.is_open( )", "Could not open the Matrix Market file " + path.string());
    // The read loops stop at a malformed token; they must not depend on the user's locale.
    file.imbue(std::locale::classic());
    return file;
}

// The first line that does not begin with "%"; fails when the file has none.
std::string skip_matrix_market_comments(std::istream& file, const std::filesystem::path& path)
{
    std::string line;
    while (std::getline(file, line))
        if (line.empty() || line.front() != '%')
            return line;
    util::assertion_failed("size_line_found",
                           "The Matrix Market file " + path.string() + " has no size line");
}

// The numbers of the size line, missing ones 0; fails when it holds none.
template <std::size_t N>
std::array<std::uint64_t, N> read_size_line(const std::string& line, const std::filesystem::path& path)
{
    // A new stream starts with the global locale, not the file's, so the classic one is set again.
    std::istringstream stream(line);
    stream.imbue(std::locale::classic());
    std::array<std::uint64_t, N> sizes{};
    // Extraction stops at the first token that is not a number. A matrix size line "3 3" gives {3,
    // 3, 0}, which then matches only an empty entry list.
    std::size_t read = 0;
    while (read < N && stream >> sizes[read])
        ++read;
    if (!(read > 0))
        util::assertion_failed("size_line_found",
                               "The Matrix Market file " + path.string() + " has no size line");
    return sizes;
}

// The bytes left in the file after the size line: a declared count reserves no more entries
// than could be there.
std::uint64_t bytes_left(std::istream& file, const std::filesystem::path& path)
{
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(path, error);
    const auto position = file.tellg();
    // tellg returns -1 on a failed stream. Answering 0 only skips the reservation; the vectors
    // still grow as they are filled.
    if (error || position < 0)
        return 0;
    return size > static_cast<std::uint64_t>(position) ? size - static_cast<std::uint64_t>(position) : 0;
}

} // namespace

std::tuple<std::vector<double>, std::vector<int>, std::vector<int>>
read_matrix_market_matrix(const std::filesystem::path& path)
{
    std::ifstream file = open_matrix_market(path);
    const auto [num_rows, num_columns, num_lines] =
        read_size_line<3>(skip_matrix_market_comments(file, path), path);

    // "i j v" and a separator take at least six bytes.
    const std::uint64_t reserve = std::min(num_lines, bytes_left(file, path) / 6);
    std::vector<double> matrix;
    std::vector<int> rows;
    std::vector<int> columns;
    // Only a capacity hint: a size line that declares 1000000 entries with 600 bytes left reserves
    // 100.
    matrix.reserve(reserve);
    rows.reserve(reserve);
    columns.reserve(reserve);

    int i = 0;
    int j = 0;
    double v = 0.0;
    // A malformed token, or an index too large for int, ends the loop just as the end of the file
    // does; the count checks below catch the shortfall.
    while (file >> i >> j >> v)
    {
        // The file counts from 1. In a 3 x 3 matrix (3, 1) is stored as (2, 0), while (0, 1) and
        // (4, 1) are rejected; a 0 let through would become index -1.
        if (!(i >= 1 && static_cast<std::uint64_t>(i) <= num_rows && j >= 1 &&
              static_cast<std::uint64_t>(j) <= num_columns))
            util::assertion_failed("1 <= i <= num_rows and 1 <= j <= num_columns",
                                   "Entry " + to_string(rows.size() + 1) + " (" + std::to_string(i) + ", " +
                                       std::to_string(j) +
                                       ") lies outside the matrix size specified in the file (" +
                                       to_string(num_rows) + " x " + to_string(num_columns) + ")");
        rows.push_back(i - 1);
        columns.push_back(j - 1);
        matrix.push_back(v);
    }

    if (!(rows.size() == num_lines))
        util::assertion_failed("rows.size() == num_lines",
                               "Number of rows in the vector (" + to_string(rows.size()) +
                                   ") does not coincide with the number of rows specified in the file");
    if (!(columns.size() == num_lines))
        util::assertion_failed("columns.size() == num_lines",
                               "Number of columns in the vector does not coincide with the number of columns "
                               "specified in the file");
    if (!(matrix.size() == num_lines))
        util::assertion_failed(
            "matrix.size() == num_lines",
            "Number of lines in the matrix does not coincide with the number of lines specified in the file");
    return {std::move(matrix), std::move(rows), std::move(columns)};
}

std::vector<double> read_matrix_market_vector(const std::filesystem::path& path)
{
    std::ifstream file = open_matrix_market(path);
    const auto [num_row, num_columns] = read_size_line<2>(skip_matrix_market_comments(file, path), path);

    // A value and a separator take at least two bytes.
    std::vector<double> vector;
    vector.reserve(std::min(num_row, bytes_left(file, path) / 2));
    double value = 0.0;
    // The size line "4 1" demands exactly four values; a fifth is read too and fails the check
    // below just as a missing one does.
    while (file >> value)
        vector.push_back(value);

    if (!(vector.size() == num_row))
        util::assertion_failed("vector.size() == num_row",
                               "Number of rows in the vector (" + to_string(vector.size()) +
                                   ") does not coincide with the number of rows specified in the file (" +
                                   to_string(num_row) + ")");
    return vector;
}

// The entries of row r occupy offsets[r] up to, but not including, offsets[r + 1]. Rows {0, 0, 2}
// give {0, 2, 2, 3}, where the equal pair marks row 1 as empty. The result ends at the last row
// that has an entry, so empty rows after it are not represented.
std::vector<int> to_CRS_rows(const std::vector<int>& rows)
{
    if (rows.empty())
        return {0};
    // In sorted order the first index is the smallest, so testing it alone rules out negative
    // ones.
    if (!(rows.front() >= 0 && std::is_sorted(rows.begin(), rows.end())))
        util::assertion_failed("std::is_sorted( rows ) and rows.front( ) >= 0",
                               "the row indices must be sorted and not negative");
    if (!(rows.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max())))
        util::assertion_failed("rows.size( ) <= std::numeric_limits<int>::max( )",
                               "too many entries for 32-bit row offsets");
    std::vector<int> offsets;
    offsets.reserve(static_cast<std::size_t>(rows.back()) + 2);
    // Leading empty rows and the first filled row all start at 0: a first index of 2 writes three
    // zeros.
    offsets.assign(static_cast<std::size_t>(rows.front()) + 1, 0);
    // Moving on to a later row writes k once for each row passed, empty ones included; equal
    // neighbours write nothing.
    for (std::size_t k = 1; k < rows.size(); ++k)
        for (int row = rows[k - 1]; row < rows[k]; ++row)
            offsets.push_back(static_cast<int>(k));
    offsets.push_back(static_cast<int>(rows.size()));
    return offsets;
}

} // namespace quenta::extensions::pardiso
