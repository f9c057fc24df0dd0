/*
 * Exercises reading and writing of QSTable columns against small fixture files whose every value
 * is known in advance. A fixture is a text header plus a data file stored column after column; a
 * test opens it, makes one call with stderr captured, then compares the returned count or error
 * code, the exact messages, the caller's arrays and often the whole data file. Arrays are
 * prefilled with a marker so that slots a call must leave alone can be checked. Stderr capture
 * does not nest, so tables are opened before a call is captured. Larger cases cover buffered
 * reads, failing writes, mixed row lists and offsets beyond 32 bits.
 */
#include "QSTable.h"

#include "ByteOrder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quarno {}
using namespace quarno;

using quarno_test::ScratchDir;
using quarno_test::fileExists;
using quarno_test::floatBytes;
using quarno_test::readFile;
using quarno_test::writeFile;

namespace {

// Stands for "not written by the call"; its byte-swapped image is another
// number, so a stray swap of an untouched slot shows.
const float kUntouched = -7777.25f;
const uint64_t kMax64 = UINT64_MAX;

// Every value of a fixture table is distinct, non-zero and exact in float32.
float valueAt(uint32_t column, uint64_t row)
{
    // Columns start 4,000,000 apart, so valueAt(2, 0) is 8000001. Values stay distinct while a
    // table has at most 4,000,000 rows, and exact while they do not exceed 2^24 = 16,777,216,
    // which holds for up to four such columns.
    return static_cast<float>(column * 4000000ULL + row + 1);
}

float swapped(float value) { return floatSwap(reinterpret_cast<const char*>(&value)); }

// Builds the data file's layout in memory: all rows of column 0, then all of column 1, and so on.
// Column c, row r is therefore element c * rows + r, an index the tests use again when they patch
// the image.
std::vector<float> initialImage(uint32_t columns, uint64_t rows)
{
    std::vector<float> image;
    for (uint32_t c = 0; c < columns; ++c)
        for (uint64_t r = 0; r < rows; ++r)
            image.push_back(valueAt(c, r));
    return image;
}

std::string imageBytes(const std::vector<float>& image, bool bigEndian)
{
    std::string bytes = floatBytes(image);
    // Each group of four bytes is reversed on its own, so values keep their places and only their
    // byte order changes.
    if (bigEndian)
        for (std::size_t i = 0; i < bytes.size(); i += 4)
            std::reverse(bytes.begin() + i, bytes.begin() + i + 4);
    return bytes;
}

// Writes dir/name.bin.head, and the data file holding valueAt(c, r) in the
// given byte order unless withData is false; returns the data file's path.
std::string writeFixture(const ScratchDir& dir, const std::string& name, uint32_t columns,
                         uint64_t rows, const std::string& order = "little", bool withData = true)
{
    const std::string locator = dir.file(name + ".bin");
    // The header has one item per line: type, column count, row count, byte order, then the column
    // names. Two columns of three rows give "float", "2", "3", "little", "c0", "c1".
    std::string header = "float\n" + std::to_string(columns) + "\n" + std::to_string(rows) +
                         "\n" + order + "\n";
    for (uint32_t c = 0; c < columns; ++c)
        header += "c" + std::to_string(c) + "\n";
    writeFile(locator + ".head", header);
    // Only the order "big" reverses the bytes; another word, such as "unknown", goes into the
    // header while the data stays unreversed.
    if (withData)
        writeFile(locator, imageBytes(initialImage(columns, rows), order == "big"));
    return locator;
}

// Messages printed while opening are captured and dropped, so a later capture holds only the
// output of the call under test. Google Test allows one stderr capture at a time, hence this must
// not be called inside stderrOf.
QSTable openTable(const std::string& locator)
{
    testing::internal::CaptureStderr();
    QSTable table(locator, "", "");
    testing::internal::GetCapturedStderr();
    return table;
}

// The action runs before this returns, so a result it assigns through a reference capture is ready
// for the checks that follow. The action must not start a stderr capture of its own.
template <typename F>
std::string stderrOf(F&& action)
{
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

// One array of `size` untouched slots per listed column, and their pointers.
struct Arrays {
    // The pointers lead into the inner vectors and stay valid only while those are not resized. A
    // copied Arrays would carry pointers to the slots of the original, so it is passed around
    // through data() instead.
    Arrays(std::size_t count, std::size_t size)
        : values(count, std::vector<float>(size, kUntouched))
    {
        for (auto& v : values)
            pointers.push_back(v.data());
    }
    float** data() { return pointers.data(); }
    std::vector<std::vector<float>> values;
    std::vector<float*> pointers;
};

bool isOneReadFailureLine(const std::string& err)
{
    // rfind with position 0 can match only at the start, which makes it a prefix test. One newline
    // in total, and that at the end, rules out a second message about the same failure.
    return err.rfind("Cannot read binary file ", 0) == 0 &&
           std::count(err.begin(), err.end(), '\n') == 1 && err.back() == '\n';
}

} // namespace

TEST(GetColumn, SingleColumnRanges)
{
    // 3 columns of 8 rows.
    const struct {
        const char* name;
        int32_t column;
        int32_t fromRow;
        int32_t toRow;
        // Rows read on success, otherwise a negative code: in these tests -2 goes with file
        // failures, -3 with refused row counts or ranges, -4 with a bad column or toRow.
        int32_t result;
        // The complete stderr text, not a fragment; an empty string demands silence.
        const char* err;
        // The table row expected in out[0]. For the range 2 to 4 it is 2 and the result is 3, so
        // elements 0 to 2 hold rows 2, 3 and 4.
        uint64_t firstRow;
    } cases[] = {
        {"whole column", 1, -1, -1, 8, "", 0},
        {"last column", 2, 0, -1, 8, "", 0},
        {"middle rows", 0, 2, 4, 3, "", 2},
        {"negative fromRow is 0", 2, -5, 2, 3, "", 0},
        {"one row", 1, 7, 7, 1, "", 7},
        {"toRow past the end", 1, 3, 100, 5,
         "Warning: Invalid request of toRow:100 lowered to 7\n", 3},
        {"fromRow at the end", 1, 8, 20, 0, "Warning: Invalid request of toRow:20 lowered to 7\n",
         8},
        {"empty range", 1, 5, 4, 0, "", 5},
        {"reversed range", 1, 6, 4, -3, "Cannot be requested more than 1000000000 row lines\n", 0},
        {"one row over the limit", 1, 0, 1000000000, -3,
         "Cannot be requested more than 1000000000 row lines\n", 0},
        {"exactly the limit", 1, 0, 999999999, 8,
         "Warning: Invalid request of toRow:999999999 lowered to 7\n", 0},
        {"negative toRow", 1, 0, -2, -4, "Invalid toRow parameter:-2\n", 0},
        {"column -1", -1, 0, -1, -4, "Invalid Column Id: -1\n", 0},
        {"column past the last", 3, 0, -1, -4, "Invalid Column Id: 3\n", 0},
    };
    ScratchDir dir;
    // One table serves all cases, which works because reads must not change it; the comparison
    // after the loop confirms that.
    const std::string locator = writeFixture(dir, "t", 3, 8);
    QSTable table = openTable(locator);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Twelve slots are four more than the table has rows, so a read that runs past the last
        // row would overwrite a marker.
        std::vector<float> out(12, kUntouched);
        int32_t result = 0;
        const std::string err =
            stderrOf([&] { result = table.getColumn(c.column, out.data(), c.fromRow, c.toRow); });
        EXPECT_EQ(err, c.err);
        // The row limit applies to the range as requested, before toRow is lowered: 0 to 999999999
        // is exactly 1000000000 rows, is accepted and yields 8, while one row more gives -3. Rows
        // 5 to 4 count as 0 and succeed; 6 to 4 would count as -1 and is refused with the limit's
        // message.
        ASSERT_EQ(result, c.result);
        for (int32_t k = 0; k < 12; ++k) {
            // With a negative result the condition k < result is false throughout, so the same
            // loop demands that a refused call left the array alone.
            const float expected = k < result ? valueAt(c.column, c.firstRow + k) : kUntouched;
            EXPECT_EQ(out[k], expected) << "element " << k;
        }
    }
    EXPECT_EQ(readFile(locator), imageBytes(initialImage(3, 8), false));
}

