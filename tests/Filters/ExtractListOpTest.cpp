/*
 * Feeds lists of row numbers to the row extraction operation and checks that the output table
 * holds those rows, in the right order and with repeats kept. A list can be 64-bit binary, 32-bit
 * binary or text, and can carry its own counts, take them from options or be one plain run of ids.
 * The tests write such a list beside a generated table, run the operation through `runExtract` and
 * compare header and data with bytes built by `rowsBytes`. Others cover damaged lists, bad
 * options, name clashes, chunked processing, failed allocations and the program itself.
 */
#include "QSExtractListRowsOp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "FilterTestRuns.h"
#include "FilterTestTables.h"
#include "QSSelectFieldOp.h"
#include "QSTable.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::OpRun;
using quarno_test::RunOnTable;
using quarno_test::ScratchDir;
using quarno_test::Streams;
using quarno_test::asciiList;
using quarno_test::captureStreams;
using quarno_test::cellValue;
using quarno_test::columnsOf;
using quarno_test::fileExists;
using quarno_test::floatBytes;
using quarno_test::int32Bytes;
using quarno_test::plainHeader;
using quarno_test::readFile;
using quarno_test::uint64Bytes;
using quarno_test::writeBigEndianTable;
using quarno_test::writeFile;
using quarno_test::writeTestTable;
using quarno_test::writeTestVolume;

namespace {

using Names = std::vector<std::string>;
using Ids = std::vector<uint64_t>;

// The numbers of a list file in one encoding, by short names that keep the
// case tables one line a case.
std::string u64(const Ids& numbers) { return uint64Bytes(numbers); }

// Takes unsigned ids so that one list of numbers can be written in all three encodings; `i32`
// below is for signed values.
std::string i32Of(const Ids& numbers) { return int32Bytes(numbers); }

// Each number ends with a newline, so text({0}) is "0\n". The test of empty tables relies on this
// to tell the text list from the others.
std::string text(const Ids& numbers) { return asciiList(numbers); }

// Negative numbers too.
std::string i32(const std::vector<int32_t>& numbers)
{
    // Copies the numbers as they lie in memory, 4 bytes each, in the byte order of the machine
    // that runs the test.
    return std::string(reinterpret_cast<const char*>(numbers.data()), numbers.size() * 4);
}

// The data file of the listed rows of a table built by columnsOf.
std::string rowsBytes(const Ids& rows, uint32_t columns)
{
    // Table data is stored column after column, so the columns form the outer loop. For rows 7 and
    // 3 of two columns this gives 1007, 1003, 2007, 2003. The order and the repeats of the rows
    // are kept.
    std::vector<float> values;
    for (uint32_t c = 0; c < columns; ++c)
        for (uint64_t r : rows)
            values.push_back(cellValue(r, c));
    return floatBytes(values);
}

// Shared by the tests; the optional third argument caps the allocations of the operation, in
// bytes.
const RunOnTable<QSExtractListRowsOp> runExtract;

// The default table of these tests has two columns, which also halves the rows that fit in a given
// memory limit.
const Names kNames = {"A", "B"};

} // namespace

