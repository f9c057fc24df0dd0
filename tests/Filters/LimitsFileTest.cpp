/*
 * Checks how a limits file is turned into a list of records and how rows are then tested against
 * that list. The parser tests write a file beside a small table, because column names are resolved
 * to indices through the table. The later tests build records directly and compare the single-row
 * test with the chunk functions that select or count rows, so both must agree on inclusive bounds,
 * open sides and NaN. The last tests cover the set of columns a list needs and the shrinking of
 * buffers when memory is short.
 */
#include "LimitsFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "FilterTestTables.h"
#include "OperationSupport.h"
#include "QSExampleOp.h"
#include "QSTable.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::ScratchDir;
using quarno_test::Streams;
using quarno_test::captureStreams;
using quarno_test::columnsOf;
using quarno_test::writeFile;
using quarno_test::writeTestTable;

namespace {

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Expected record: column index and both sides (a bound is ignored when its
// side is open).
struct Record {
    int32_t colId;
    bool lowUnlimited;
    float low;
    bool highUnlimited;
    float high;
};

// Arguments follow the file's order, low side before high side, with the open flag ahead of its
// bound. For example, limit(0, false, 5, true, 0) means column 0 at least 5, and its final 0 is
// ignored.
LimitField limit(int32_t colId, bool lowUnlimited, float low, bool highUnlimited, float high)
{
    LimitField field;
    field.colId = colId;
    field.lowUnlimited = lowUnlimited;
    field.low = low;
    field.highUnlimited = highUnlimited;
    field.high = high;
    return field;
}

// Bounds equal bit for bit (so -0 differs from 0 and NaN equals NaN).
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Carries everything a caller compares out of parse, whose scratch directory is removed on return.
struct ParsedFile {
    bool result = false;
    LimitList limits;
    Streams streams;
};

ParsedFile parse(const std::string& content)
{
    ScratchDir dir;
    // The names fix the indices that the expected records use: X is 0, Y is 1 and Z is 2.
    writeTestTable(dir.file("t.bin"), {"X", "Y", "Z"}, columnsOf(2, 3));
    writeFile(dir.file("limits.txt"), content);
    QSTable table(dir.file("t.bin"), "", "");
    ParsedFile parsed;
    // Starts non-empty: the reader replaces the list.
    parsed.limits.push_back(limit(2, false, 1, false, 2));
    parsed.streams = captureStreams(
        [&] { parsed.result = parseLimitsFile(dir.file("limits.txt"), table, parsed.limits); });
    // "@" for the scratch directory, which is gone when the caller compares.
    std::string& err = parsed.streams.err;
    // Replaces each occurrence, since a message can name both the limits file and the table. This
    // lets expected texts be written without knowing the directory.
    for (std::size_t at = err.find(dir.path()); at != std::string::npos; at = err.find(dir.path()))
        err.replace(at, dir.path().size(), "@");
    return parsed;
}

} // namespace

// A file is a stream of words taken three at a time: column name, low bound, high bound. A record
// for an unknown column is dropped with a warning, and the file as a whole is refused when no
// record remains.
TEST(LimitsFile, Grammar)
{
    struct Case {
        const char* name;
        const char* content;
        std::vector<Record> expected;
        std::string err = "";
    };
    const std::string lacksBound =
        "Warning: the last record of the limits file @/limits.txt lacks a bound; it is ignored\n";
    const std::string noRecord =
        "No record of the limits file @/limits.txt names a column of the table @/t.bin\n";
    const auto noColumn = [](const std::string& name) {
        return "Warning: column \"" + name +
               "\" named in the limits file @/limits.txt is not in the table @/t.bin; it is "
               "ignored\n";
    };
    // In the comment-line case the words group as "# limits X" and "0 10". The first names no
    // column, so it is dropped before its bounds are judged, and the second lacks a word. That
    // explains the order of the three messages. In the rounding case -1e-50 is too small for
    // float32 and becomes -0, which is accepted.
    const Case cases[] = {
        {"three lines with both kinds of bounds",
         "X 0 10\nY unlimited 5.5\nZ -1e3 unlimited\n",
         {{0, false, 0, false, 10}, {1, true, 0, false, 5.5f}, {2, false, -1000, true, 0}}},
        {"no line end after the last word", "X 0 10", {{0, false, 0, false, 10}}},
        {"any white space separates, line breaks mean nothing",
         "  X\t0\r\n10 Y\n\n 1 \v 2\f",
         {{0, false, 0, false, 10}, {1, false, 1, false, 2}}},
        {"an incomplete last record is dropped with a warning", "X 0 10 Y 1",
         {{0, false, 0, false, 10}}, lacksBound},
        {"a comment line shifts the words", "# limits\nX 0 10\n", {},
         noColumn("#") + lacksBound + noRecord},
        {"names are case-sensitive", "x 0 10\n", {}, noColumn("x") + noRecord},
        {"a record naming no column is dropped with a warning", "Q 0 1\nZ 2 3\n",
         {{2, false, 2, false, 3}}, noColumn("Q")},
        {"decimal forms", "X .5e1 +7.\nY -2.5E-1 1E0\n",
         {{0, false, 5, false, 7}, {1, false, -0.25f, false, 1}}},
        {"a double rounded to float32",
         "X 0.1 3.4028235e38\nY -1e-50 1\n",
         {{0, false, 0.1f, false, 3.4028235e38f}, {1, false, -0.0f, false, 1}}},
        {"low above high is kept", "X 10 0\n", {{0, false, 10, false, 0}}},
        {"a column named twice keeps both, in file order",
         "Y 5 6\nX 1 2\nY 0 1\n",
         {{1, false, 5, false, 6}, {0, false, 1, false, 2}, {1, false, 0, false, 1}}},
        {"an empty file", "", {}, noRecord},
        {"white space only", " \n\t\n", {}, noRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedFile parsed = parse(c.content);
        EXPECT_EQ(parsed.result, !c.expected.empty()) << "a file without a record is refused";
        EXPECT_EQ(parsed.streams.err, c.err);
        // Stops the case on a wrong count, because the loop below indexes both lists together.
        ASSERT_EQ(parsed.limits.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            SCOPED_TRACE(i);
            const LimitField& got = parsed.limits[i];
            const Record& want = c.expected[i];
            EXPECT_EQ(got.colId, want.colId);
            EXPECT_EQ(got.lowUnlimited, want.lowUnlimited);
            EXPECT_EQ(got.highUnlimited, want.highUnlimited);
            // The bound of an open side carries no meaning, so its value is left unchecked.
            if (!want.lowUnlimited) {
                // A plain comparison would take -0 for 0 and so miss a lost sign in the rounding
                // case.
                EXPECT_TRUE(sameBits(got.low, want.low)) << got.low << " vs " << want.low;
            }
            if (!want.highUnlimited) {
                EXPECT_TRUE(sameBits(got.high, want.high)) << got.high << " vs " << want.high;
            }
        }
    }
}

// A malformed bound for a known column refuses the whole file, unlike an unknown column name. The
// list covers trailing letters, incomplete exponents, hexadecimal, inf and nan, a wrongly cased
// UNLIMITED, and 1e40, which is well formed but beyond the float range.
TEST(LimitsFile, BoundsThatAreNotNumbersAreRefused)
{
    // Once read as their numeric prefix or 0, they selected rows nobody asked for.
    for (const char* word :
         {"12abc", "-", ".", "1e", "1e+", "abc", "inf", "nan", "0x10", "UNLIMITED", "1e40"}) {
        SCOPED_TRACE(word);
        // The valid record for X comes first, so the empty list checked below shows that records
        // already read are discarded as well.
        const ParsedFile parsed = parse(std::string("X 0 1\nY ") + word + " 5\n");
        EXPECT_FALSE(parsed.result);
        EXPECT_TRUE(parsed.limits.empty());
        EXPECT_EQ(parsed.streams.err,
                  std::string("Invalid bound \"") + word +
                      "\" of column Y in the limits file @/limits.txt: a decimal number within "
                      "the float range or unlimited is expected\n");
    }
}

TEST(LimitsFile, UnreadableFileIsReported)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"X"}, columnsOf(2, 1));
    QSTable table(dir.file("t.bin"), "", "");
    // A directory stands for a path that exists but can't be read as a list, and it must give the
    // same message as a missing file.
    for (const std::string& path : {dir.file("missing.txt"), dir.path()}) {
        SCOPED_TRACE(path);
        // Both start with the opposite of what is expected, one record and true, so the checks
        // can't pass on values the parser left untouched.
        LimitList limits{limit(0, true, 0, true, 0)};
        bool result = true;
        const Streams streams =
            captureStreams([&] { result = parseLimitsFile(path, table, limits); });
        EXPECT_FALSE(result);
        EXPECT_EQ(streams.err, "Cannot open table list file" + path + "\n");
        EXPECT_TRUE(limits.empty());
    }
}

