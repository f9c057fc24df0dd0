// Round trips through the real programs, run one after another on the same
// files as a user would from the shell: what one program writes, another
// (or the same one again) must read back to the values it started from.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../Filters/FilterTestTables.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::bitsOf;
using quarno_test::ProgramRun;
using quarno_test::ScratchDir;
using quarno_test::bytesToFloats;
using quarno_test::readFile;
using quarno_test::runProgram;
using quarno_test::writeFile;
using quarno_test::writeTestTable;

namespace {

using Names = std::vector<std::string>;
using Arguments = std::vector<std::string>;
using Columns = std::vector<std::vector<float>>;

ProgramRun importer(const Arguments& arguments, const ScratchDir& dir)
{
    return runProgram(QUARNO_IMPORTER_PATH, arguments, dir.path());
}

ProgramRun filters(const Arguments& arguments, const ScratchDir& dir)
{
    return runProgram(QUARNO_FILTERS_PATH, arguments, dir.path());
}

std::string tableHeader(const Names& names, uint64_t rows, const std::string& endian = "little")
{
    std::string text = "float\n" + std::to_string(names.size()) + "\n" + std::to_string(rows) +
                       "\n" + endian + "\n";
    for (const std::string& name : names)
        text += name + "\n";
    return text;
}

// The data file of a table: its columns one after another.
std::vector<float> columnMajor(const Columns& columns)
{
    std::vector<float> values;
    for (const std::vector<float>& column : columns)
        values.insert(values.end(), column.begin(), column.end());
    return values;
}

// The bytes with each 4-byte value reversed.
std::string reversedValues(std::string bytes)
{
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4)
        std::reverse(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
    return bytes;
}

// Any 32-bit pattern: NaNs with payloads, infinities, subnormals, -0.
std::string randomValueBytes(std::size_t values, uint32_t seed)
{
    std::mt19937 draw(seed);
    std::vector<uint32_t> words(values);
    for (uint32_t& word : words)
        word = static_cast<uint32_t>(draw());
    return std::string(reinterpret_cast<const char*>(words.data()), values * 4);
}

// A finite float of any binade, subnormals included.
float randomFiniteFloat(std::mt19937& draw)
{
    for (;;) {
        const uint32_t bits = static_cast<uint32_t>(draw());
        float value;
        std::memcpy(&value, &bits, 4);
        if (std::isfinite(value))
            return value;
    }
}

// The row count of a table header (its third line).
uint64_t headerRows(const std::string& headerPath)
{
    std::istringstream lines(readFile(headerPath));
    std::string type, columns;
    uint64_t rows = 0;
    lines >> type >> columns >> rows;
    return rows;
}

} // namespace