TEST(QSExtractListRowsOp, EveryLayoutAndEncodingGivesTheListedRows)
{
    // Lists (5, 0, 5) and (2) of a 10-row table.
    const Ids multi = {2, 3, 5, 0, 5, 1, 2};
    // The same lists without the leading number of lists, which then has to come from numberlists:
    // length 3 and its ids, length 1 and its id.
    const Ids counted = {3, 5, 0, 5, 1, 2};
    // Ids alone. With numberlists 2 and listelements 2 they are read as (5, 0) and (5, 2); the
    // borders between lists leave no trace in the output, so the rows are the same as for the
    // other layouts.
    const Ids fixed = {5, 0, 5, 2};
    const Ids expected = {5, 0, 5, 2};
    struct Case {
        const char* name;
        std::string content;
        ParameterMap options;
        Ids rows;
    };
    // The ids 0, 0, 3 for onelist are chosen because a multi-list reader would take the first 0 as
    // "no lists" and give an empty table. The id 77 after the announced lists lies outside the 10
    // rows and would be refused if it were read. Three stray bytes cannot form a 64-bit id and are
    // dropped in onelist mode, whereas a list that announces its counts must be complete.
    const std::vector<Case> cases = {
        {"multi-list, 64-bit", u64(multi), {}, expected},
        {"multi-list, 32-bit", i32Of(multi), {{"binaryint", ""}}, expected},
        {"multi-list, text", text(multi), {{"asciilist", ""}}, expected},
        {"multi-list, text on one line", "2 3 5 0\t5 1 2", {{"asciilist", ""}}, expected},
        {"text ignores binaryint", text(multi), {{"asciilist", ""}, {"binaryint", ""}}, expected},
        {"counted lists, 64-bit", u64(counted), {{"numberlists", "2"}}, expected},
        {"counted lists, 32-bit", i32Of(counted), {{"numberlists", "2"}, {"binaryint", ""}}, expected},
        {"counted lists, text", text(counted), {{"numberlists", "2"}, {"asciilist", ""}}, expected},
        {"fixed lists, 64-bit", u64(fixed), {{"numberlists", "2"}, {"listelements", "2"}}, expected},
        {"fixed lists, 32-bit", i32Of(fixed),
         {{"numberlists", "2"}, {"listelements", "2"}, {"binaryint", ""}}, expected},
        {"fixed lists, text", text(fixed),
         {{"numberlists", "2"}, {"listelements", "2"}, {"asciilist", ""}}, expected},
        {"listelements alone is ignored", u64(multi), {{"listelements", "2"}}, expected},
        {"one list, 64-bit", u64({0, 0, 3}), {{"onelist", ""}}, {0, 0, 3}},
        {"one list, 32-bit", i32Of({0, 0, 3}), {{"onelist", ""}, {"binaryint", ""}}, {0, 0, 3}},
        {"one list, text", text({0, 0, 3}), {{"onelist", ""}, {"asciilist", ""}}, {0, 0, 3}},
        {"one list wins over numberlists 0", u64({0, 0, 3}),
         {{"onelist", ""}, {"numberlists", "0"}}, {0, 0, 3}},
        {"partial trailing id ignored", u64({9, 4}) + "\x01\x02\x03", {{"onelist", ""}}, {9, 4}},
        {"numbers after the lists are not read", u64(multi) + u64({77}), {}, expected},
        {"last row", u64({1, 1, 9}), {}, {9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, columnsOf(10, 2));
        writeFile(dir.file("list"), c.content);
        ParameterMap options = c.options;
        // Added here because the scratch path differs for each case and cannot stand in the table
        // of cases.
        options["multilist"] = dir.file("list");
        options["out"] = dir.file("o");
        const OpRun run = runExtract(dir.file("t.bin"), options);
        // ASSERT leaves the whole test function, so one failed run also skips the cases after it;
        // the checks below it would have no files to compare.
        ASSERT_TRUE(run.result) << run.streams.err;
        EXPECT_EQ(run.streams.err, "");
        EXPECT_EQ(run.outputs, Names{dir.file("o.bin")});
        EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader(kNames, c.rows.size()));
        EXPECT_EQ(readFile(dir.file("o.bin")), rowsBytes(c.rows, 2));
    }
}

TEST(QSExtractListRowsOp, NoListsGiveAnEmptyTable)
{
    // Three ways to ask for nothing: a count of zero in binary, the same in text, and an empty
    // file. Each must succeed and write an empty table, not be treated as an error.
    for (const std::string& content : {u64({0}), text({0}), std::string()}) {
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, columnsOf(10, 2));
        writeFile(dir.file("list"), content);
        // Recognises the text variant by its content, since the loop carries no options along with
        // it.
        const bool ascii = content == "0\n";
        ParameterMap options = {{"multilist", dir.file("list")}, {"out", dir.file("o")}};
        if (ascii)
            options["asciilist"] = "";
        // An empty file is valid only as a single list. Read as a multi-list it lacks the number
        // of lists and is refused, as the test of bad lists shows.
        if (content.empty())
            options["onelist"] = "";
        const OpRun run = runExtract(dir.file("t.bin"), options);
        ASSERT_TRUE(run.result) << run.streams.err;
        EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader(kNames, 0));
        EXPECT_EQ(readFile(dir.file("o.bin")), "");
    }
}