// The exact word OR selects that mode. Other values, including lower case and a trailing blank,
// fall back to And without an error.
TEST(LimitsFile, OperatorOption)
{
    EXPECT_EQ(limitModeFromOption("OR"), LimitMode::Or);
    for (const char* value : {"", "AND", "or", "Or", "unknown", "OR ", "XOR"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(limitModeFromOption(value), LimitMode::And);
    }
}

// Both bounds belong to the range. A NaN fails a side that has a bound but passes a record open on
// both sides, where nothing is compared.
TEST(LimitsFile, RowTest)
{
    const LimitField x0to10 = limit(0, false, 0, false, 10);
    const LimitField xOpen = limit(0, true, 0, true, 0);
    const LimitField xAtLeast5 = limit(0, false, 5, true, 0);
    const LimitField xAtMost5 = limit(0, true, 0, false, 5);
    const LimitField x10to0 = limit(0, false, 10, false, 0);
    const LimitField yAtLeast1 = limit(1, false, 1, true, 0);
    struct Case {
        const char* name;
        LimitList limits;
        LimitMode mode;
        float x, y;
        bool passes;
    };
    // The values just outside are neighbouring floats: 10.000001f is the next one above 10, and
    // -1e-45f rounds to the smallest negative one, so even the slightest tolerance would show. An
    // empty list follows from the two modes: And finds no record that fails, while Or finds none
    // that is met.
    const Case cases[] = {
        {"low bound included", {x0to10}, LimitMode::And, 0, 0, true},
        {"high bound included", {x0to10}, LimitMode::And, 10, 0, true},
        {"negative zero is the low bound", {x0to10}, LimitMode::And, -0.0f, 0, true},
        {"just above the high bound", {x0to10}, LimitMode::And, 10.000001f, 0, false},
        {"just below the low bound", {x0to10}, LimitMode::And, -1e-45f, 0, false},
        {"NaN is not between limits (AND)", {x0to10}, LimitMode::And, kNaN, 0, false},
        {"NaN is not between limits (OR)", {x0to10}, LimitMode::Or, kNaN, 0, false},
        {"NaN is not above a limit", {xAtLeast5}, LimitMode::And, kNaN, 0, false},
        {"open record holds NaN (AND)", {xOpen}, LimitMode::And, kNaN, 0, true},
        {"open record holds NaN (OR)", {xOpen}, LimitMode::Or, kNaN, 0, true},
        {"open record constrains nothing in AND", {xOpen, x0to10}, LimitMode::And, 11, 0, false},
        {"open record passes every row in OR", {x0to10, xOpen}, LimitMode::Or, 11, 0, true},
        {"at least 5 meets 5", {xAtLeast5}, LimitMode::Or, 5, 0, true},
        {"at least 5 meets infinity", {xAtLeast5}, LimitMode::Or, kInf, 0, true},
        {"at least 5 misses 4.9999995", {xAtLeast5}, LimitMode::Or, 4.9999995f, 0, false},
        {"at most 5 meets -infinity", {xAtMost5}, LimitMode::Or, -kInf, 0, true},
        {"at most 5 misses 5.0000005", {xAtMost5}, LimitMode::Or, 5.0000005f, 0, false},
        {"low above high is never met (AND)", {x10to0}, LimitMode::And, 5, 0, false},
        {"low above high is never met (OR)", {x10to0}, LimitMode::Or, 10, 0, false},
        {"AND needs every record", {x0to10, yAtLeast1}, LimitMode::And, 5, 0, false},
        {"AND with every record met", {x0to10, yAtLeast1}, LimitMode::And, 5, 1, true},
        {"OR needs one record", {x0to10, yAtLeast1}, LimitMode::Or, 50, 1, true},
        {"OR with no record met", {x0to10, yAtLeast1}, LimitMode::Or, 50, 0.5f, false},
        {"empty list passes in AND", {}, LimitMode::And, 1, 1, true},
        {"empty list passes nothing in OR", {}, LimitMode::Or, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Row 1 of two-row columns, so a wrong row index shows.
        const float xs[] = {-100, c.x};
        const float ys[] = {-100, c.y};
        const float* columns[] = {xs, ys};
        EXPECT_EQ(passesLimits(c.limits, c.mode, columns, 1), c.passes);
        uint32_t positions[2];
        const uint32_t n = selectPassingRows(c.limits, c.mode, columns, 2, positions);
        // Row 0 holds -100 and can pass too, for instance with at most 5, so its result is
        // computed instead of assumed. In that case n is 2 and the positions are 0 and 1.
        const bool firstPasses = passesLimits(c.limits, c.mode, columns, 0);
        ASSERT_EQ(n, (firstPasses ? 1u : 0u) + (c.passes ? 1u : 0u));
        if (c.passes) {
            // Positions come in ascending order, so row 1 is the last one when it passes.
            EXPECT_EQ(positions[n - 1], 1u);
        }
    }
}

TEST(LimitsFile, ChunkTestAgreesWithTheRowTest)
{
    // Random records (every kind of side) over random values with NaNs and
    // bound values mixed in, in both modes and at chunk lengths that are and
    // are not multiples of the four rows tested together.
    std::mt19937 random(20130628);
    std::uniform_real_distribution<float> value(-10, 10);
    std::uniform_int_distribution<int> pick(0, 9);
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        LimitList limits;
        const int records = 1 + trial % 4;
        for (int i = 0; i < records; ++i) {
            // Whole numbers are used so that the values rounded below can fall exactly on a bound.
            float low = std::round(value(random)), high = std::round(value(random));
            // A swap is tried in seven of ten cases. The rest may keep low above high, a record
            // that no value meets and that the chunk code has to handle too.
            if (pick(random) < 7 && low > high)
                std::swap(low, high);
            // Each side is open in about two of ten records, so ranges, half-open and fully open
            // records all occur.
            limits.push_back(
                limit(pick(random) % 3, pick(random) < 2, low, pick(random) < 2, high));
        }
        // Runs from 0 to 252 rows in steps of 7. Trial 0 has no rows at all, trial 1 has 7, which
        // leaves a remainder of 3 after a group of four, and trial 4 has 28, which leaves none.
        const uint32_t rows = static_cast<uint32_t>(trial % 37) * 7;
        std::vector<std::vector<float>> values(3, std::vector<float>(rows));
        for (auto& column : values)
            for (float& v : column) {
                const int kind = pick(random);
                // About one value in ten is NaN, one in ten is a whole number that can equal a
                // bound, and the rest lie anywhere between -10 and 10.
                v = kind == 0 ? kNaN : kind == 1 ? std::round(value(random)) : value(random);
            }
        const float* columns[] = {values[0].data(), values[1].data(), values[2].data()};
        for (LimitMode mode : {LimitMode::And, LimitMode::Or}) {
            std::vector<uint32_t> expected;
            // The single-row test, checked case by case above, gives the reference that the chunk
            // functions have to match.
            for (uint32_t r = 0; r < rows; ++r)
                if (passesLimits(limits, mode, columns, r))
                    expected.push_back(r);
            // The extra element keeps data() pointing at real storage when there are no rows.
            std::vector<uint32_t> positions(rows + 1);
            const uint32_t n = selectPassingRows(limits, mode, columns, rows, positions.data());
            positions.resize(n);
            EXPECT_EQ(positions, expected);
            std::vector<uint32_t> flags(rows + 1);
            // The count must match without positions being asked for. The caller supplies the
            // working array, whose contents are not part of the check.
            EXPECT_EQ(countPassingRows(limits, mode, columns, rows, flags.data()), expected.size());
        }
    }
}

// Column 4 appears in two records but has to be loaded once. Records open on both sides still
// contribute their column, as 1 does here.
TEST(LimitsFile, LimitColumnsAreDistinctAndAscending)
{
    const LimitList limits = {limit(4, true, 0, true, 0), limit(1, true, 0, true, 0),
                              limit(4, false, 1, false, 2)};
    EXPECT_EQ(limitColumns(limits), (std::vector<uint32_t>{1, 4}));
    EXPECT_TRUE(limitColumns({}).empty());
}

// Three column buffers and the position array share one row count. Either all of them are granted
// at that count or none is kept, and rows reports the count that was last tried.
TEST(LimitsFile, SelectionBuffersBackOffTogether)
{
    QSExampleOp op;
    ChunkBuffers buffers;
    std::unique_ptr<uint32_t[]> positions;
    struct Case {
        std::size_t cap;
        uint64_t rows;
        bool granted;
        uint64_t rowsAfter;
    };
    // Rule T: 25000, 15000, 5000, then the floor of 100; a value below the
    // floor is tried once more at the floor.
    const Case cases[] = {
        {0, 25000, true, 25000},   {60000, 25000, true, 15000}, {20000, 25000, true, 5000},
        {19999, 25000, true, 100}, {399, 25000, false, 100},    {400, 50, true, 50},
        {100, 50, false, 100},     {1000, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cap) + " bytes, " + std::to_string(c.rows) + " rows");
        op.setAllocationCap(c.cap);
        uint64_t rows = c.rows;
        // Cleared here so that a pointer found afterwards must come from this call. The buffers
        // are left as they were, and a refused call has to empty them itself.
        positions.reset();
        EXPECT_EQ(allocateSelectionBuffers(op, 3, rows, buffers, positions), c.granted);
        EXPECT_EQ(rows, c.rowsAfter);
        // With 0 rows the request still succeeds, and the position pointer is not null.
        EXPECT_EQ(positions != nullptr, c.granted);
        EXPECT_EQ(buffers.size(), c.granted ? 3u : 0u);
    }
}