TEST(GetColumn, SingleColumnOnDegenerateTables)
{
    const struct {
        const char* name;
        uint32_t columns;
        uint64_t rows;
        bool withData;
        int32_t column;
        // With no rows there is no last row for -1 to stand for, so the first case expects it to
        // be reported as an invalid toRow instead of an empty read.
        int32_t toRow;
        int32_t result;
        // The @ marks where the table's locator belongs; it is filled in at the comparison, since
        // the scratch path is known only at run time.
        const char* err;
    } cases[] = {
        {"no rows, toRow -1", 2, 0, true, 0, -1, -4, "Invalid toRow parameter:-1\n"},
        {"no columns", 0, 4, true, 0, -1, -4, "Invalid Column Id: 0\n"},
        {"no data file", 2, 4, false, 0, -1, -2, "Cannot open binary file@\n"},
        // The file is looked at before the column.
        {"no data file, bad column", 2, 4, false, 7, -1, -2, "Cannot open binary file@\n"},
        // The limit is checked before the file is opened.
        {"no data file, over the limit", 2, 4, false, 0, 1000000000, -3,
         "Cannot be requested more than 1000000000 row lines\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        // The header is written in all cases, so a table without data still knows its column and
        // row counts and the failure concerns the data file alone.
        const std::string locator = writeFixture(dir, "t", c.columns, c.rows, "little", c.withData);
        QSTable table = openTable(locator);
        std::vector<float> out(4, kUntouched);
        int32_t result = 0;
        EXPECT_EQ(stderrOf([&] { result = table.getColumn(c.column, out.data(), 0, c.toRow); }),
                  quarno_test::expandDir(c.err, locator));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(out, std::vector<float>(4, kUntouched));
    }
}

TEST(GetColumn, ListFormRanges)
{
    // 3 columns of 8 rows.
    const struct {
        const char* name;
        std::vector<uint32_t> columns;
        uint64_t fromRow;
        uint64_t toRow;
        // Rows per column, not values in total: three whole columns of 8 rows give 8. Skipped
        // columns do not lower it.
        int32_t result;
        const char* err;
    } cases[] = {
        {"columns out of order and repeated", {2, 0, 0, 1}, 1, 5, 5, ""},
        {"whole columns", {0, 1, 2}, 0, 7, 8, ""},
        {"invalid column skipped", {1, 3, 0, 4000000000u}, 2, 3, 2,
         "Invalid Column Id\nInvalid Column Id\n"},
        {"lowered once for all columns", {0, 2}, 5, 50, 3,
         "Warning: Invalid request of toRow:50 lowered to 7\n"},
        {"fromRow at the end", {0, 2}, 8, 9, 0,
         "Warning: Invalid request of toRow:9 lowered to 7\n"},
        {"empty range", {0, 1}, 4, 3, 0, ""},
        {"reversed range", {0}, 5, 3, -3, "Cannot be requested more than 250000000 row lines\n"},
        {"one row over the limit", {0}, 0, 250000000, -3,
         "Cannot be requested more than 250000000 row lines\n"},
        {"exactly the limit", {1}, 0, 249999999, 8,
         "Warning: Invalid request of toRow:249999999 lowered to 7\n"},
        {"range starting past the end", {1}, 10, 12, -3,
         "Warning: Invalid request of toRow:12 lowered to 7\n"
         "Error: Invalid range fromRow: 10 toRow: 7\n"},
        // Ten rows as passed, but far beyond the table: refused after lowering,
        // never read as a range that wrapped around.
        {"range near the top of 64 bits", {1}, kMax64 - 9, kMax64, -3,
         "Warning: Invalid request of toRow:18446744073709551615 lowered to 7\n"
         "Error: Invalid range fromRow: 18446744073709551606 toRow: 7\n"},
    };
    ScratchDir dir;
    const std::string locator = writeFixture(dir, "t", 3, 8);
    QSTable table = openTable(locator);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each list entry has its own array, so column 0 listed twice must fill two arrays with
        // the same values.
        Arrays out(c.columns.size(), 12);
        int32_t result = 0;
        const uint32_t nColumns = static_cast<uint32_t>(c.columns.size());
        const std::string err = stderrOf([&] {
            result = table.getColumn(c.columns.data(), nColumns, c.fromRow, c.toRow, out.data());
        });
        EXPECT_EQ(err, c.err);
        // Lowering decides between an empty and a refused range. Rows 8 to 9 become 8 to 7, which
        // is 0 rows and a result of 0; rows 10 to 12 become 10 to 7, a negative count, and give
        // -3.
        ASSERT_EQ(result, c.result);
        for (std::size_t i = 0; i < c.columns.size(); ++i) {
            const uint32_t column = c.columns[i];
            for (int32_t k = 0; k < 12; ++k) {
                // An id outside the table leaves its own array untouched while the entries around
                // it are still read. The id 4000000000 does not fit a signed 32-bit integer, so a
                // signed comparison could let it through.
                const bool read = column < 3 && k < result;
                const float expected = read ? valueAt(column, c.fromRow + k) : kUntouched;
                EXPECT_EQ(out.values[i][k], expected) << "entry " << i << " element " << k;
            }
        }
    }
}