// Text with every kind of finite float, over several read blocks of the
// importer and more rows than one showtable chunk: imported, printed with
// the nine digits that identify a float32, and imported again, it keeps
// every bit.
TEST(ProgramRoundTrip, AsciiImportShowtableAndImportAgainKeepEveryBit)
{
    ScratchDir dir;
    const Names names = {"flux", "ra", "dec"};
    const std::vector<std::vector<std::string>> chosenRows = {
        {"-0", "1e-45", "0.1"},                                   // sign of zero, subnormal
        {"3.40282347e+38", "-3.40282347e+38", "1.17549435e-38"},  // largest, smallest normal
        {"16777217", "-2.75", "1048576.25"},                      // a tie rounded to even
        {"+.5", "3.", "-1.5E-3"},                                 // other number forms
        {"123456789", "-0.000123", "7"},
    };
    std::string text = "# fluxes of the round trip\n#\tsecond comment\nflux ra dec\n";
    Columns expected(3);
    const auto addRow = [&](const std::vector<std::string>& words, const char* separator,
                            const char* ending) {
        for (std::size_t c = 0; c < words.size(); ++c) {
            text += (c ? separator : "") + words[c];
            // The importer reads a number as atof does: nearest double, then float.
            expected[c].push_back(static_cast<float>(std::strtod(words[c].c_str(), nullptr)));
        }
        text += ending;
    };
    for (const auto& row : chosenRows)
        addRow(row, " ", "\n");
    addRow({"5", "-6", "7e3"}, "\t", "\r\n"); // tabs and a CR LF line end
    std::mt19937 draw(20240611);
    char word[32];
    while (expected[0].size() < 70000) {
        std::vector<std::string> row;
        for (int c = 0; c < 3; ++c) {
            std::snprintf(word, sizeof word, "%.9g", static_cast<double>(randomFiniteFloat(draw)));
            row.push_back(word);
        }
        addRow(row, "  ", "\n");
    }
    const uint64_t rows = expected[0].size();
    writeFile(dir.file("in.txt"), text);

    const ProgramRun imported = importer({"--fformat", "ascii", "--out", "t.bin", "in.txt"}, dir);
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.err, "");
    ASSERT_EQ(readFile(dir.file("t.bin.head")), tableHeader(names, rows));
    ASSERT_TRUE(bitsOf(bytesToFloats(readFile(dir.file("t.bin")))) == bitsOf(columnMajor(expected)))
        << "the imported table differs from the text";

    const ProgramRun shown =
        filters({"--op", "showtable", "--precision", "9", "--out", "shown.txt", "t.bin"}, dir);
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.err, "");
    const std::string printed = readFile(dir.file("shown.txt"));
    const std::size_t firstLineEnd = printed.find('\n');
    std::istringstream heading(printed.substr(0, firstLineEnd));
    EXPECT_EQ(Names(std::istream_iterator<std::string>(heading), {}), names);
    Columns read(3);
    const char* p = printed.c_str() + firstLineEnd + 1;
    const char* const end = printed.c_str() + printed.size();
    for (uint64_t r = 0; r < rows && p < end; ++r) {
        for (std::vector<float>& column : read) {
            char* after = nullptr;
            column.push_back(static_cast<float>(std::strtod(p, &after)));
            p = after;
        }
        p = std::find(p, end, '\n') + 1;
    }
    EXPECT_EQ(p, end) << "more lines than rows";
    EXPECT_TRUE(bitsOf(columnMajor(read)) == bitsOf(columnMajor(expected)))
        << "the printed numbers differ from the table";

    const ProgramRun again = importer({"--fformat", "ascii", "--out", "u.bin", "shown.txt"}, dir);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(readFile(dir.file("u.bin.head")), readFile(dir.file("t.bin.head")));
    EXPECT_TRUE(readFile(dir.file("u.bin")) == readFile(dir.file("t.bin")))
        << "the printed table imports to other values";
}