TEST(QSExtractListRowsOp, BadListsAreRefusedWithoutOutput)
{
    const std::string badId = "Invalid Id is given: ";
    struct Case {
        const char* name;
        std::string content;
        ParameterMap options;
        std::string err; // "@" stands for the list path
    };
    // One message serves all lists that stop too early, whichever count or id is lacking.
    const std::string ends =
        "qsextractlistrowsop: The multilist file @ ends before the ids it announces. Operation aborted.\n";
    // Ids run from 0 to 9 here, so 10 is the first bad one. A negative id is reported as an
    // invalid id, a negative count as an invalid count, and text that does not fit 64 bits, such
    // as 2^64, as an invalid number. The count 2^32 + 1 would turn into a harmless 1 if it were
    // cut to 32 bits. The length 2^62 times 8 bytes is 2^65, which wraps to 0 in 64 bits, so it
    // has to be refused without relying on that product.
    const std::vector<Case> cases = {
        {"id equal to the row count", u64({1, 2, 3, 10}), {}, badId + "10\n Operation Aborted.\n"},
        {"id far beyond", u64({9, 4000000000000ULL}), {{"onelist", ""}},
         badId + "4000000000000\n Operation Aborted.\n"},
        {"32-bit id beyond", i32Of({1, 1, 10}), {{"binaryint", ""}}, badId + "10\n Operation Aborted.\n"},
        {"negative text id", "1 2 3 -1", {{"asciilist", ""}}, badId + "-1\n Operation Aborted.\n"},
        {"text id beyond", "4 11", {{"asciilist", ""}, {"onelist", ""}},
         badId + "11\n Operation Aborted.\n"},
        {"word that is no number", "1 2 3 x", {{"asciilist", ""}},
         "qsextractlistrowsop: Invalid number x in multilist file @. Operation aborted.\n"},
        {"number with letters", "3 4a", {{"asciilist", ""}, {"onelist", ""}},
         "qsextractlistrowsop: Invalid number 4a in multilist file @. Operation aborted.\n"},
        {"text id too large", "18446744073709551616", {{"asciilist", ""}, {"onelist", ""}},
         "qsextractlistrowsop: Invalid number 18446744073709551616 in multilist file @. Operation aborted.\n"},
        {"negative list count in text", "-1 1 2", {{"asciilist", ""}},
         "qsextractlistrowsop: Invalid count -1 in multilist file @. Operation aborted.\n"},
        {"negative length in text", "1 -2 1 1", {{"asciilist", ""}},
         "qsextractlistrowsop: Invalid count -2 in multilist file @. Operation aborted.\n"},
        {"negative length in 32-bit", i32({1, -3, 1}), {{"binaryint", ""}},
         "qsextractlistrowsop: Invalid count -3 in multilist file @. Operation aborted.\n"},
        {"list count beyond 31 bits", u64({(1ULL << 32) + 1, 1, 2}), {},
         "qsextractlistrowsop: Invalid count 4294967297 in multilist file @. Operation aborted.\n"},
        {"huge length", u64({1, 1ULL << 62, 1}), {}, ends},
        {"huge text length", "1 4611686018427387904 1 2", {{"asciilist", ""}}, ends},
        {"fewer lists than numberlists", u64({1, 2}), {{"numberlists", "2"}}, ends},
        {"fewer ids than listelements", text({1, 2, 3}),
         {{"numberlists", "2"}, {"listelements", "2"}, {"asciilist", ""}}, ends},
        {"empty multi-list file", "", {}, ends},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, columnsOf(10, 2));
        writeFile(dir.file("list"), c.content);
        ParameterMap options = c.options;
        // A valid out is set as well, so the refusal can be blamed on the list and a file left
        // behind would show up in the directory.
        options["multilist"] = dir.file("list");
        options["out"] = dir.file("o");
        const OpRun run = runExtract(dir.file("t.bin"), options);
        EXPECT_FALSE(run.result);
        // The exact text is compared, with the marker replaced by the real path of this case;
        // nothing else may be printed.
        EXPECT_EQ(run.streams.err, std::regex_replace(c.err, std::regex("@"), dir.file("list")));
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(dir.entries(), (Names{"list", "t.bin", "t.bin.head"}));
    }
}