TEST(GetColumn, ListFormWithoutDataFile)
{
    ScratchDir dir;
    const std::string locator = writeFixture(dir, "t", 2, 4, "little", false);
    QSTable table = openTable(locator);
    const uint32_t columns[] = {0};
    Arrays out(1, 4);
    int32_t result = 0;
    EXPECT_EQ(stderrOf([&] { result = table.getColumn(columns, 1, 0, 3, out.data()); }),
              "Cannot open binary file" + locator + "\n");
    EXPECT_EQ(result, -2);
    // The limit comes first.
    EXPECT_EQ(stderrOf([&] { result = table.getColumn(columns, 1, 0, 250000000, out.data()); }),
              "Cannot be requested more than 250000000 row lines\n");
    EXPECT_EQ(result, -3);
    // A failed read must not bring the data file into being.
    EXPECT_FALSE(fileExists(locator));
}

TEST(GetColumnList, RowListsPickSlots)
{
    // 3 columns of 8 rows.
    const struct {
        const char* name;
        std::vector<uint32_t> columns;
        std::vector<uint64_t> rows;
        // Values read over all columns, unlike the range form: columns 0 and 2 with four rows give
        // 8. With rows 1, 8 and 3, row 8 is invalid in both columns, leaving 2 * 2 = 4 and the
        // warning printed twice.
        int32_t result;
        const char* err;
    } cases[] = {
        {"rows out of order", {0, 2}, {5, 2, 0, 7}, 8, ""},
        {"row equal to the row count", {2, 0}, {1, 8, 3}, 4,
         "Warning: Invalid list request:8\nWarning: Invalid list request:8\n"},
        {"huge row", {1}, {kMax64, 0}, 1, "Warning: Invalid list request:18446744073709551615\n"},
        {"invalid column", {3, 1}, {6, 6}, 2, "Invalid Column Id\n"},
        {"empty row list", {0, 1}, {}, 0, ""},
    };
    ScratchDir dir;
    const std::string locator = writeFixture(dir, "t", 3, 8);
    QSTable table = openTable(locator);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arrays out(c.columns.size(), c.rows.size());
        int32_t result = 0;
        const uint32_t nColumns = static_cast<uint32_t>(c.columns.size());
        const int32_t nRows = static_cast<int32_t>(c.rows.size());
        const std::string err = stderrOf([&] {
            result = table.getColumnList(c.columns.data(), nColumns, c.rows.data(), nRows,
                                         out.data());
        });
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(result, c.result);
        for (std::size_t i = 0; i < c.columns.size(); ++i) {
            for (std::size_t j = 0; j < c.rows.size(); ++j) {
                // Slot j belongs to rows[j] even when an earlier row was invalid. For rows 1, 8, 3
                // the third value stays in slot 2 and slot 1 keeps the marker; results are not
                // closed up.
                const bool read = c.columns[i] < 3 && c.rows[j] < 8;
                EXPECT_EQ(out.values[i][j], read ? valueAt(c.columns[i], c.rows[j]) : kUntouched)
                    << "entry " << i << " slot " << j;
            }
        }
    }
}

TEST(GetColumnList, LongListsAreRefusedBeforeAnythingElse)
{
    ScratchDir dir;
    const std::string locator = writeFixture(dir, "t", 2, 4, "little", false);
    QSTable table = openTable(locator);
    const uint32_t columns[] = {0};
    // The second count is negative and is refused like one that is too large, so it can never be
    // turned into a huge unsigned length.
    for (int32_t count : {250000001, -1}) {
        SCOPED_TRACE("row count " + std::to_string(count));
        int32_t result = 0;
        EXPECT_EQ(stderrOf([&] {
                      // Null row and value pointers are passed on purpose: the count has to be
                      // rejected before either is used. The data file is missing too, and the
                      // expected message shows that the limit is checked ahead of opening it.
                      result = table.getColumnList(columns, 1, nullptr, count, nullptr);
                  }),
                  "Cannot be requested more than 250000000 row lines\n");
        EXPECT_EQ(result, -3);
        EXPECT_EQ(stderrOf([&] {
                      result = table.putColumnList(columns, 1, nullptr, count, nullptr);
                  }),
                  "Cannot be put more than 250000000 row lines\n");
        EXPECT_EQ(result, -3);
    }
    // With an acceptable count the same table reports the missing file, so the refusals above came
    // from the count.
    const uint64_t rows[] = {0};
    Arrays out(1, 1);
    int32_t result = 0;
    EXPECT_EQ(stderrOf([&] { result = table.getColumnList(columns, 1, rows, 1, out.data()); }),
              "Cannot open binary file" + locator + "\n");
    EXPECT_EQ(result, -2);
}

namespace {

// A row list mixing ascending runs (dense and with small gaps), repeats,
// descending steps and rows beyond a 40-row table.
const std::vector<uint64_t> kMixedRows = {3,  4,  5, 6, 6, 6,  2,  10, 11, 13, 40, 14, 15,
                                          0,  39, 38, 39, 1000, 20, 21, 22, 22, 21, 0, 1};
// Column 5 does not exist in the three-column fixtures, and column 1 appears twice, which matters
// for writes because the later entry must win.
const std::vector<uint32_t> kMixedColumns = {1, 5, 0, 1, 2};
const uint32_t kMixedColumnCount = static_cast<uint32_t>(kMixedColumns.size());
const int32_t kMixedRowCount = static_cast<int32_t>(kMixedRows.size());

} // namespace

TEST(GetColumnList, MixedRowListMatchesEachValue)
{
    ScratchDir dir;
    const std::string locator = writeFixture(dir, "t", 3, 40);
    QSTable table = openTable(locator);
    Arrays out(kMixedColumns.size(), kMixedRows.size());
    int32_t result = 0;
    const std::string err = stderrOf([&] {
        result = table.getColumnList(kMixedColumns.data(), kMixedColumnCount, kMixedRows.data(),
                                     kMixedRowCount, out.data());
    });
    // Four valid columns, 23 valid rows each; two warnings per valid column.
    EXPECT_EQ(result, 4 * 23);
    const std::string rowWarnings =
        "Warning: Invalid list request:40\nWarning: Invalid list request:1000\n";
    // Messages follow the column list: row warnings for column 1, the refusal of column 5, then
    // warnings for 0, 1 and 2. The invalid column adds no row warnings of its own.
    EXPECT_EQ(err, rowWarnings + "Invalid Column Id\n" + rowWarnings + rowWarnings + rowWarnings);
    for (std::size_t i = 0; i < kMixedColumns.size(); ++i) {
        for (std::size_t j = 0; j < kMixedRows.size(); ++j) {
            const bool read = kMixedColumns[i] < 3 && kMixedRows[j] < 40;
            const float expected = read ? valueAt(kMixedColumns[i], kMixedRows[j]) : kUntouched;
            EXPECT_EQ(out.values[i][j], expected) << "entry " << i << " slot " << j;
        }
    }
}