// The row list of a field selection, read back by extractlist in the same
// format, gives the rows the selection wrote; both agree with the rows
// worked out here (bounds inclusive, NaN cells in both tested columns).
// Small memory budgets make both programs work in chunks of 83 rows.
TEST(ProgramRoundTrip, SelfieldRowListThenExtractlistGivesTheSelectedRows)
{
    const uint64_t rows = 3000;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Columns columns(3, std::vector<float>(rows));
    for (uint64_t r = 0; r < rows; ++r) {
        // X runs over -37.5 .. 37.5 in steps of 0.75 and meets both bounds
        // exactly; Y holds large values and 0.5 itself.
        columns[0][r] = r % 50 == 7 ? nan : (static_cast<float>((r * 37) % 101) - 50) * 0.75f;
        columns[1][r] = r % 71 == 3 ? nan : static_cast<float>(r % 13) * 1e6f - 6e6f + 0.5f;
        columns[2][r] = static_cast<float>(r);
    }
    const Names names = {"X", "Y", "Z"};
    const float xLow = -10.5f, xHigh = 20.25f, yHigh = 0.5f;
    // A NaN lies in no interval that has a bound.
    const auto inX = [&](uint64_t r) { return columns[0][r] >= xLow && columns[0][r] <= xHigh; };
    const auto inY = [&](uint64_t r) { return columns[1][r] <= yHigh; };
    const auto passesAnd = [&](uint64_t r) { return inX(r) && inY(r); };
    const auto passesOr = [&](uint64_t r) { return inX(r) || inY(r); };
    const auto passesNone = [](uint64_t) { return false; };

    struct Case {
        const char* name;
        const char* limits;
        const char* selectOperator;
        const char* listFormat;
        const char* extractEncoding; // nullptr: the default, 64-bit unsigned
        std::function<bool(uint64_t)> passes;
    };
    const char* const bothLimits = "X -10.5 20.25\nY unlimited 0.5\n";
    const std::vector<Case> cases = {
        {"AND, uns list", bothLimits, "AND", "uns", nullptr, passesAnd},
        {"AND, int list", bothLimits, "AND", "int", "--binaryint", passesAnd},
        {"OR, ascii list", bothLimits, "OR", "ascii", "--asciilist", passesOr},
        {"OR, uns list", bothLimits, "OR", "uns", nullptr, passesOr},
        {"nothing selected", "Z -5 -1\n", "AND", "int", "--binaryint", passesNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), names, columns);
        writeFile(dir.file("limits.txt"), c.limits);
        Columns selected(3);
        for (uint64_t r = 0; r < rows; ++r)
            if (c.passes(r))
                for (int k = 0; k < 3; ++k)
                    selected[k].push_back(columns[k][r]);

        const ProgramRun select = filters(
            {"--op", "selfield", "--limits", "limits.txt", "--operator", c.selectOperator,
             "--outlist", "rows.list", "--format", c.listFormat, "--memsizelimit", "0.0001",
             "--out", "sel", "t.bin"},
            dir);
        ASSERT_EQ(select.status, 0) << select.err;
        Arguments extractArguments = {"--op", "extractlist", "--multilist", "rows.list",
                                      "--onelist"};
        if (c.extractEncoding)
            extractArguments.push_back(c.extractEncoding);
        for (const char* word : {"--memsizelimit", "0.0001", "--out", "ext", "t.bin"})
            extractArguments.push_back(word);
        const ProgramRun extract = filters(extractArguments, dir);
        ASSERT_EQ(extract.status, 0) << extract.err;

        const std::string expectedHeader = tableHeader(names, selected[0].size());
        EXPECT_EQ(readFile(dir.file("sel.bin.head")), expectedHeader);
        EXPECT_EQ(readFile(dir.file("ext.bin.head")), expectedHeader);
        const std::vector<uint32_t> expectedBits = bitsOf(columnMajor(selected));
        EXPECT_TRUE(bitsOf(bytesToFloats(readFile(dir.file("sel.bin")))) == expectedBits)
            << "the selection holds other rows";
        EXPECT_TRUE(bitsOf(bytesToFloats(readFile(dir.file("ext.bin")))) == expectedBits)
            << "the extracted rows differ from the selection";
    }
}