TEST(QSExtractListRowsOp, EveryTruncatedListIsRefused)
{
    // Every strict prefix of a multi-list misses a count or an id.
    const Ids multi = {2, 3, 5, 0, 5, 1, 2};
    struct Encoding {
        const char* name;
        std::string content;
        ParameterMap options;
    };
    // The text is written out by hand without a final newline: with one, the prefix that lacks
    // just the newline would be a complete list. Its numbers are single digits, so a cut cannot
    // leave a shorter number that looks valid.
    const std::vector<Encoding> encodings = {
        {"64-bit", u64(multi), {}},
        {"32-bit", i32Of(multi), {{"binaryint", ""}}},
        {"text", "2 3 5 0 5 1 2", {{"asciilist", ""}}},
    };
    // One directory serves all prefixes, which works because each run is checked to leave no
    // output behind.
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kNames, columnsOf(10, 2));
    for (const Encoding& e : encodings) {
        // Starts at the empty file and stops one byte before the full list. In the binary
        // encodings most cuts fall inside a number: 12 bytes of the 64-bit list hold the first
        // count and half of the next, which must count as missing.
        for (std::size_t size = 0; size < e.content.size(); ++size) {
            SCOPED_TRACE(std::string(e.name) + " prefix " + std::to_string(size));
            writeFile(dir.file("list"), e.content.substr(0, size));
            ParameterMap options = e.options;
            options["multilist"] = dir.file("list");
            options["out"] = dir.file("o");
            const OpRun run = runExtract(dir.file("t.bin"), options);
            EXPECT_FALSE(run.result);
            EXPECT_EQ(run.streams.err, "qsextractlistrowsop: The multilist file " + dir.file("list") +
                                           " ends before the ids it announces. Operation aborted.\n");
            EXPECT_EQ(dir.entries(), (Names{"list", "t.bin", "t.bin.head"}));
        }
    }
}

TEST(QSExtractListRowsOp, InvalidOptionsAreRefused)
{
    struct Case {
        const char* name;
        ParameterMap options;
        std::string err;
    };
    // The marker "@" stands for the directory here, not for the list file. The value "unknown" is
    // treated as if multilist were absent. A value that is no whole number, such as 2.5, is
    // reported with the reason in brackets, while a 0 that parses but makes no sense gives the
    // short form.
    const std::vector<Case> cases = {
        {"numberlists 0", {{"numberlists", "0"}, {"multilist", "@list"}},
         "Invalid option numberlists. Operation aborted\n"},
        {"numberlists not a number", {{"numberlists", "abc"}, {"multilist", "@list"}},
         "Invalid option numberlists. Operation aborted (Invalid value \"abc\" of option "
         "--numberlists: a whole number from -2147483648 to 2147483647 is expected)\n"},
        {"listelements not a number",
         {{"numberlists", "2"}, {"listelements", "2.5"}, {"multilist", "@list"}},
         "Invalid option listelements. Operation aborted (Invalid value \"2.5\" of option "
         "--listelements: a whole number from -2147483648 to 2147483647 is expected)\n"},
        {"listelements 0", {{"numberlists", "2"}, {"listelements", "0"}, {"multilist", "@list"}},
         "Invalid option listelements. Operation aborted\n"},
        {"no multilist", {}, "qsextractlistrowsop: No multilist file is given\n"},
        {"multilist without value", {{"multilist", "unknown"}},
         "qsextractlistrowsop: No multilist file is given\n"},
        {"missing list file", {{"multilist", "@none"}},
         "qsextractlistrowsop: Error opening multilist file @none Operation aborted.\n"},
    };
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kNames, columnsOf(10, 2));
    // A correct list of one id, so the cases that point to it can fail because of their options
    // alone.
    writeFile(dir.file("list"), u64({1, 1, 3}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap options;
        // Rebuilds the options with real paths, as the table of cases is constant and does not
        // know the directory.
        for (const auto& [key, value] : c.options)
            options[key] = std::regex_replace(value, std::regex("@"), dir.path() + "/");
        options["out"] = dir.file("o");
        const OpRun run = runExtract(dir.file("t.bin"), options);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, std::regex_replace(c.err, std::regex("@"), dir.path() + "/"));
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(dir.entries(), (Names{"list", "t.bin", "t.bin.head"}));
    }

    // A volume is refused.
    writeTestVolume(dir.file("v.bin"), {"A"}, {std::vector<float>(8, 1.0f)}, {2, 2, 2}, {1, 1, 1});
    // The list is the correct one from above, so the refusal comes from the kind of input.
    const OpRun run = runExtract(dir.file("v.bin"), {{"multilist", dir.file("list")}, {"out", dir.file("o")}});
    EXPECT_FALSE(run.result);
    EXPECT_EQ(run.streams.err, "qsextractlistrowsop: operation not allowed: a volume is selected\n");
    EXPECT_FALSE(fileExists(dir.file("o.bin")));
}