TEST(ColumnAccess, ShortDataFileIsAReadFailure)
{
    // 2 columns of 3 rows: 24 bytes; every shorter prefix, whole values or not.
    for (std::size_t length = 0; length <= 24; ++length) {
        SCOPED_TRACE("data file of " + std::to_string(length) + " bytes");
        ScratchDir dir;
        const std::string locator = writeFixture(dir, "t", 2, 3);
        // The full fixture is cut to its first length bytes, while the header still promises 24.
        writeFile(locator, imageBytes(initialImage(2, 3), false).substr(0, length));
        QSTable table = openTable(locator);

        for (int32_t column = 0; column < 2; ++column) {
            SCOPED_TRACE("single form, column " + std::to_string(column));
            std::vector<float> out(3, kUntouched);
            int32_t result = 0;
            const std::string err =
                stderrOf([&] { result = table.getColumn(column, out.data(), 1, 2); });
            // Reading rows 1 to 2 needs the file to reach the end of row 2: 12 bytes for column 0
            // and 24 for column 1. At 14 bytes the first therefore succeeds and the second fails.
            const bool complete = length >= (column * 3u + 3) * 4;
            if (complete) {
                EXPECT_EQ(result, 2);
                EXPECT_EQ(err, "");
                EXPECT_EQ(out[1], valueAt(column, 2));
            } else {
                EXPECT_EQ(result, -2);
                EXPECT_TRUE(isOneReadFailureLine(err)) << err;
            }
        }
        {
            SCOPED_TRACE("list form");
            const uint32_t columns[] = {1, 0};
            Arrays out(2, 2);
            int32_t result = 0;
            const std::string err =
                stderrOf([&] { result = table.getColumn(columns, 2, 0, 1, out.data()); });
            // The last byte needed belongs to column 1, row 1, the fifth value in the file, so 20
            // bytes suffice. Below that the whole call fails with -2, even when column 0 could be
            // read.
            if (length >= 20) {
                EXPECT_EQ(result, 2);
                EXPECT_EQ(out.values[0][1], valueAt(1, 1));
                EXPECT_EQ(out.values[1][1], valueAt(0, 1));
            } else {
                EXPECT_EQ(result, -2);
                EXPECT_TRUE(isOneReadFailureLine(err)) << err;
            }
        }
        {
            SCOPED_TRACE("row list");
            const uint32_t columns[] = {0, 1};
            const uint64_t rows[] = {2, 0};
            Arrays out(2, 2);
            int32_t result = 0;
            const std::string err =
                stderrOf([&] { result = table.getColumnList(columns, 2, rows, 2, out.data()); });
            // Row 2 of column 1 is the last value in the file, so only the complete 24 bytes will
            // do. The list names that row first, so the need does not follow from the last entry.
            if (length >= 24) {
                EXPECT_EQ(result, 4);
                EXPECT_EQ(out.values[1][0], valueAt(1, 2));
            } else {
                EXPECT_EQ(result, -2);
                EXPECT_TRUE(isOneReadFailureLine(err)) << err;
            }
        }
    }
}

namespace {

// Index of the first element of actual that differs from expected, or -1.
long firstMismatch(const float* actual, const std::vector<float>& expected)
{
    // Large arrays are searched for one differing index instead of being checked element by
    // element, which keeps a failure to a single line. actual must hold at least expected.size()
    // elements.
    for (std::size_t k = 0; k < expected.size(); ++k)
        if (!(actual[k] == expected[k]))
            return static_cast<long>(k);
    return -1;
}

} // namespace

TEST(ColumnAccess, LargeReadsAcrossBufferSizesAndAlignments)
{
    // Reads of a quarter million values and more take a buffered path of
    // 32768-value pieces; sizes around those bounds, ending at the end of the
    // file, into arrays at every 4-byte alignment within 16.
    const uint64_t rows = 300000;
    // Both byte orders run through the same sizes and shifts, so swapping is checked on the
    // buffered path and at each alignment too.
    for (const char* order : {"little", "big"}) {
        ScratchDir dir;
        const std::string locator = writeFixture(dir, "t", 2, rows, order);
        QSTable table = openTable(locator);
        for (uint64_t n : std::vector<uint64_t>{262143, 262144, 262145, 262144 + 32768 + 3, rows}) {
            std::vector<float> expected;
            // The last n rows of the last column are requested, so a read that goes beyond the
            // range would meet the end of the file.
            for (uint64_t r = rows - n; r < rows; ++r)
                expected.push_back(valueAt(1, r));
            for (std::size_t shift = 0; shift < 4; ++shift) {
                SCOPED_TRACE(std::string(order) + ", " + std::to_string(n) + " values, shift " +
                             std::to_string(shift));
                // Eight spare slots leave shift markers in front of the data and 8 - shift behind
                // it. With shift 3 that is three before and five after, all of which must survive.
                std::vector<float> out(n + 8, kUntouched);
                // The capture is done by hand and its text dropped, because the big-endian table
                // warns about swapping on each call.
                testing::internal::CaptureStderr();
                const int32_t result = table.getColumn(1, out.data() + shift,
                                                       static_cast<int32_t>(rows - n), -1);
                testing::internal::GetCapturedStderr();
                ASSERT_EQ(result, static_cast<int32_t>(n));
                EXPECT_EQ(firstMismatch(out.data() + shift, expected), -1);
                for (std::size_t k = 0; k < shift; ++k)
                    EXPECT_EQ(out[k], kUntouched);
                for (std::size_t k = shift + n; k < out.size(); ++k)
                    EXPECT_EQ(out[k], kUntouched);
            }
        }
    }
}

TEST(ColumnAccess, LargeReadOfATruncatedFileFails)
{
    const uint64_t rows = 300000;
    ScratchDir dir;
    const std::string locator = writeFixture(dir, "t", 2, rows);
    // The complete image is kept in memory, and each round cuts the file anew from it. The table
    // is opened once, so every call has to notice the current length of the data file.
    const std::string full = readFile(locator);
    QSTable table = openTable(locator);
    // Values of column 1 present before the file ends, and stray bytes after.
    for (uint64_t present : std::vector<uint64_t>{0, 1, 32767, 32768, 32769, 262144, rows - 1}) {
        // Two stray bytes are half a value. They must neither count as a value nor turn the short
        // read into a success.
        for (std::size_t stray : {0, 2}) {
            SCOPED_TRACE(std::to_string(present) + " values and " + std::to_string(stray) +
                         " bytes");
            // Column 0 is always complete, so the file breaks off inside column 1. With one value
            // and two stray bytes it is 300001 * 4 + 2 = 1,200,006 bytes long.
            writeFile(locator, full.substr(0, (rows + present) * 4 + stray));
            std::vector<float> out(rows);
            int32_t result = 0;
            const std::string err =
                stderrOf([&] { result = table.getColumn(1, out.data(), -1, -1); });
            EXPECT_EQ(result, -2);
            EXPECT_TRUE(isOneReadFailureLine(err)) << err;
        }
    }
}