// Swapping twice gives back the table byte for byte, whatever the values
// (any bit pattern), the geometry line of a volume, and whether the swaps
// write new tables or convert in place; the middle table holds every value
// reversed and says so in its header.
TEST(ProgramRoundTrip, SwapTwiceIsTheIdentityByteForByte)
{
    struct Case {
        const char* name;
        uint32_t columns;
        uint64_t rows;
        const char* geometry; // the volume's cells and cell sizes, "" for a table
        bool inPlace;
    };
    const Case cases[] = {
        {"table, new outputs", 3, 2001, "", false},
        {"volume, new outputs", 1, 2000, " 10 20 10 0.5 1 2", false},
        {"table in place", 3, 2001, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        Names names;
        for (uint32_t k = 0; k < c.columns; ++k)
            names.push_back("c" + std::to_string(k));
        const auto header = [&](const std::string& endian) {
            std::string text = "float\n" + std::to_string(c.columns) + "\n" +
                               std::to_string(c.rows) + c.geometry + "\n" + endian + "\n";
            for (const std::string& name : names)
                text += name + "\n";
            return text;
        };
        const std::string original = randomValueBytes(c.columns * c.rows, 7 + c.columns);
        writeFile(dir.file("t.bin"), original);
        writeFile(dir.file("t.bin.head"), header("little"));

        // Chunks of 83 rows: the budget holds 250 values.
        const auto swap = [&](const Arguments& words) {
            Arguments arguments = {"--op", "swap", "--memsizelimit", "0.0001"};
            arguments.insert(arguments.end(), words.begin(), words.end());
            return filters(arguments, dir);
        };
        const ProgramRun there = c.inPlace ? swap({"--override", "t.bin"})
                                           : swap({"--out", "s", "t.bin"});
        ASSERT_EQ(there.status, 0) << there.err;
        const std::string middle = c.inPlace ? "t.bin" : "s.bin";
        EXPECT_EQ(readFile(dir.file(middle + ".head")), header("big"));
        EXPECT_TRUE(readFile(dir.file(middle)) == reversedValues(original))
            << "the swapped values are not the reversed bytes";

        const ProgramRun back = c.inPlace ? swap({"--override", "t.bin"})
                                          : swap({"--out", "b", "s.bin"});
        ASSERT_EQ(back.status, 0) << back.err;
        const std::string last = c.inPlace ? "t.bin" : "b.bin";
        EXPECT_EQ(readFile(dir.file(last + ".head")), header("little"));
        EXPECT_TRUE(readFile(dir.file(last)) == original) << "swapping twice changed the values";
    }
}

// A table written as a VOTable by the filters and imported again gives the
// same bytes: every finite float32 (the writer's shortest %g form reads back
// exactly), the importer's missing value, NaN and the infinities. The
// document is larger than the writer's flush block and the importer's read
// block, and the writer works in chunks.
TEST(ProgramRoundTrip, WrvotableThenVotableImportGivesTheSameTable)
{
    ScratchDir dir;
    const float inf = std::numeric_limits<float>::infinity();
    const Names names = {"ra", "dec", "flux"};
    const std::vector<std::vector<float>> chosenRows = {
        {-0.0f, 0.0f, 999999},
        {0.0001f, 0.00001f, 123456},  // both sides of each notation switch
        {279.234735f, -89.9999f, 1e-30f},
        {std::numeric_limits<float>::max(), -std::numeric_limits<float>::denorm_min(),
         -std::numeric_limits<float>::min()},
        {-1.0918274e+23f, -1.4536271e+15f, 12.5f}, // the missing and text values
        {std::numeric_limits<float>::quiet_NaN(), inf, -inf},
    };
    Columns columns(3);
    for (const auto& row : chosenRows)
        for (int c = 0; c < 3; ++c)
            columns[c].push_back(row[c]);
    // Every other value: a random finite float32, large, small and negative.
    std::mt19937 draw(31337);
    while (columns[0].size() < 30000)
        for (int c = 0; c < 3; ++c) {
            float value = 0;
            do {
                const uint32_t bits = draw();
                std::memcpy(&value, &bits, sizeof value);
            } while (!std::isfinite(value));
            columns[c].push_back(value);
        }
    writeTestTable(dir.file("t.bin"), names, columns);

    const ProgramRun written = filters(
        {"--op", "wrvotable", "--memsizelimit", "0.0001", "--out", "t.xml", "t.bin"}, dir);
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_GT(readFile(dir.file("t.xml")).size(), std::size_t(1) << 21);
    const ProgramRun imported =
        importer({"--fformat", "votable", "--out", "back.bin", "t.xml"}, dir);
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(readFile(dir.file("back.bin.head")), tableHeader(names, columns[0].size()));
    EXPECT_TRUE(readFile(dir.file("back.bin")) == readFile(dir.file("t.bin")))
        << "the imported VOTable differs from the table";
}

// Splitting into row blocks and appending the blocks in order gives back
// the rows: every bit pattern, uneven block sizes, blocks longer than one
// chunk, and a big-endian input (whose blocks, and so the appended table,
// are little-endian).
TEST(ProgramRoundTrip, SplitIntoRowBlocksThenAppendGivesTheOriginalRows)
{
    struct Case {
        const char* name;
        int tables;
        bool bigEndianInput;
    };
    const Case cases[] = {
        {"three blocks", 3, false},
        {"seven blocks", 7, false},
        {"big-endian input", 3, true},
    };
    const Names names = {"A", "B", "C"};
    const uint64_t rows = 1001;
    const std::string littleBytes = randomValueBytes(3 * rows, 99);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeFile(dir.file("t.bin"), c.bigEndianInput ? reversedValues(littleBytes) : littleBytes);
        writeFile(dir.file("t.bin.head"),
                  tableHeader(names, rows, c.bigEndianInput ? "big" : "little"));

        const ProgramRun split = filters({"--op", "splittable", "--numoftables",
                                          std::to_string(c.tables), "--memsizelimit", "0.0001",
                                          "--out", "part", "t.bin"},
                                         dir);
        ASSERT_EQ(split.status, 0) << split.err;
        std::string list;
        for (int i = 0; i < c.tables; ++i) {
            // The list names some tables with ".bin" and some without.
            const std::string root = "part_split_" + std::to_string(i);
            list += root + (i % 2 ? ".bin\n" : "\n");
            const uint64_t blockRows = headerRows(dir.file(root + ".bin.head"));
            EXPECT_GE(blockRows, rows / c.tables);
            EXPECT_LE(blockRows, rows / c.tables + 1);
        }
        writeFile(dir.file("list.txt"), list);

        const ProgramRun append =
            filters({"--op", "append", "--out", "back", "--file", "list.txt"}, dir);
        ASSERT_EQ(append.status, 0) << append.err;
        EXPECT_EQ(readFile(dir.file("back.bin.head")), tableHeader(names, rows));
        EXPECT_TRUE(readFile(dir.file("back.bin")) == littleBytes)
            << "the appended blocks differ from the table";
    }
}