TEST(QSExtractListRowsOp, OutputNames)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kNames, columnsOf(10, 2));
    writeFile(dir.file("list"), u64({1, 1, 3}));
    // Kept to prove at the end that none of the clashing names changed the input table.
    const std::string original = readFile(dir.file("t.bin"));

    // The empty string means that out is not passed at all, "unknown" that it is passed without a
    // real value. Both must lead to the default name.
    for (const char* out : {"", "unknown"}) {
        SCOPED_TRACE(out);
        ParameterMap options = {{"multilist", dir.file("list")}};
        if (*out)
            options["out"] = out;
        const OpRun run = runExtract(dir.file("t.bin"), options);
        ASSERT_TRUE(run.result) << run.streams.err;
        // The lines below use the first element, so the size has to be asserted and not just
        // expected.
        ASSERT_EQ(run.outputs.size(), 1u);
        // The default name has a part of 12 digits that changes between runs, so it is matched by
        // a pattern instead of a fixed name.
        EXPECT_TRUE(std::regex_match(run.outputs[0],
                                     std::regex(dir.file("t_multilist_") + "[0-9]{12}\\.bin")))
            << run.outputs[0];
        EXPECT_EQ(readFile(run.outputs[0]), rowsBytes({3}, 2));
        // Removes data and header so that the second pass starts from the same directory as the
        // first.
        std::remove(run.outputs[0].c_str());
        std::remove((run.outputs[0] + ".head").c_str());
    }

    // Neither the input table nor the list file is overwritten.
    writeFile(dir.file("l.bin"), u64({1, 1, 3}));
    // A name without an extension gets ".bin", so "t" clashes with the input and "l" with the list
    // just as the full names do. In the last pair the data file k.bin would be harmless, but its
    // header k.bin.head is the list file.
    const std::vector<std::pair<std::string, std::string>> clashes = {
        {dir.file("t.bin"), dir.file("list")},
        {dir.file("t"), dir.file("list")},
        {dir.file("l.bin"), dir.file("l.bin")},
        {dir.file("l"), dir.file("l.bin")},
        {dir.file("k.bin"), dir.file("k.bin.head")},
    };
    writeFile(dir.file("k.bin.head"), u64({1, 1, 3}));
    for (const auto& [out, list] : clashes) {
        SCOPED_TRACE(out + " " + list);
        // Read before the run, since a list opened for writing would already be emptied when the
        // run fails.
        const std::string before = readFile(list);
        const OpRun run = runExtract(dir.file("t.bin"), {{"multilist", list}, {"out", out}});
        EXPECT_FALSE(run.result);
        EXPECT_NE(run.streams.err.find("qsextractlistrowsop: The output "), std::string::npos);
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(readFile(list), before);
        EXPECT_EQ(readFile(dir.file("t.bin")), original);
    }
}