TEST(ColumnAccess, BigEndianTableIsSwappedOnEveryRead)
{
    ScratchDir dir;
    const std::string locator = writeFixture(dir, "t", 3, 6, "big");
    QSTable table = openTable(locator);
    const std::string warning = "Warning: endianism swap executed on table " + locator + "\n";

    // The same read is made twice. Had the first call swapped the stored data rather than the
    // returned copy, the second would give different values.
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE("call " + std::to_string(call));
        std::vector<float> out(6, kUntouched);
        int32_t result = 0;
        EXPECT_EQ(stderrOf([&] { result = table.getColumn(2, out.data(), -1, -1); }), warning);
        ASSERT_EQ(result, 6);
        for (uint64_t r = 0; r < 6; ++r)
            EXPECT_EQ(out[r], valueAt(2, r)) << "row " << r;
    }
    {
        SCOPED_TRACE("list form; the skipped entry's array stays as it was");
        // Column 0 is listed twice and each of its arrays must be swapped exactly once; a second
        // swap would restore the stored order and give wrong numbers.
        const uint32_t columns[] = {2, 3, 0, 0};
        Arrays out(4, 4);
        int32_t result = 0;
        // The swap warning comes once per call and after the column message, however many columns
        // were read.
        EXPECT_EQ(stderrOf([&] { result = table.getColumn(columns, 4, 1, 4, out.data()); }),
                  "Invalid Column Id\n" + warning);
        ASSERT_EQ(result, 4);
        for (uint64_t k = 0; k < 4; ++k) {
            EXPECT_EQ(out.values[0][k], valueAt(2, 1 + k));
            EXPECT_EQ(out.values[1][k], kUntouched);
            EXPECT_EQ(out.values[2][k], valueAt(0, 1 + k));
            EXPECT_EQ(out.values[3][k], valueAt(0, 1 + k));
        }
    }
    {
        SCOPED_TRACE("row list; skipped slots stay as they were");
        const uint32_t columns[] = {1, 9};
        // Row 6 is one past the end, so slot 1 keeps its marker. Swapping the whole array instead
        // of only the slots that were read would change that marker.
        const uint64_t rows[] = {4, 6, 0, 1};
        Arrays out(2, 4);
        int32_t result = 0;
        EXPECT_EQ(stderrOf([&] { result = table.getColumnList(columns, 2, rows, 4, out.data()); }),
                  "Warning: Invalid list request:6\nInvalid Column Id\n" + warning);
        ASSERT_EQ(result, 3);
        EXPECT_EQ(out.values[0], (std::vector<float>{valueAt(1, 4), kUntouched, valueAt(1, 0),
                                                     valueAt(1, 1)}));
        EXPECT_EQ(out.values[1], std::vector<float>(4, kUntouched));
    }
    {
        SCOPED_TRACE("nothing read: still one warning per call");
        std::vector<float> out(1, kUntouched);
        // Starting from -1 makes the expected 0 proof that the call returned it.
        int32_t result = -1;
        EXPECT_EQ(stderrOf([&] { result = table.getColumn(0, out.data(), 3, 2); }), warning);
        EXPECT_EQ(result, 0);
        const uint32_t columns[] = {0};
        Arrays arrays(1, 1);
        EXPECT_EQ(stderrOf([&] { result = table.getColumn(columns, 1, 3, 2, arrays.data()); }),
                  warning);
        EXPECT_EQ(result, 0);
        const std::string err =
            stderrOf([&] { result = table.getColumnList(columns, 1, nullptr, 0, arrays.data()); });
        EXPECT_EQ(err, warning);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(out[0], kUntouched);
        EXPECT_EQ(arrays.values[0][0], kUntouched);
    }
}

TEST(ColumnAccess, WritesToABigEndianTableAreNotSwapped)
{
    ScratchDir dir;
    const std::string locator = writeFixture(dir, "t", 2, 4, "big");
    QSTable table = openTable(locator);
    // Written to rows 1 to 3 of column 1 exactly as they lie in memory, with no swap towards the
    // table's big-endian order.
    std::vector<float> column = {1.5f, -2.0f, 1e10f};
    float* sources[] = {column.data()};
    const uint32_t columns[] = {1};
    EXPECT_EQ(table.putColumn(columns, 1, 1, 3, sources), 3);
    const uint64_t rows[] = {0};
    float single = 42.0f;
    float* singleSource[] = {&single};
    EXPECT_EQ(table.putColumnList(columns, 1, rows, 1, singleSource), 1);

    std::vector<float> image = initialImage(2, 4);
    std::string expected = imageBytes(image, true);
    // Column 1 begins after the four values of column 0, so its row 0 is value 4 at byte 16. The
    // three values of the range follow from byte 20 on.
    expected.replace(4 * 4, 4, floatBytes({42.0f}));
    expected.replace(5 * 4, 12, floatBytes(column));
    EXPECT_EQ(readFile(locator), expected);

    std::vector<float> out(4, kUntouched);
    testing::internal::CaptureStderr();
    EXPECT_EQ(table.getColumn(1, out.data(), 0, -1), 4);
    testing::internal::GetCapturedStderr();
    // Writes store the bytes as given while reads swap them, so what comes back is the
    // byte-swapped image of each number, not the number that was put in.
    EXPECT_EQ(out, (std::vector<float>{swapped(42.0f), swapped(1.5f), swapped(-2.0f),
                                       swapped(1e10f)}));
}

TEST(ColumnAccess, UnknownByteOrderIsReadAsStored)
{
    ScratchDir dir;
    const std::string locator = writeFixture(dir, "t", 1, 3, "unknown");
    QSTable table = openTable(locator);
    // Confirms that the header's word was taken over, since the silent, unswapped read below would
    // look the same for a little-endian table.
    ASSERT_EQ(table.getEndiannes(), "unknown");
    std::vector<float> out(3, kUntouched);
    int32_t result = 0;
    EXPECT_EQ(stderrOf([&] { result = table.getColumn(0, out.data(), -1, -1); }), "");
    EXPECT_EQ(result, 3);
    EXPECT_EQ(out, (std::vector<float>{valueAt(0, 0), valueAt(0, 1), valueAt(0, 2)}));
}

TEST(PutColumn, WritesRangesInListOrder)
{
    ScratchDir dir;
    const std::string locator = writeFixture(dir, "t", 3, 6);
    QSTable table = openTable(locator);
    const uint32_t columns[] = {2, 0, 0, 1};
    Arrays in(4, 3);
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t k = 0; k < 3; ++k)
            in.values[i][k] = -static_cast<float>(100 * i + k + 1);
    int32_t result = 0;
    EXPECT_EQ(stderrOf([&] { result = table.putColumn(columns, 4, 1, 3, in.data()); }), "");
    EXPECT_EQ(result, 3);

    std::vector<float> image = initialImage(3, 6);
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t k = 0; k < 3; ++k)
            image[columns[i] * 6 + 1 + k] = in.values[i][k];
    EXPECT_EQ(readFile(locator), floatBytes(image));
}

