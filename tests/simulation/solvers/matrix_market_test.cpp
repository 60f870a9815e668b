/*
 * Writes small Matrix Market texts into a scratch folder and checks what the matrix and vector
 * readers return, or with which condition and message they fail. Matrix entries come back as
 * separate value, row and column arrays with zero-based indices, and to_CRS_rows turns the row
 * array into CSR offsets. The expected failure texts are spelled out here, so a reworded message
 * or condition in the readers needs the same change in these tests.
 */
#include "quenta/extensions/pardiso/matrix_market.h"

#include "../util/log_capture.h"
#include "../util/scratch_folder.h"

#include <gtest/gtest.h>

namespace
{

using namespace quenta::extensions::pardiso;

TEST(MatrixMarket, ReadsCoordinateMatrix)
{
    ScratchFolder scratch;
    // The numbers are written as 4.0, -1 and 4e0, and the last entry is split by several spaces
    // and a tab, since the reader has to accept all of these. Indices in the text start at 1: the
    // entry 2 3 -1.5 comes back as row 1, column 2.
    write_bytes(scratch / "a.mtx", "%%MatrixMarket matrix coordinate real symmetric\n% a comment\n"
                                   "3 3 5\n1 1 4.0\n1 2 -1\n2 2 4e0\n2 3 -1.5\n3   3\t4\n");
    const auto [values, rows, columns] = read_matrix_market_matrix(scratch / "a.mtx");
    EXPECT_EQ(values, (std::vector<double>{4.0, -1.0, 4.0, -1.5, 4.0}));
    EXPECT_EQ(rows, (std::vector<int>{0, 0, 1, 1, 2}));
    EXPECT_EQ(columns, (std::vector<int>{0, 1, 1, 2, 2}));
    // Rows 0, 1 and 2 hold 2, 2 and 1 entries, and the running sums are 0, 2, 4, 5.
    EXPECT_EQ(to_CRS_rows(rows), (std::vector<int>{0, 2, 4, 5}));
}

TEST(MatrixMarket, MatrixFailures)
{
    ScratchFolder scratch;
    struct Case
    {
        const char* name;
        std::string text;
        std::string condition;
        std::string message;
    };
    // Built after scratch because two messages contain the full path of m.mtx. The huge count is
    // 2^64 - 1 and must end in a count mismatch after one entry, not in an attempt to allocate
    // that many. In the last case the blank line stands where the size is due, and the reader must
    // not go on and take 1 1 1 as the size.
    const std::vector<Case> cases{
        {"fewer entries than declared", "%%MatrixMarket\n3 3 5\n1 1 1\n2 2 1\n3 3 1\n",
         "rows.size() == num_lines",
         "Number of rows in the vector (3) does not coincide with the number of rows specified in the file"},
        {"more entries than declared", "3 3 1\n1 1 1\n2 2 1\n", "rows.size() == num_lines",
         "Number of rows in the vector (2) does not coincide with the number of rows specified in the file"},
        {"a huge count in a tiny file", "3 3 18446744073709551615\n1 1 1\n", "rows.size() == num_lines",
         "Number of rows in the vector (1) does not coincide with the number of rows specified in the file"},
        {"a row beyond the size", "3 3 2\n1 1 1\n4 1 1\n", "1 <= i <= num_rows and 1 <= j <= num_columns",
         "Entry 2 (4, 1) lies outside the matrix size specified in the file (3 x 3)"},
        {"a column of 0", "3 3 1\n1 0 1\n", "1 <= i <= num_rows and 1 <= j <= num_columns",
         "Entry 1 (1, 0) lies outside the matrix size specified in the file (3 x 3)"},
        {"no size line", "%%MatrixMarket\n% only comments\n", "size_line_found",
         "The Matrix Market file " + (scratch / "m.mtx").string() + " has no size line"},
        {"an empty size line", "%%MatrixMarket\n\n1 1 1\n", "size_line_found",
         "The Matrix Market file " + (scratch / "m.mtx").string() + " has no size line"},
    };
    // The cases overwrite one and the same m.mtx, the name the expected messages carry.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        write_bytes(scratch / "m.mtx", c.text);
        expect_failure([&] { read_matrix_market_matrix(scratch / "m.mtx"); }, c.condition, c.message);
    }
    expect_failure([&] { read_matrix_market_matrix(scratch / "missing.mtx"); }, "file.is_open( )",
                   "Could not open the Matrix Market file " + (scratch / "missing.mtx").string());
}

TEST(MatrixMarket, ReadsVector)
{
    ScratchFolder scratch;
    write_bytes(scratch / "b.mtx", "%%MatrixMarket matrix array real general\n3 1\n1.5\n-2\n3e-1\n");
    EXPECT_EQ(read_matrix_market_vector(scratch / "b.mtx"), (std::vector<double>{1.5, -2.0, 0.3}));

    write_bytes(scratch / "short.mtx", "%%MatrixMarket matrix array real general\n3 1\n1.5\n-2\n");
    expect_failure(
        [&] { read_matrix_market_vector(scratch / "short.mtx"); }, "vector.size() == num_row",
        "Number of rows in the vector (2) does not coincide with the number of rows specified in the "
        "file (3)");
    // The declared size is the largest unsigned 64-bit value, and the message has to show it
    // unchanged.
    write_bytes(scratch / "huge.mtx", "18446744073709551615 1\n1\n");
    expect_failure(
        [&] { read_matrix_market_vector(scratch / "huge.mtx"); }, "vector.size() == num_row",
        "Number of rows in the vector (1) does not coincide with the number of rows specified in the "
        "file (18446744073709551615)");
    expect_failure([&] { read_matrix_market_vector(scratch / "missing.mtx"); }, "file.is_open( )",
                   "Could not open the Matrix Market file " + (scratch / "missing.mtx").string());
}

TEST(MatrixMarket, RowOffsets)
{
    // {0, 2, 2} gives {0, 1, 1, 3}: one entry in row 0, none in row 1, two in row 2. The last
    // index sets the number of rows, so empty rows after it cannot be expressed, and no entries at
    // all give the single offset 0.
    const std::vector<std::pair<std::vector<int>, std::vector<int>>> cases{
        {{0, 0, 1, 2, 2}, {0, 2, 3, 5}},
        {{0}, {0, 1}},
        {{}, {0}},
        // Rows without entries get empty ranges, leading ones included.
        {{0, 2, 2}, {0, 1, 1, 3}},
        {{1, 1}, {0, 0, 2}},
    };
    for (const auto& [rows, offsets] : cases)
        EXPECT_EQ(to_CRS_rows(rows), offsets);
    expect_failure(
        [] {
            to_CRS_rows({1, 0});
        },
        "std::is_sorted( rows ) and rows.front( ) >= 0", "the row indices must be sorted and not negative");
}

} // namespace