TEST(QSExtractListRowsOp, ChunksGroupTheRowsChunkByChunk)
{
    // memsizelimit p gives int(2500000 p) values; two columns share them.
    // Chunks of 5 rows: the ids 9 and 1 come out as rows 1, 9.
    {
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, columnsOf(10, 2));
        writeFile(dir.file("list"), u64({9, 1}));
        // 2500000 x 0.000004 gives 10 values, 5 rows for each of the two columns. Id 1 belongs to
        // the first chunk and id 9 to the second, so the order in the list file gives way to the
        // order of the chunks.
        const OpRun run = runExtract(dir.file("t.bin"), {{"multilist", dir.file("list")},
                                                          {"onelist", ""},
                                                          {"out", dir.file("o")},
                                                          {"memsizelimit", "0.000004"}});
        ASSERT_TRUE(run.result) << run.streams.err;
        // The same warning is expected twice in a single run. The text is pinned exactly,
        // including the lowered size of 10 values.
        EXPECT_EQ(run.streams.err, "Warning: lowered size memory from 250000000 to 10\n"
                                   "Warning: lowered size memory from 250000000 to 10\n");
        EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader(kNames, 2));
        EXPECT_EQ(readFile(dir.file("o.bin")), rowsBytes({1, 9}, 2));
    }

    // Many ids with repeats over many chunk sizes: the rows of each chunk in
    // file order, chunk after chunk.
    const uint64_t rows = 997;
    // A fixed seed makes the ids the same in each run. The remainder is used because the sequence
    // of mt19937 is fixed by the standard, while the results of the library's distributions may
    // differ between implementations.
    std::mt19937 generator(7);
    // 3000 ids out of 997 rows force repeats, which have to appear in the output as often as in
    // the list.
    Ids ids(3000);
    for (uint64_t& id : ids)
        id = generator() % rows;
    struct Case {
        const char* limit;
        uint64_t chunkRows;
    };
    // The chunk size is half of 2500000 x limit: 0.0004 gives 1000 values and 500 rows, 0.000008
    // gives 20 values and 10 rows. Without a limit the table is one chunk and the list order stays
    // untouched. 997 is not a multiple of the smaller sizes, so the last chunk is a short one, 497
    // rows for a size of 500.
    for (const Case& c : {Case{"", rows}, Case{"0.0004", 500}, Case{"0.0001", 125},
                          Case{"0.00004", 50}, Case{"0.000008", 10}}) {
        SCOPED_TRACE(c.limit);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, columnsOf(rows, 2));
        writeFile(dir.file("list"), text(ids));
        ParameterMap options = {{"multilist", dir.file("list")},
                                {"onelist", ""},
                                {"asciilist", ""},
                                {"out", dir.file("o")}};
        if (*c.limit)
            options["memsizelimit"] = c.limit;
        const OpRun run = runExtract(dir.file("t.bin"), options);
        ASSERT_TRUE(run.result) << run.streams.err;
        Ids expected = ids;
        // Compares chunk numbers only, and the stable sort leaves ids of one chunk in list order.
        // With chunks of 500 rows, 700, 3, 600, 499 becomes 3, 499, 700, 600. A plain sort would
        // be free to mix ids of the same chunk.
        std::stable_sort(expected.begin(), expected.end(), [&](uint64_t a, uint64_t b) {
            return a / c.chunkRows < b / c.chunkRows;
        });
        EXPECT_EQ(readFile(dir.file("o.bin")), rowsBytes(expected, 2));
    }
}