TEST(PutColumn, RangeRulesAndRefusals)
{
    // 3 columns of 6 rows.
    const struct {
        const char* name;
        std::vector<uint32_t> columns;
        uint64_t fromRow;
        uint64_t toRow;
        // Rows written per valid column, or -3 when the range is refused. Unlike the read forms,
        // an empty range such as 5 to 4 is an error here and not a result of 0.
        int32_t result;
        const char* err;
    } cases[] = {
        {"toRow past the end", {1}, 4, 10, 2,
         "Warning: Invalid request of toRow:10 lowered to 5\n"},
        // Nothing is written after the last column.
        {"columns at and after the count", {3, 1, 4}, 0, 1, 2,
         "Invalid Column Id\nInvalid Column Id\n"},
        {"empty range", {0}, 5, 4, -3, "Error: Invalid range fromRow: 5 toRow: 4\n"},
        {"reversed range", {0}, 6, 4, -3, "Cannot be put more than 250000000 row lines\n"},
        {"one row over the limit", {0}, 0, 250000000, -3,
         "Cannot be put more than 250000000 row lines\n"},
        {"fromRow at the end", {0}, 6, 10, -3,
         "Warning: Invalid request of toRow:10 lowered to 5\n"
         "Error: Invalid range fromRow: 6 toRow: 5\n"},
        {"range near the top of 64 bits", {2}, kMax64 - 9, kMax64, -3,
         "Warning: Invalid request of toRow:18446744073709551615 lowered to 5\n"
         "Error: Invalid range fromRow: 18446744073709551606 toRow: 5\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh table, because accepted writes change the file that the next case
        // would compare against.
        ScratchDir dir;
        const std::string locator = writeFixture(dir, "t", 3, 6);
        QSTable table = openTable(locator);
        Arrays in(c.columns.size(), 10);
        for (auto& values : in.values)
            for (std::size_t k = 0; k < values.size(); ++k)
                values[k] = -static_cast<float>(k + 1);
        int32_t result = 0;
        const uint32_t nColumns = static_cast<uint32_t>(c.columns.size());
        const std::string err = stderrOf([&] {
            result = table.putColumn(c.columns.data(), nColumns, c.fromRow, c.toRow, in.data());
        });
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(result, c.result);
        std::vector<float> image = initialImage(3, 6);
        for (std::size_t i = 0; i < c.columns.size(); ++i)
            for (int32_t k = 0; k < result && c.columns[i] < 3; ++k)
                image[c.columns[i] * 6 + c.fromRow + k] = in.values[i][k];
        EXPECT_EQ(readFile(locator), floatBytes(image));
    }
}

TEST(PutColumn, FillsATableWhoseHeaderAloneWasWritten)
{
    ScratchDir dir;
    QSTable table;
    table.setLocator(dir.file("t"));
    table.setType("float");
    table.setEndiannes("little");
    for (const char* name : {"a", "b", "c"})
        table.addCol(name);
    table.setNumberOfRows(4);
    // Only the header is written at this point, as the check for the missing data file confirms;
    // the first putColumn has to create that file.
    ASSERT_TRUE(table.writeTable());
    const std::string locator = dir.file("t.bin");
    ASSERT_FALSE(fileExists(locator));

    const uint32_t last[] = {2};
    std::vector<float> c2 = {20, 21, 22, 23};
    float* c2Source[] = {c2.data()};
    EXPECT_EQ(table.putColumn(last, 1, 0, 3, c2Source), 4);
    // Column 2 starts after two columns of four 4-byte values, at byte 32. The bytes before it
    // must read as zeros, although nothing was written there.
    EXPECT_EQ(readFile(locator), std::string(32, '\0') + floatBytes(c2));

    const uint32_t first[] = {0};
    std::vector<float> c0 = {1, 2};
    float* c0Source[] = {c0.data()};
    EXPECT_EQ(table.putColumn(first, 1, 1, 2, c0Source), 2);

    std::vector<float> out(4, kUntouched);
    EXPECT_EQ(table.getColumn(0, out.data(), -1, -1), 4);
    // Rows 1 and 2 hold the new values, while rows 0 and 3 still show the zeros left when column 2
    // was written.
    EXPECT_EQ(out, (std::vector<float>{0, 1, 2, 0}));
    EXPECT_EQ(table.getColumn(1, out.data(), -1, -1), 4);
    EXPECT_EQ(out, std::vector<float>(4, 0.0f));
    EXPECT_EQ(readFile(dir.file("t.bin.head")), "float\n3\n4\nlittle\na\nb\nc\n");
}

// Runs body in a child process whose files cannot grow past limitBytes
// (writes beyond fail with EFBIG instead of a signal); the child's exit
// code is body's result, 99 on a throw.
int underFileSizeLimit(rlim_t limitBytes, const std::function<int()>& body)
{
    // Output still buffered at the fork would exist in both processes and could be printed twice,
    // so it is flushed first.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // The limit is lowered in a child because an unprivileged process cannot raise a hard
        // limit again, and the remaining tests need to write large files.
        const rlimit limit = {limitBytes, limitBytes};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || signal(SIGXFSZ, SIG_IGN) == SIG_ERR)
            _exit(98);
        int code = 99;
        try {
            // An exception must not leave the child's branch, or the child would go on running the
            // parent's tests; it ends as code 99 instead.
            code = body();
        } catch (...) {
        }
        std::fflush(nullptr);
        // _exit skips exit handlers and static destructors, which belong to the parent's test run.
        // It does not flush stdio either, hence the flush just before.
        _exit(code);
    }
    int status = 0;
    // A child ended by a signal has no exit code and is reported as -1, distinct from the codes 0
    // to 99 used by the bodies here.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(ColumnAccess, WritesThatCannotCompleteFailAndSaySo)
{
    // 3 columns of 4096 rows: 48 KiB, written under a 16 KiB size limit.
    const uint64_t rows = 4096;
    const rlim_t limit = 16384;
    std::vector<float> values(rows, 5.0f);
    // All three columns share one source array; only createTable uses all the pointers, while the
    // put calls name a single column.
    float* arrays[] = {values.data(), values.data(), values.data()};
    const uint32_t lastColumn[] = {2};
    struct Case {
        const char* name;
        bool tableExists; // a full-size table written before the limit
        // Returns true when the call reported failure in its own way, -2 for the put methods and
        // false for createTable.
        std::function<bool(QSTable&)> write;
        bool dataFileRemains;
    };
    std::vector<uint64_t> list = {0, 1, rows - 2, rows - 1};
    const Case cases[] = {
        {"putColumn past the limit", true,
         [&](QSTable& t) { return t.putColumn(lastColumn, 1, 0, rows - 1, arrays) == -2; }, true},
        {"putColumnList past the limit", true,
         [&](QSTable& t) {
             return t.putColumnList(lastColumn, 1, list.data(), 4, arrays) == -2;
         },
         true},
        {"createTable with data past the limit", false,
         [&](QSTable& t) { return !t.createTable(arrays); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string locator = c.tableExists ? writeFixture(dir, "t", 3, rows)
                                                  : dir.file("t.bin");
        // createTable starts from a table description without data, so only the header is
        // prepared; the table opened in the child takes its columns and rows from there.
        if (!c.tableExists)
            writeFixture(dir, "t", 3, rows, "little", false);
        const std::string before = c.tableExists ? readFile(locator) : std::string();
        const std::string errFile = dir.file("err.txt");
        const int code = underFileSizeLimit(limit, [&] {
            // The child's stderr goes to a file that the parent can read after the child has
            // ended. A failure here gives 97, so it is not mistaken for a wrong result of the
            // write.
            if (!freopen(errFile.c_str(), "w", stderr))
                return 97;
            // The table is opened after stderr was redirected, so messages from opening may land
            // in the file as well. The check therefore searches for the write error instead of
            // comparing the whole text.
            QSTable table(locator, "", "");
            return c.write(table) ? 0 : 1;
        });
        EXPECT_EQ(code, 0);
        const std::string err = readFile(errFile);
        EXPECT_NE(err.find("Cannot write binary file " + locator), std::string::npos) << err;
        // A table that existed before keeps its data file after a failed write, whereas a failed
        // createTable must not leave a partial one behind.
        EXPECT_EQ(fileExists(locator), c.dataFileRemains);
        if (c.tableExists) {
            // The part below the limit may have been written; the size stays.
            EXPECT_EQ(readFile(locator).size(), before.size());
        }
    }
}

TEST(PutColumnList, MissingDataFileIsNotCreated)
{
    ScratchDir dir;
    const std::string locator = writeFixture(dir, "t", 2, 4, "little", false);
    QSTable table = openTable(locator);
    const uint32_t columns[] = {0};
    const uint64_t rows[] = {1};
    float value = 1;
    float* sources[] = {&value};
    int32_t result = 0;
    EXPECT_EQ(stderrOf([&] { result = table.putColumnList(columns, 1, rows, 1, sources); }),
              "Cannot open binary file" + locator + "\n");
    EXPECT_EQ(result, -2);
    // Only the header remains. putColumn creates a missing data file, but the row list form must
    // refuse and leave the directory as it was.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.bin.head"});
}

TEST(PutColumnList, MixedRowListMatchesEachValue)
{
    ScratchDir dir;
    const std::string locator = writeFixture(dir, "t", 3, 40);
    QSTable table = openTable(locator);
    Arrays in(kMixedColumns.size(), kMixedRows.size());
    for (std::size_t i = 0; i < in.values.size(); ++i)
        for (std::size_t j = 0; j < kMixedRows.size(); ++j)
            in.values[i][j] = -static_cast<float>(1000 * i + j + 1);
    int32_t result = 0;
    const std::string err = stderrOf([&] {
        result = table.putColumnList(kMixedColumns.data(), kMixedColumnCount, kMixedRows.data(),
                                     kMixedRowCount, in.data());
    });
    EXPECT_EQ(result, 4 * 23);
    const std::string rowWarnings =
        "Warning: Invalid list request:40\nWarning: Invalid list request:1000\n";
    EXPECT_EQ(err, rowWarnings + "Invalid Column Id\n" + rowWarnings + rowWarnings + rowWarnings);

    // Later entries win over earlier ones for the same value.
    std::vector<float> image = initialImage(3, 40);
    for (std::size_t i = 0; i < kMixedColumns.size(); ++i)
        for (std::size_t j = 0; j < kMixedRows.size(); ++j)
            if (kMixedColumns[i] < 3 && kMixedRows[j] < 40)
                image[kMixedColumns[i] * 40 + kMixedRows[j]] = in.values[i][j];
    EXPECT_EQ(readFile(locator), floatBytes(image));
}

TEST(PutColumnList, WritesPastTheEndOfAShortFile)
{
    ScratchDir dir;
    const std::string locator = writeFixture(dir, "t", 2, 5);
    // The header still describes 2 columns of 5 rows, but the data file now exists with no bytes
    // at all.
    writeFile(locator, "");
    QSTable table = openTable(locator);
    const uint32_t columns[] = {1};
    const uint64_t rows[] = {1, 2, 4};
    std::vector<float> values = {7, 8, 9};
    float* sources[] = {values.data()};
    EXPECT_EQ(table.putColumnList(columns, 1, rows, 3, sources), 3);
    // Column 1 begins at value 5, so rows 1, 2 and 4 land at 6, 7 and 9. Row 3 was not listed and
    // must become zero, as must everything before the first write.
    EXPECT_EQ(readFile(locator), floatBytes({0, 0, 0, 0, 0, 0, 7, 8, 0, 9}));

    const uint64_t row[] = {3};
    float* middle[] = {values.data()};
    // Fills the gap between two stored values; the neighbours 8 and 9 must survive a write of just
    // one value.
    EXPECT_EQ(table.putColumnList(columns, 1, row, 1, middle), 1);
    EXPECT_EQ(readFile(locator), floatBytes({0, 0, 0, 0, 0, 0, 7, 8, 7, 9}));
}

namespace {

// Row lists of several shapes for a table of `rows` rows; some hold rows
// beyond the table.
std::vector<std::vector<uint64_t>> rowListShapes(uint64_t rows, std::mt19937_64& random)
{
    std::vector<std::vector<uint64_t>> shapes;
    // below must not be 0. The callers pass constants or a row count, so the table needs at least
    // one row.
    auto pick = [&](uint64_t below) { return random() % below; };

    std::vector<uint64_t> dense;
    for (uint64_t r = rows > 300 ? rows - 300 : 0; r < rows; ++r)
        dense.push_back(r);
    shapes.push_back(dense);

    // Steps on both sides of the gap up to which rows are moved together.
    std::vector<uint64_t> gaps;
    const uint64_t steps[] = {1, 2, 1023, 1024, 1025, 3000, 1};
    // The seven steps repeat in turn from a start of 0 to 2. In a one-row table the start may
    // already lie beyond the end, which makes this list empty; the sweep accepts that.
    for (uint64_t r = pick(3), s = 0; r < rows; r += steps[s++ % 7])
        gaps.push_back(r);
    shapes.push_back(gaps);

    std::vector<uint64_t> scattered;
    for (int k = 0; k < 200; ++k)
        scattered.push_back(pick(rows + 3));
    shapes.push_back(scattered);

    std::vector<uint64_t> descending;
    // The comparison is made before the decrement, so the body sees rows - 1 down to 0 and the
    // unsigned counter is not used after it wraps. At most 200 rows are taken.
    for (uint64_t r = rows; r-- > 0 && descending.size() < 200;)
        descending.push_back(r);
    shapes.push_back(descending);

    std::vector<uint64_t> mixed;
    for (int run = 0; run < 20; ++run) {
        uint64_t r = pick(rows);
        const int length = 1 + static_cast<int>(pick(30));
        for (int k = 0; k < length; ++k) {
            mixed.push_back(r);
            if (pick(8) == 0)
                mixed.push_back(r);
            if (pick(16) == 0)
                mixed.push_back(rows + pick(3));
            // The step is 1, 2 or 3, with 1 the most frequent, so runs are dense with a few small
            // gaps. A run begun near the end can also walk past the last row and add invalid rows.
            r += 1 + pick(3) * pick(2);
        }
    }
    shapes.push_back(mixed);

    // One ascending run longer than a single span may be.
    std::vector<uint64_t> wide;
    // A step of 997 stays below the 1024 gap used above, so in the largest table the rows form one
    // continuous run across more than a million values.
    for (uint64_t r = 0; r < rows; r += 997)
        wide.push_back(r);
    // The last row is added whatever the step leaves over. In a one-row table it repeats row 0.
    wide.push_back(rows - 1);
    shapes.push_back(wide);
    return shapes;
}

} // namespace

TEST(ColumnLists, SweepOfTableSizesAndListShapes)
{
    // A fixed seed keeps the generated lists the same from run to run, so a failing shape can be
    // reproduced.
    std::mt19937_64 random(20240611);
    const uint32_t columns = 2;
    const std::vector<uint32_t> columnList = {1, 0, 2, 1};
    for (uint64_t rows : {1ULL, 2ULL, 5ULL, 1030ULL, 2100ULL, (1ULL << 20) + 3}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        ScratchDir dir;
        const std::string locator = writeFixture(dir, "t", columns, rows);
        QSTable table = openTable(locator);
        // The image is the expected file contents and is carried from shape to shape, so each read
        // also checks what the previous shapes wrote.
        std::vector<float> image = initialImage(columns, rows);
        float next = -1;
        const auto shapes = rowListShapes(rows, random);
        for (std::size_t s = 0; s < shapes.size(); ++s) {
            SCOPED_TRACE("shape " + std::to_string(s));
            const std::vector<uint64_t>& rowList = shapes[s];
            const int32_t n = static_cast<int32_t>(rowList.size());
            const auto invalidRows = std::count_if(rowList.begin(), rowList.end(),
                                                   [&](uint64_t r) { return r >= rows; });
            const int32_t expectedCount = static_cast<int32_t>(3 * (n - invalidRows));
            // One line reports the invalid column 2, and each invalid row is reported once for
            // each of the three valid entries. Two invalid rows make 1 + 3 * 2 = 7 lines.
            const std::size_t expectedLines = 1 + 3 * invalidRows;

            Arrays out(columnList.size(), rowList.size());
            int32_t result = 0;
            std::string err = stderrOf([&] {
                result = table.getColumnList(columnList.data(), 4, rowList.data(), n, out.data());
            });
            ASSERT_EQ(result, expectedCount);
            EXPECT_EQ(static_cast<std::size_t>(std::count(err.begin(), err.end(), '\n')),
                      expectedLines);
            for (std::size_t i = 0; i < columnList.size(); ++i) {
                for (std::size_t j = 0; j < rowList.size(); ++j) {
                    const bool read = columnList[i] < columns && rowList[j] < rows;
                    const float expected =
                        read ? image[columnList[i] * rows + rowList[j]] : kUntouched;
                    ASSERT_EQ(out.values[i][j], expected) << "entry " << i << " slot " << j;
                }
            }

            Arrays in(columnList.size(), rowList.size());
            for (auto& values : in.values)
                for (float& v : values)
                    v = next--;
            err = stderrOf([&] {
                result = table.putColumnList(columnList.data(), 4, rowList.data(), n, in.data());
            });
            ASSERT_EQ(result, expectedCount);
            EXPECT_EQ(static_cast<std::size_t>(std::count(err.begin(), err.end(), '\n')),
                      expectedLines);
            for (std::size_t i = 0; i < columnList.size(); ++i)
                for (std::size_t j = 0; j < rowList.size(); ++j)
                    if (columnList[i] < columns && rowList[j] < rows)
                        image[columnList[i] * rows + rowList[j]] = in.values[i][j];
            // Comparing the whole file also catches writes that touched rows between the listed
            // ones.
            ASSERT_EQ(readFile(locator), floatBytes(image));
        }
    }
}

TEST(ColumnAccess, OffsetsBeyondFourGigabytes)
{
    // 2 columns of 600 million rows; column 1 ends 4.8 GB into the file.
    const uint64_t rows = 600000000;
    ScratchDir dir;
    QSTable table;
    table.setLocator(dir.file("big"));
    table.addCol("a");
    table.addCol("b");
    table.setNumberOfRows(rows);
    // No column data is given; the values not written later are expected to read back as zeros.
    ASSERT_TRUE(table.createTable());

    const uint32_t second[] = {1};
    std::vector<float> tail = {1, 2, 3};
    float* tailSource[] = {tail.data()};
    int32_t result = 0;
    const std::string err =
        stderrOf([&] { result = table.putColumn(second, 1, rows - 3, rows + 5, tailSource); });
    EXPECT_EQ(err, "Warning: Invalid request of toRow:600000005 lowered to 599999999\n");
    EXPECT_EQ(result, 3);
    const uint64_t row[] = {rows - 1};
    float value = 9;
    float* valueSource[] = {&value};
    const uint32_t first[] = {0};
    // The last row of column 0 lies at byte 2,399,999,996, which no longer fits a signed 32-bit
    // offset though it still fits an unsigned one.
    EXPECT_EQ(table.putColumnList(first, 1, row, 1, valueSource), 1);

    std::vector<float> out(4, kUntouched);
    EXPECT_EQ(table.getColumn(1, out.data(), static_cast<int32_t>(rows - 3), -1), 3);
    EXPECT_EQ(out, (std::vector<float>{1, 2, 3, kUntouched}));

    const uint32_t both[] = {1, 0};
    Arrays range(2, 2);
    EXPECT_EQ(table.getColumn(both, 2, rows - 2, rows - 1, range.data()), 2);
    EXPECT_EQ(range.values[0], (std::vector<float>{2, 3}));
    // Row rows - 2 of column 0 was never written and reads as zero; only the final row holds the
    // 9.
    EXPECT_EQ(range.values[1], (std::vector<float>{0, 9}));

    // The rows jump from the end to the start and back, so both small and large offsets occur
    // within one call, for each of the two columns.
    const uint64_t rowList[] = {rows - 1, 0, rows - 3};
    Arrays listed(2, 3);
    EXPECT_EQ(table.getColumnList(both, 2, rowList, 3, listed.data()), 6);
    EXPECT_EQ(listed.values[0], (std::vector<float>{3, 0, 1}));
    EXPECT_EQ(listed.values[1], (std::vector<float>{9, 0, 0}));

    struct stat info;
    ASSERT_EQ(stat(dir.file("big.bin").c_str(), &info), 0);
    // The size must be exactly 4,800,000,000 bytes, which also shows that the writes at the end
    // did not extend the file.
    EXPECT_EQ(static_cast<uint64_t>(info.st_size), rows * 2 * 4);
}