// Splitting by ranges of a field and appending the parts gives back every
// row exactly once: each part keeps its rows in table order, and the parts
// follow each other in field order, equal values (a block of ties larger
// than one part's share) never divided between two parts. Large values,
// where float32 steps are coarse, and negative ones take part.
TEST(ProgramRoundTrip, SplitByFieldThenAppendKeepsEveryRowOnce)
{
    ScratchDir dir;
    const Names names = {"X", "Y", "ID"};
    const uint64_t rows = 2000;
    const int tables = 4;
    std::mt19937 draw(4242);
    Columns columns(3, std::vector<float>(rows));
    for (uint64_t r = 0; r < rows; ++r) {
        columns[0][r] = r % 10 < 4 ? 5.0f
                                   : static_cast<float>(static_cast<int64_t>(draw() % 50000000) -
                                                        20000000);
        columns[1][r] = static_cast<float>(draw() % 1000) - 500.25f;
        columns[2][r] = static_cast<float>(r);
    }
    writeTestTable(dir.file("t.bin"), names, columns);

    const ProgramRun split = filters({"--op", "splittable", "--field", "X", "--numoftables",
                                      std::to_string(tables), "--out", "part", "t.bin"},
                                     dir);
    ASSERT_EQ(split.status, 0) << split.err;
    std::string list;
    std::vector<uint64_t> partRows;
    for (int i = 0; i < tables; ++i) {
        const std::string name = "part_split_" + std::to_string(i) + ".bin";
        list += name + "\n";
        partRows.push_back(headerRows(dir.file(name + ".head")));
    }
    writeFile(dir.file("list.txt"), list);
    const ProgramRun append =
        filters({"--op", "append", "--out", "back", "--file", "list.txt"}, dir);
    ASSERT_EQ(append.status, 0) << append.err;
    ASSERT_EQ(readFile(dir.file("back.bin.head")), tableHeader(names, rows));

    const std::vector<float> back = bytesToFloats(readFile(dir.file("back.bin")));
    ASSERT_EQ(back.size(), 3 * rows);
    std::vector<int> seen(rows, 0);
    uint64_t at = 0;
    float previousPartMaximum = -std::numeric_limits<float>::infinity();
    for (int part = 0; part < tables; ++part) {
        SCOPED_TRACE("part " + std::to_string(part));
        float minimum = std::numeric_limits<float>::infinity();
        float maximum = -std::numeric_limits<float>::infinity();
        float previousId = -1;
        for (uint64_t k = 0; k < partRows[part]; ++k, ++at) {
            const float x = back[at], y = back[rows + at], id = back[2 * rows + at];
            ASSERT_TRUE(id >= 0 && id < rows && id == std::floor(id)) << id;
            const uint64_t r = static_cast<uint64_t>(id);
            ++seen[r];
            EXPECT_EQ(x, columns[0][r]);
            EXPECT_EQ(y, columns[1][r]);
            EXPECT_GT(id, previousId) << "rows out of table order";
            previousId = id;
            minimum = std::min(minimum, x);
            maximum = std::max(maximum, x);
        }
        if (partRows[part] > 0) {
            EXPECT_GT(minimum, previousPartMaximum) << "parts overlap in X";
            previousPartMaximum = maximum;
        }
    }
    EXPECT_EQ(at, rows);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<std::ptrdiff_t>(rows));
}