TEST(QSExtractListRowsOp, AllocationBacksOffAndFailsCleanly)
{
    // One column of 30000 rows: two buffers of 30000 values do not fit in a
    // cap of 80000 bytes, two of 20000 do.
    const uint64_t rows = 30000;
    // 19999 and 20000 lie on either side of the border between chunks of 20000 rows. The expected
    // order 5, 19999, 0, then 29999, 20000, 25000 arises with that chunk size; one chunk of 30000
    // rows would keep the list order, so the result proves the smaller buffers were used.
    Ids ids = {29999, 5, 20000, 19999, 0, 25000};
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"A"}, columnsOf(rows, 1));
    writeFile(dir.file("list"), u64(ids));
    const ParameterMap options = {
        {"multilist", dir.file("list")}, {"onelist", ""}, {"out", dir.file("o")}};
    const OpRun run = runExtract(dir.file("t.bin"), options, 80000);
    ASSERT_TRUE(run.result) << run.streams.err;
    EXPECT_EQ(readFile(dir.file("o.bin")), rowsBytes({5, 19999, 0, 29999, 20000, 25000}, 1));

    // The output of the first run stays in place for the second, which uses the same name. The
    // failed run must not alter it, so the buffers have to be obtained before the old file is
    // touched.
    const std::string old = readFile(dir.file("o.bin"));
    // 399 bytes is one short of 100 floats.
    const OpRun failed = runExtract(dir.file("t.bin"), options, 399);
    EXPECT_FALSE(failed.result);
    EXPECT_EQ(failed.streams.err, "qsextractlistrowsop: Failed buffers allocation. Operation aborted\n");
    EXPECT_TRUE(failed.outputs.empty());
    EXPECT_EQ(readFile(dir.file("o.bin")), old);
}

TEST(QSExtractListRowsOp, SelectedRowListRoundTrip)
{
    // The field selection's row list, in each of its formats, read back as
    // one list gives the rows it selected.
    const uint64_t rows = 300;
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"A", "B", "C"}, columnsOf(rows, 3));
    // B is 2000 + row: rows 40..77 and 250..299.
    writeFile(dir.file("limits.txt"), "B 2040 2077\nA 1250 unlimited\n");
    struct Format {
        const char* format;
        ParameterMap options;
    };
    // Pairs each format of the writing operation with the option that makes the reader expect it;
    // the 64-bit format needs none. The files of one format are overwritten by the next.
    for (const Format& f : {Format{"uns", {}}, Format{"int", {{"binaryint", ""}}},
                            Format{"ascii", {{"asciilist", ""}}}}) {
        SCOPED_TRACE(f.format);
        QSTable table(dir.file("t.bin"), "", "");
        // Set inside the lambda by reference, since captureStreams hands back the streams and not
        // the result of the selection.
        bool selected = false;
        const Streams streams = captureStreams([&] {
            QSSelectFieldOp select;
            select.setParameters({{"limits", dir.file("limits.txt")},
                                  {"operator", "OR"},
                                  {"out", dir.file("s.bin")},
                                  {"outlist", dir.file("rows.list")},
                                  {"format", f.format}});
            // The operation gets the address of the table, which therefore has to live until
            // `execute` has returned; the operation itself ends with the lambda.
            select.addInput(&table);
            selected = select.execute();
        });
        ASSERT_TRUE(selected) << streams.err;
        ParameterMap options = f.options;
        options["multilist"] = dir.file("rows.list");
        // The selection writes bare row numbers without counts, so they must be read as one list.
        options["onelist"] = "";
        options["out"] = dir.file("e.bin");
        const OpRun run = runExtract(dir.file("t.bin"), options);
        ASSERT_TRUE(run.result) << run.streams.err;
        // The two operations reach the rows in different ways, so equal files confirm both the
        // list and the extraction.
        EXPECT_EQ(readFile(dir.file("e.bin")), readFile(dir.file("s.bin")));
        EXPECT_EQ(readFile(dir.file("e.bin.head")), readFile(dir.file("s.bin.head")));
        // Fixes the number of rows on its own, since two equally wrong files would pass the
        // comparison above. The limits on B select rows 40 to 77, 38 in all, and those on A rows
        // 250 to 299, 50 more, joined by OR without overlap.
        EXPECT_EQ(readFile(dir.file("e.bin.head")), plainHeader({"A", "B", "C"}, 38 + 50));
    }
}

TEST(QSExtractListRowsOp, BigEndianInputIsWrittenLittle)
{
    ScratchDir dir;
    // Writes the same values as the other tests but with the byte order reversed. The expected
    // header and data are the ordinary ones, so the values have to be swapped while reading and
    // the output must not inherit the order of its input. The table is a single chunk, so 3 stays
    // before 1.
    writeBigEndianTable(dir.file("t.bin"), kNames, columnsOf(4, 2));
    writeFile(dir.file("list"), text({3, 1}));
    const OpRun run = runExtract(dir.file("t.bin"), {{"multilist", dir.file("list")},
                                                      {"onelist", ""},
                                                      {"asciilist", ""},
                                                      {"out", dir.file("o")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader(kNames, 2));
    EXPECT_EQ(readFile(dir.file("o.bin")), rowsBytes({3, 1}, 2));
}

TEST(QSExtractListRowsOp, HelpText)
{
    const Streams streams = captureStreams([] {
        QSExtractListRowsOp op;
        op.printHelp();
    });
    // Comparing the position with 0 demands that the help begins with this text, and still leaves
    // the rest of it free to change.
    EXPECT_EQ(streams.out.find("Create e new table extracting rows from a data table. A multi-list is "
                               "given in ascii or binary format (unsigned long long int, or int), or, "
                               "from yust a list (see --onelist option). The multi-list has the "
                               "following structure:\n\n\tNumber  NL of lists;\n\t\tNL sequences of:\n"
                               "\t\t\t1) Number N0 of  elements in the list,\n\t\t\t2) N0 element ids "
                               "(numbers of rows).\n\n"),
              0u);
    EXPECT_NE(streams.out.find("\nUsage: QuarnoFilters --op extractlist  --multilist filename_list "
                               "[--binaryint] [--asciilist] [--numberlists nl]  [--listelements n0] "
                               "[--onelist] [--history] [--historyfile filename.xml] [--out "
                               "filename_out.bin] [--help] [--file] inputFile.bin\n\nExample: "
                               "QuarnoFilters --op extractlist  --multilist mylist.txt --asciilist  "
                               "--out list_extract.bin --file inputFile.bin\nNote:\n--multilist "),
              std::string::npos);
    // Each search starts at the previous match, so the options must be described in this order.
    // Once one is missing, `previous` becomes npos and the searches after it fail too; the first
    // failure reported is the one that matters.
    std::size_t previous = 0;
    for (const char* option : {"--multilist", "--binaryint", "--asciilist", "--numberlists",
                               "--listelements", "--onelist", "--out", "--history", "--historyfile",
                               "--file", "--help"}) {
        SCOPED_TRACE(option);
        // The newline in front skips the mentions in the usage line, and the space behind keeps
        // "--history" from matching "--historyfile".
        const std::size_t at = streams.out.find(std::string("\n") + option + " ", previous);
        EXPECT_NE(at, std::string::npos);
        previous = at;
    }
}

TEST(QSExtractListRowsOpProgram, HistoryRecordsTheOutput)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kNames, columnsOf(10, 2));
    // One list of two ids, 7 and 3, in text.
    writeFile(dir.file("list.txt"), "1 2 7 3");
    // The input table comes last without --file, so this also covers the positional form of the
    // command line.
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "extractlist", "--history", "--historyfile", "h.xml", "--multilist", "list.txt",
         "--asciilist", "--out", "e", "t.bin"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(readFile(dir.file("h.xml")).find("<output value=\"e.bin\" />"), std::string::npos);
    EXPECT_EQ(readFile(dir.file("e.bin")), rowsBytes({7, 3}, 2));

    // The first id is valid and the second equals the row count, so the refusal has to come before
    // any output is made, although part of the list could be extracted.
    writeFile(dir.file("bad.txt"), "1 2 7 10");
    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "extractlist", "--history", "--historyfile", "f.xml", "--multilist", "bad.txt",
         "--asciilist", "--out", "f", "t.bin"},
        dir.path());
    EXPECT_EQ(refused.status, 1);
    // The whole error output is compared, so the program may add nothing of its own to the message
    // of the operation.
    EXPECT_EQ(refused.err, "Invalid Id is given: 10\n Operation Aborted.\n");
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
    EXPECT_FALSE(fileExists(dir.file("f.bin")));
}
