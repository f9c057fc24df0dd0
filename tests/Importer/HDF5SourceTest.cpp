/*
 * Checks the import of HDF5 datasets by building small files with the HDF5 library, importing them
 * and comparing result codes, messages, the data file and the header file beside it with expected
 * values. The selection tests call the parsing, naming and count-reducing functions directly,
 * without a file. The reader tests write a file with Hdf5Writer, let it go out of scope so that it
 * is closed, then go through runImport, which calls readHeader and, after a result of 0, readData.
 * A few tests start the importer program instead and look at its exit status. Files live in a
 * ScratchDir, whose listing also shows that refused or failed imports leave nothing behind.
 */
#include <gtest/gtest.h>
#include <hdf5.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "HDF5Selection.h"
#include "HDF5Source.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using namespace quarno_test;

namespace {

// Turns a failed HDF5 call into an exception, which also works inside Hdf5Writer's constructor.
// GoogleTest reports an exception that leaves a test body as a failure of that test, so a broken
// fixture is not mistaken for a wrong import.
void check(bool ok, const std::string& what)
{
    if (!ok)
        throw std::runtime_error("HDF5 fixture failed: " + what);
}

// Small HDF5 files written with the library's own API. Values are given in
// HDF5 order (last dimension fastest) and converted to the file type.
class Hdf5Writer {
public:
    // H5F_ACC_TRUNC replaces an existing file at path. The link creation list made here lets later
    // calls use paths such as "grp/x" without creating "grp" first.
    explicit Hdf5Writer(const std::string& path)
        : file_(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT))
    {
        check(file_ >= 0, "create " + path);
        links_ = H5Pcreate(H5P_LINK_CREATE);
        check(links_ >= 0 && H5Pset_create_intermediate_group(links_, 1) >= 0, "link list");
    }
    // Closing is what completes the file on disk. Tests that import a file therefore keep the
    // writer in an inner block, so that this runs before the importer opens the same path.
    ~Hdf5Writer()
    {
        H5Pclose(links_);
        H5Fclose(file_);
    }

    // The values are described to HDF5 as native doubles and H5Dwrite converts them to type while
    // writing. H5Dwrite reads as many doubles as the product of dims, so values must hold at least
    // that many.
    void dataset(const std::string& path, const std::vector<hsize_t>& dims,
                 const std::vector<double>& values, hid_t type = H5T_IEEE_F32LE)
    {
        const hid_t space = H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr);
        write(path, space, type, H5T_NATIVE_DOUBLE, values.data());
    }
    // H5S_SCALAR gives a dataspace of rank 0 with one element, unlike a one-dimensional dataset of
    // length 1. The importer has to refuse the former.
    void scalar(const std::string& path, double value)
    {
        write(path, H5Screate(H5S_SCALAR), H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, &value);
    }
    // Cuts packed into elements of width bytes with no separators: "abcdefgh" with width 2 becomes
    // the four strings ab, cd, ef and gh. The same type serves for memory and file, so the bytes
    // are stored unconverted.
    void strings(const std::string& path, const std::string& packed, std::size_t width)
    {
        const hid_t type = H5Tcopy(H5T_C_S1);
        check(type >= 0 && H5Tset_size(type, width) >= 0, "string type");
        const hsize_t n = packed.size() / width;
        write(path, H5Screate_simple(1, &n, nullptr), type, type, packed.data());
        H5Tclose(type);
    }
    // A dataset of n elements of type, left at its fill value.
    void typed(const std::string& path, hid_t type, hsize_t n)
    {
        // Nothing is written, so types such as compounds and variable-length sequences need no
        // matching memory layout here. The type stays the caller's to close; the dataspace is
        // closed below.
        const hid_t space = H5Screate_simple(1, &n, nullptr);
        check(space >= 0, "space " + path);
        const hid_t set =
            H5Dcreate2(file_, path.c_str(), type, space, links_, H5P_DEFAULT, H5P_DEFAULT);
        check(set >= 0, "dataset " + path);
        H5Dclose(set);
        H5Sclose(space);
    }
    // An enumeration on the native integer type base, with one member per
    // distinct value, holding values.
    template <typename T>
    void enumeration(const std::string& path, hid_t base, const std::vector<T>& values)
    {
        // T must be the C type that base describes, because H5Tenum_insert and H5Dwrite read raw
        // values of that size through the pointers passed to them.
        const hid_t type = H5Tenum_create(base);
        check(type >= 0, "enum type " + path);
        std::vector<T> members;
        for (T value : values) {
            // HDF5 does not accept the same value twice in one enumeration, so repeats are skipped
            // here but still written as data. For {-3, 0, 7, -3, 127} the members are m1 = -3, m2
            // = 0, m3 = 7 and m4 = 127, while the dataset has five elements.
            if (std::find(members.begin(), members.end(), value) != members.end())
                continue;
            members.push_back(value);
            const std::string name = "m" + std::to_string(members.size());
            check(H5Tenum_insert(type, name.c_str(), &value) >= 0, "enum member " + path);
        }
        const hsize_t n = values.size();
        write(path, H5Screate_simple(1, &n, nullptr), type, type, values.data());
        H5Tclose(type);
    }
    void group(const std::string& path)
    {
        const hid_t group = H5Gcreate2(file_, path.c_str(), links_, H5P_DEFAULT, H5P_DEFAULT);
        check(group >= 0 && H5Gclose(group) >= 0, "group " + path);
    }
    void namedType(const std::string& path)
    {
        // A predefined type such as H5T_NATIVE_INT is immutable and cannot be committed, so a copy
        // is. The committed type is an object in the file that is neither a group nor a dataset,
        // which the visit test needs.
        const hid_t type = H5Tcopy(H5T_NATIVE_INT);
        check(type >= 0 && H5Tcommit2(file_, path.c_str(), type, links_, H5P_DEFAULT, H5P_DEFAULT) >= 0,
              "type " + path);
        H5Tclose(type);
    }

private:
    // Takes over space and closes it, which lets callers pass the result of H5Screate or
    // H5Screate_simple directly; a failed creation is caught by the first check. Both types remain
    // the caller's. H5S_ALL for both selections writes the full extent from values.
    void write(const std::string& path, hid_t space, hid_t fileType, hid_t memoryType,
               const void* values)
    {
        check(space >= 0, "space " + path);
        const hid_t set =
            H5Dcreate2(file_, path.c_str(), fileType, space, links_, H5P_DEFAULT, H5P_DEFAULT);
        check(set >= 0, "dataset " + path);
        check(H5Dwrite(set, memoryType, H5S_ALL, H5S_ALL, H5P_DEFAULT, values) >= 0, "write " + path);
        H5Dclose(set);
        H5Sclose(space);
    }

    hid_t file_;
    // Passed to the creating calls for datasets, groups and named types, so that missing parent
    // groups in a path are made on the way.
    hid_t links_;
};

// 0.5, 1.5, 2.5, ...: exact in float32 and never equal to an index.
std::vector<double> ramp(std::size_t n)
{
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = static_cast<double>(i) + 0.5;
    return values;
}

// The settings that a test may vary; runImport copies them into the importer's own structures. An
// empty datasetList leaves the importer to find the datasets itself. chunkRows is handed over even
// when it is 0, whereas threads of 0 leaves setRunSettings uncalled.
struct Hdf5Options {
    std::string datasetList;
    std::vector<std::string> hyperslab;
    bool volume = false;
    float missingValue = -99.0f;
    uint64_t chunkRows = 0;
    unsigned threads = 0; // 0: the default
};

// The list is one string of blank-separated paths, as in "a nope g/b"; a name that contains blanks
// has to be quoted within it.
Hdf5Options listed(const std::string& datasetList)
{
    Hdf5Options options;
    options.datasetList = datasetList;
    return options;
}

// Both codes start at -1, a value the tests do not expect from the reader, so data still being -1
// shows that readHeader refused and readData did not run.
struct ImportRun {
    int header = -1;
    int data = -1; // -1: readData was not called
    std::string out;
    std::string err;
};

// Settings go in before readHeader, and readData follows only after a result of 0. Both calls run
// inside one capture of stdout and stderr, so out and err hold the messages of the two steps
// together. GoogleTest allows one capture of a stream at a time in a process, so this function
// must not run in several threads at once.
ImportRun runImport(const std::string& input, const std::string& output,
                    const Hdf5Options& options = Hdf5Options())
{
    HDF5Source source;
    ImportOptions given;
    given.input = input;
    given.output = output;
    given.volume = options.volume;
    given.missingValue = options.missingValue;
    // Differs from the default missing value of -99, so a short column padded with the wrong one
    // of the two would fail the comparison.
    given.textValue = -5.0f;
    given.datasetList = options.datasetList;
    given.hyperslab = options.hyperslab;
    source.setImportOptions(given);
    source.setChunkRows(options.chunkRows);
    if (options.threads > 0) {
        RunSettings settings;
        settings.threads = options.threads;
        source.setRunSettings(settings);
    }
    ImportRun run;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run.header = source.readHeader();
    if (run.header == 0)
        run.data = source.readData();
    run.out = testing::internal::GetCapturedStdout();
    run.err = testing::internal::GetCapturedStderr();
    return run;
}

// Builds the exact header text of a table: the type, the number of columns, the number of rows,
// the byte order, then one name per line. For 4 rows and the name grp/x the lines are float, 1, 4,
// little and grp/x. Volume headers carry a longer third line, so those tests spell the text out.
std::string tableHeader(uint64_t rows, const std::vector<std::string>& names)
{
    std::string header = "float\n" + std::to_string(names.size()) + "\n" + std::to_string(rows) +
                         "\nlittle\n";
    for (const std::string& name : names)
        header += name + "\n";
    return header;
}

// Every column of a table in column order.
std::vector<std::vector<float>> readColumns(const std::string& dataFile, uint64_t rows)
{
    // The data file holds whole columns one after another: with 8 floats and 4 rows, column 0 is
    // floats 0 to 3 and column 1 is floats 4 to 7. Testing rows first in the loop condition keeps
    // the division from running with zero rows, which gives an empty result.
    const std::vector<float> all = bytesToFloats(readFile(dataFile));
    std::vector<std::vector<float>> columns;
    for (std::size_t c = 0; rows > 0 && c < all.size() / rows; ++c)
        columns.emplace_back(all.begin() + c * rows, all.begin() + (c + 1) * rows);
    return columns;
}

// What a table import of a selection must give, worked out directly from
// the dataset's values: one column per index combination of dimensions 1
// and up (dimension 1 fastest), holding the selected rows of dimension 0.
std::vector<std::vector<float>> expectedColumns(const std::vector<hsize_t>& dims,
                                                const std::vector<double>& values,
                                                const std::vector<uint64_t>& start,
                                                const std::vector<uint64_t>& count)
{
    // Every count from dimension 1 up must be nonzero, since the column number is divided by them
    // below. With rank 1 those loops do not run and a single column remains.
    const std::size_t rank = dims.size();
    uint64_t columnCount = 1;
    for (std::size_t k = 1; k < rank; ++k)
        columnCount *= count[k];
    std::vector<std::vector<float>> columns(columnCount);
    for (uint64_t column = 0; column < columnCount; ++column) {
        std::vector<uint64_t> index(rank);
        // The column number is taken apart like a number with mixed digits, dimension 1 being the
        // lowest. With start {2, 1, 3} and count {6, 3, 2}, column 4 gives index[1] = 1 + 4 % 3 =
        // 2, leaves rest = 1, and gives index[2] = 3 + 1 % 2 = 4.
        uint64_t rest = column;
        for (std::size_t k = 1; k < rank; ++k) {
            index[k] = start[k] + rest % count[k];
            rest /= count[k];
        }
        for (uint64_t row = 0; row < count[0]; ++row) {
            index[0] = start[0] + row;
            // Position in HDF5 order, where the last dimension runs fastest. In dims {9, 5, 6} the
            // index (2, 2, 4) gives (2 * 5 + 2) * 6 + 4 = 76, which in a ramp is the value 76.5.
            uint64_t flat = 0;
            for (std::size_t k = 0; k < rank; ++k)
                flat = flat * dims[k] + index[k];
            columns[column].push_back(static_cast<float>(values[flat]));
        }
    }
    return columns;
}

// ---------------------------------------------------------------- selections

TEST(HDF5Selection, HyperslabEntriesSetDimensionsInDatasetOrder)
{
    // An entry is a dataset name, a comma-separated start list and an optional count list.
    // Dimensions that an entry does not mention keep what they had, either from wholeDataset or
    // from an earlier entry for the same name.
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        std::vector<int64_t> start;
        std::vector<uint64_t> count;
    };
    // "x ,2 7, " shows the empty pieces: start 0 stays 0, start 1 becomes 2, count 0 becomes 7 and
    // count 1 stays 6. In "start only" the count stays at 20 although 3 + 20 passes the extent,
    // because reducing counts is a separate step done by reduceCounts.
    const std::vector<Case> cases = {
        {"no entry", {}, {0, 0}, {20, 6}},
        {"both lists", {"x 10,2 5,3 "}, {10, 2}, {5, 3}},
        {"start only", {"x 3 "}, {3, 0}, {20, 6}},
        {"fewer pieces than dimensions", {"x 4 2 "}, {4, 0}, {2, 6}},
        {"pieces beyond the rank ignored", {"x 1,2,3 4,5,6 "}, {1, 2}, {4, 5}},
        {"empty piece keeps its value", {"x ,2 7, "}, {0, 2}, {7, 6}},
        {"later entry overrides", {"x 1,1 2,2 ", "x 5 "}, {5, 1}, {2, 2}},
        {"other dataset ignored", {"y 1,1 1,1 ", "xx 2 2 "}, {0, 0}, {20, 6}},
        {"words after the count list ignored", {"x 1 2 junk "}, {1, 0}, {2, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hdf5Selection selection = wholeDataset("x", {20, 6});
        std::ostringstream err;
        ASSERT_TRUE(applyHyperslabEntries(c.entries, selection, err));
        EXPECT_EQ(selection.start, c.start);
        EXPECT_EQ(selection.count, c.count);
        EXPECT_EQ(err.str(), "");
    }
}

// A piece must be an integer from its first to its last character and must fit its type: 1x and
// 2.5 have trailing characters, and 99999999999999999999 is larger than 64 bits can hold. A
// negative count is refused here, but a negative start is parsed and fails later, in readData.
TEST(HDF5Selection, PieceThatIsNoNumberIsRefused)
{
    for (const char* entry : {"x a 1 ", "x 1 -2 ", "x 1 2.5 ", "x 1x 2 ", "x 1 99999999999999999999 "}) {
        SCOPED_TRACE(entry);
        Hdf5Selection selection = wholeDataset("x", {20});
        std::ostringstream err;
        EXPECT_FALSE(applyHyperslabEntries({entry}, selection, err));
        EXPECT_NE(err.str().find("HDF5 Importer: dataset x has invalid hyperslab value"),
                  std::string::npos);
        EXPECT_NE(err.str().find("\nOperation Aborted\n"), std::string::npos);
    }
}

// In dimension 0 a start of 8 with count 5 passes the extent of 10, so 10 - 8 = 2 elements remain.
// Dimension 1 fits, as 1 + 2 is within 4, and gives no warning. Tables and volumes reduce alike
// and differ in the rank number printed.
TEST(HDF5Selection, CountsPastTheExtentAreReducedWithRankNumbersOfTheImport)
{
    Hdf5Selection selection = wholeDataset("x", {10, 4, 6});
    selection.start = {8, 1, 7};
    selection.count = {5, 2, 3};
    Hdf5Selection volume = selection;

    std::ostringstream tableErr, volumeErr;
    reduceCounts(selection, false, tableErr);
    reduceCounts(volume, true, volumeErr);
    // Dimension 0 is rank 2 of a table and rank 0 of a volume; a start past
    // the extent (dimension 2) is left to the read.
    const std::vector<uint64_t> reduced = {2, 2, 3};
    EXPECT_EQ(selection.count, reduced);
    EXPECT_EQ(volume.count, reduced);
    EXPECT_EQ(tableErr.str(), "Warning: count elements in rank 2 of hyperslab  x is reduced to 2\n");
    EXPECT_EQ(volumeErr.str(), "Warning: count elements in rank 0 of hyperslab  x is reduced to 2\n");
}

// Suffixes list the dimensions from the last down to dimension 1; dimension 0 supplies the rows
// and does not appear. A one-dimensional dataset has no suffix and keeps its full path as its
// name.
TEST(HDF5Selection, ColumnNamesRunOverDimensionOneFastest)
{
    EXPECT_EQ(tableColumnNames(wholeDataset("a/x", {7})), std::vector<std::string>{"a/x"});
    EXPECT_EQ(tableColumnNames(wholeDataset("x", {9, 2, 3})),
              (std::vector<std::string>{"x_0_0", "x_0_1", "x_1_0", "x_1_1", "x_2_0", "x_2_1"}));
    // The suffixes are indices in the dataset, not positions in the selection: starts of 3 and 5
    // with counts of 2 give 3 and 4 for dimension 1, and 5 and 6 for dimension 2.
    Hdf5Selection selection = wholeDataset("x", {9, 8, 8});
    selection.start = {0, 3, 5};
    selection.count = {9, 2, 2};
    EXPECT_EQ(tableColumnNames(selection),
              (std::vector<std::string>{"x_5_3", "x_5_4", "x_6_3", "x_6_4"}));
    EXPECT_EQ(tableColumnCount(selection), 4u);
}

TEST(HDF5Selection, DatasetWordsSplitAtBlanksOutsideQuotes)
{
    // Quotes and backslashes have a special meaning only in a word that begins with a quote.
    // Within a plain word such as a"b or c\d they are ordinary characters.
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> words;
    };
    const std::vector<Case> cases = {
        {"plain words", " a  b\tg/c \n", {"a", "b", "g/c"}},
        {"quoted word holds blanks", "\"my data\" b", {"my data", "b"}},
        {"escapes inside quotes", "\"say \\\"hi\\\" \\\\ \"", {"say \"hi\" \\ "}},
        {"quote inside a plain word", "a\"b c\\d", {"a\"b", "c\\d"}},
        {"word ends at its closing quote", "\"a b\"c", {"a b", "c"}},
        {"unclosed quote runs to the end", "x \"a b ", {"x", "a b "}},
        {"empty", "  ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitDatasetWords(c.text), c.words);
    }
    // Names go through quoteDatasetWord and back through splitDatasetWords, so the two must agree
    // on which names need quoting and what is escaped. The set covers blanks, tabs, a leading
    // quote, a quote inside a word, and backslashes in the middle and at the end.
    const std::vector<std::string> names = {"plain", "with blank", "tab\there", "\"quoted\"",
                                            "back\\slash \"q\"", "end\\", "a\"b"};
    std::string text;
    for (const std::string& name : names)
        text += quoteDatasetWord(name) + " ";
    EXPECT_EQ(splitDatasetWords(text), names);
    EXPECT_EQ(quoteDatasetWord("g/x"), "g/x"); // existing lists read as before
}

// The entry for my must not apply to "my data", although its text is a prefix of that name.
// Splitting with quotes comes before the comparison, so the second entry matches as one word and
// sets start 3 and count 4.
TEST(HDF5Selection, HyperslabEntryNamesAQuotedDataset)
{
    Hdf5Selection selection = wholeDataset("my data", {20});
    std::ostringstream err;
    ASSERT_TRUE(applyHyperslabEntries({"my 1 2 ", "\"my data\" 3 4 "}, selection, err));
    EXPECT_EQ(selection.start, std::vector<int64_t>{3});
    EXPECT_EQ(selection.count, std::vector<uint64_t>{4});
}

// ---------------------------------------------------------------- tables

TEST(HDF5Source, OneDimensionalDatasetOfAnyNumberTypeIsOneFloatColumn)
{
    // The expected floats are narrowed from the same doubles that were written. That matters for
    // 3e10, which is 29296875 * 1024 and needs 25 significant bits, one more than float32 has, so
    // both sides must round in the same way.
    struct Case {
        const char* name;
        hid_t type;
        std::vector<double> values;
    };
    const std::vector<Case> cases = {
        {"float32", H5T_IEEE_F32LE, {0.5, -1.25, 3e10, 7}},
        {"float64 big-endian", H5T_IEEE_F64BE, {0.5, -1.25, 3e10, 7}},
        {"int32", H5T_STD_I32LE, {1, -2, 300000, 7}},
        {"uint8", H5T_STD_U8LE, {0, 1, 255, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        {
            Hdf5Writer file(dir.file("in.h5"));
            file.dataset("grp/x", {c.values.size()}, c.values, c.type);
        }
        const ImportRun run = runImport(dir.file("in.h5"), dir.file("out.bin"), listed("grp/x"));
        ASSERT_EQ(run.header, 0) << run.err;
        ASSERT_EQ(run.data, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(readFile(dir.file("out.bin.head")), tableHeader(4, {"grp/x"}));
        EXPECT_EQ(bytesToFloats(readFile(dir.file("out.bin"))),
                  std::vector<float>(c.values.begin(), c.values.end()));
    }
}

// PyTables stores categories as enumerations: their integers are the values.
TEST(HDF5Source, EnumerationDatasetIsReadAsItsIntegerValues)
{
    ScratchDir dir;
    {
        Hdf5Writer file(dir.file("in.h5"));
        // The values reach the limits of their base types: -3 needs a signed read of the one-byte
        // integers, and 65535 needs an unsigned read of the two-byte ones.
        file.enumeration<signed char>("flags", H5T_NATIVE_SCHAR, {-3, 0, 7, -3, 127});
        file.enumeration<unsigned short>("grp/kind", H5T_NATIVE_USHORT, {65535, 2, 2, 0, 9});
    }
    const ImportRun run =
        runImport(dir.file("in.h5"), dir.file("out.bin"), listed("flags grp/kind"));
    ASSERT_EQ(run.header, 0) << run.err;
    ASSERT_EQ(run.data, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readFile(dir.file("out.bin.head")), tableHeader(5, {"flags", "grp/kind"}));
    EXPECT_EQ(bytesToFloats(readFile(dir.file("out.bin"))),
              (std::vector<float>{-3, 0, 7, -3, 127, 65535, 2, 2, 0, 9}));
}

TEST(HDF5Source, MultiDimensionalDatasetsGiveOneColumnPerIndexCombination)
{
    // Chunk sizes of one row, a few rows and more than the table, and the
    // small ones split wide rows into column groups along the last dimension.
    struct Case {
        // The hyperslab text goes to the importer, while start and count feed the expected values.
        // The two say the same thing twice and have to be changed together.
        const char* name;
        std::vector<hsize_t> dims;
        std::vector<std::string> hyperslab;
        std::vector<uint64_t> start, count;
    };
    // Against blocks of four by four, 11 rows by 4 values leave three rows over, 9 by 6 leave one
    // row and two values, and 10 rows with a last dimension of 4 leave two rows.
    const std::vector<Case> cases = {
        {"2-D whole", {7, 3}, {}, {0, 0}, {7, 3}},
        {"2-D wide", {5, 20}, {}, {0, 0}, {5, 20}},
        {"2-D hyperslab", {20, 6}, {"x 10,2 5,3 "}, {10, 2}, {5, 3}},
        {"3-D whole", {4, 2, 3}, {}, {0, 0, 0}, {4, 2, 3}},
        {"3-D wide rows", {3, 4, 5}, {}, {0, 0, 0}, {3, 4, 5}},
        {"3-D hyperslab", {9, 5, 6}, {"x 2,1,3 6,3,2 "}, {2, 1, 3}, {6, 3, 2}},
        {"4-D", {3, 2, 2, 3}, {"x 1,0,1,1 2,2,1,2 "}, {1, 0, 1, 1}, {2, 2, 1, 2}},
        // Blocks of four rows by four values move together; these leave
        // rows, values or both over at the edges.
        {"2-D four columns", {11, 4}, {}, {0, 0}, {11, 4}},
        {"2-D six columns", {9, 6}, {}, {0, 0}, {9, 6}},
        {"3-D four by two", {10, 2, 4}, {}, {0, 0, 0}, {10, 2, 4}},
    };
    for (const Case& c : cases) {
        uint64_t total = 1;
        for (hsize_t d : c.dims)
            total *= d;
        const std::vector<double> values = ramp(total);
        ScratchDir dir;
        {
            Hdf5Writer file(dir.file("in.h5"));
            file.dataset("x", c.dims, values);
        }
        // The names come from the importer's own tableColumnNames, which has its own tests with
        // literal names. The values come from expectedColumns, which shares no code with the
        // reader.
        Hdf5Selection selection = wholeDataset("x", std::vector<uint64_t>(c.dims.begin(), c.dims.end()));
        selection.start.assign(c.start.begin(), c.start.end());
        selection.count = c.count;
        const std::vector<std::string> names = tableColumnNames(selection);
        const auto expected = expectedColumns(c.dims, values, c.start, c.count);
        // One thread reads and writes in turn; more read (through HDF5 or
        // from the file itself) while the calling thread writes.
        for (uint64_t chunk : {1, 2, 3, 1000}) {
            for (unsigned threads : {1u, 3u}) {
                SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk) + ", " +
                             std::to_string(threads) + " threads");
                Hdf5Options options;
                options.datasetList = "x";
                options.hyperslab = c.hyperslab;
                options.chunkRows = chunk;
                options.threads = threads;
                const ImportRun run = runImport(dir.file("in.h5"), dir.file("out.bin"), options);
                ASSERT_EQ(run.header, 0) << run.err;
                ASSERT_EQ(run.data, 0) << run.err;
                EXPECT_EQ(readFile(dir.file("out.bin.head")), tableHeader(c.count[0], names));
                EXPECT_EQ(readColumns(dir.file("out.bin"), c.count[0]), expected);
            }
        }
    }
}

TEST(HDF5Source, ThreeDimensionalColumnsAreNamedByTheLastIndexFirst)
{
    ScratchDir dir;
    const std::vector<double> values = ramp(4 * 2 * 3);
    {
        Hdf5Writer file(dir.file("in.h5"));
        file.dataset("x", {4, 2, 3}, values);
    }
    const ImportRun run = runImport(dir.file("in.h5"), dir.file("out.bin"), listed("x"));
    ASSERT_EQ(run.data, 0) << run.err;
    EXPECT_EQ(readFile(dir.file("out.bin.head")),
              tableHeader(4, {"x_0_0", "x_0_1", "x_1_0", "x_1_1", "x_2_0", "x_2_1"}));
    // Column x_a_b holds x[i][b][a].
    const auto columns = readColumns(dir.file("out.bin"), 4);
    ASSERT_EQ(columns.size(), 6u);
    // Column 5 is x_2_1, so a = 2 and b = 1. Row 3 is element (3 * 2 + 1) * 3 + 2 = 23 of the
    // ramp, the value 23.5.
    const float x_2_1_row3 = static_cast<float>(values[(3 * 2 + 1) * 3 + 2]);
    EXPECT_EQ(columns[5][3], x_2_1_row3);
    // Column 2 is x_1_0, so a = 1 and b = 0. Row 2 is element (2 * 2 + 0) * 3 + 1 = 13, the value
    // 13.5. A swap of the two suffixes would pick a different element in both checks.
    const float x_1_0_row2 = static_cast<float>(values[(2 * 2 + 0) * 3 + 1]);
    EXPECT_EQ(columns[2][2], x_1_0_row2);
}

TEST(HDF5Source, TableTakesTheLongestDatasetInAnyListOrder)
{
    // Columns of 100, 50 and 30 rows (the last a 2-D dataset of two
    // columns): whatever the order, every value is kept and each short
    // column ends with the missing value.
    ScratchDir dir;
    const std::vector<double> a = ramp(100), m = ramp(60);
    std::vector<double> b = ramp(50);
    // Negating b keeps its values apart from those of a, which start with the same ramp, so
    // exchanged columns cannot compare equal.
    for (double& value : b)
        value = -value;
    {
        Hdf5Writer file(dir.file("in.h5"));
        file.dataset("a", {100}, a);
        file.dataset("b", {50}, b);
        file.dataset("m", {30, 2}, m);
    }
    std::vector<float> m0, m1;
    // m is stored row by row with two values each, so column 0 takes the elements at even
    // positions and column 1 those at odd positions.
    for (std::size_t row = 0; row < 30; ++row) {
        m0.push_back(static_cast<float>(m[2 * row]));
        m1.push_back(static_cast<float>(m[2 * row + 1]));
    }
    const std::map<std::string, std::vector<std::vector<float>>> columnsOf = {
        {"a", {std::vector<float>(a.begin(), a.end())}},
        {"b", {std::vector<float>(b.begin(), b.end())}},
        {"m", {m0, m1}},
    };
    const std::map<std::string, std::vector<std::string>> namesOf = {
        {"a", {"a"}}, {"b", {"b"}}, {"m", {"m_0", "m_1"}}};
    struct Case {
        std::vector<std::string> list;
        uint64_t rows;
    };
    const std::vector<Case> cases = {
        {{"a", "b"}, 100}, {{"b", "a"}, 100}, {{"b", "m", "a"}, 100},
        {{"m", "a", "b"}, 100}, {{"m", "b"}, 50}, {{"b", "m"}, 50},
    };
    for (const Case& c : cases) {
        std::string list;
        std::vector<std::string> names;
        std::vector<std::vector<float>> expected;
        for (const std::string& name : c.list) {
            list += name + " ";
            names.insert(names.end(), namesOf.at(name).begin(), namesOf.at(name).end());
            // Takes a copy, because the column is then stretched to the length of this case's
            // table. In the list b m, for example, the table has 50 rows, so both columns of m get
            // 20 missing values after their 30 rows.
            for (std::vector<float> column : columnsOf.at(name)) {
                column.resize(c.rows, -99.0f);
                expected.push_back(column);
            }
        }
        // A chunk of 7 rows divides none of the lengths 100, 50 and 30, so every column here ends
        // in a partial chunk.
        for (uint64_t chunk : {0, 7}) {
            SCOPED_TRACE(list + "chunk " + std::to_string(chunk));
            Hdf5Options options = listed(list);
            options.chunkRows = chunk;
            const ImportRun run = runImport(dir.file("in.h5"), dir.file("out.bin"), options);
            ASSERT_EQ(run.data, 0) << run.err;
            EXPECT_EQ(readFile(dir.file("out.bin.head")), tableHeader(c.rows, names));
            EXPECT_EQ(readColumns(dir.file("out.bin"), c.rows), expected);
        }
    }
}

// Repeated names are neither merged nor refused: the dataset is written once per mention and the
// header repeats its name.
TEST(HDF5Source, DatasetListedTwiceGivesTwoEqualColumns)
{
    ScratchDir dir;
    {
        Hdf5Writer file(dir.file("in.h5"));
        file.dataset("x", {3}, {1, 2, 3});
    }
    const ImportRun run = runImport(dir.file("in.h5"), dir.file("out.bin"), listed("x x"));
    ASSERT_EQ(run.data, 0) << run.err;
    EXPECT_EQ(readFile(dir.file("out.bin.head")), tableHeader(3, {"x", "x"}));
    EXPECT_EQ(bytesToFloats(readFile(dir.file("out.bin"))),
              (std::vector<float>{1, 2, 3, 1, 2, 3}));
}

TEST(HDF5Source, CountsPastTheExtentAreReducedWithAWarning)
{
    ScratchDir dir;
    {
        Hdf5Writer file(dir.file("in.h5"));
        file.dataset("v", {10}, ramp(10));
        file.dataset("m", {8, 3}, ramp(24));
    }
    // A count that is too large is corrected and the import goes on, with the header giving the
    // reduced number of rows: 10 - 3 = 7 for v and 8 - 6 = 2 for m. The rank in the warning counts
    // from the last dimension, so dimension 0 of the two-dimensional m is rank 1.
    struct Case {
        const char* name;
        std::string list;
        std::string entry;
        std::string warning;
        std::string header;
    };
    const std::vector<Case> cases = {
        {"start only", "v", "v 3 ", "Warning: count elements in rank 0 of hyperslab  v is reduced to 7\n",
         tableHeader(7, {"v"})},
        {"2-D dimension 0 is rank 1", "m", "m 6,1 4,1 ",
         "Warning: count elements in rank 1 of hyperslab  m is reduced to 2\n",
         tableHeader(2, {"m_1"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hdf5Options options;
        options.datasetList = c.list;
        options.hyperslab = {c.entry};
        const ImportRun run = runImport(dir.file("in.h5"), dir.file("out.bin"), options);
        ASSERT_EQ(run.data, 0) << run.err;
        EXPECT_EQ(run.err, c.warning);
        EXPECT_EQ(readFile(dir.file("out.bin.head")), c.header);
    }
    // Reads the data file left by the last case, so the case for m has to stay last. With three
    // values per row the elements are 6 * 3 + 1 = 19 and 7 * 3 + 1 = 22.
    const std::vector<float> tail = bytesToFloats(readFile(dir.file("out.bin")));
    EXPECT_EQ(tail, (std::vector<float>{19.5f, 22.5f})); // m[6][1], m[7][1]
}

// ---------------------------------------------------------------- listing and discovery

TEST(HDF5Source, MissingListedDatasetsAreSkippedAndNoneLeftIsResultTwo)
{
    // A listed name that is absent costs a message but not the import, as long as another dataset
    // remains. When none remains, readHeader gives 2.
    ScratchDir dir;
    {
        Hdf5Writer file(dir.file("in.h5"));
        file.dataset("a", {2}, {1, 2});
        file.dataset("g/b", {2}, {3, 4});
    }
    ImportRun run = runImport(dir.file("in.h5"), dir.file("out.bin"), listed("a nope g/b"));
    ASSERT_EQ(run.data, 0) << run.err;
    EXPECT_EQ(run.err, "Invalid dataset nope\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(readFile(dir.file("out.bin.head")), tableHeader(2, {"a", "g/b"}));

    // Uses another output name, because out.bin and its header already exist from the first import
    // and would hide whether this one wrote a header.
    run = runImport(dir.file("in.h5"), dir.file("none.bin"), listed("nope gone"));
    EXPECT_EQ(run.header, 2);
    EXPECT_EQ(run.err,
              "Invalid dataset nope\nInvalid dataset gone\n"
              "HDF5 Error. Invalid datasets. Importer aborted.\n");
    EXPECT_EQ(run.out, ""); // no visit when names were given
    EXPECT_FALSE(fileExists(dir.file("none.bin.head")));
}

TEST(HDF5Source, FailedLookupOfAListedPathIsResultThree)
{
    ScratchDir dir;
    {
        Hdf5Writer file(dir.file("in.h5"));
        file.dataset("a", {2}, {1, 2});
    }
    // Here the path leads through something that cannot hold the last name: a missing group, or a
    // dataset used as a group. This ends the import with 3, unlike a missing last name, which is
    // skipped.
    for (const char* path : {"nogroup/a", "a/inside"}) {
        SCOPED_TRACE(path);
        const ImportRun run = runImport(dir.file("in.h5"), dir.file("out.bin"), listed(path));
        EXPECT_EQ(run.header, 3);
        EXPECT_EQ(run.err, "Error hdf5 file searching for dataset" + std::string(path) +
                               "\nOperation aborted\n");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.h5"});
    }
}

TEST(HDF5Source, WithoutAListEveryDatasetIsFoundByTheVisit)
{
    ScratchDir dir;
    {
        // The datasets are created in the order z, grp/v, a, but their values are numbered in name
        // order. The data file reads 1 to 6 only when the visit goes by name and the columns
        // follow it.
        Hdf5Writer file(dir.file("in.h5"));
        file.dataset("z", {2}, {5, 6});
        file.dataset("grp/v", {2}, {3, 4});
        file.namedType("grp/t");
        file.dataset("a", {2}, {1, 2});
    }
    const ImportRun run = runImport(dir.file("in.h5"), dir.file("out.bin"));
    ASSERT_EQ(run.data, 0) << run.err;
    // The named type grp/t accounts for the unidentified object between grp and grp/v. It is
    // reported and passed over without stopping the import.
    EXPECT_EQ(run.out,
              "Object with name . is a group\n"
              " Object with name a is a dataset\n"
              "Object with name grp is a group\n"
              " Unable to identify an object\n"
              " Object with name grp/v is a dataset\n"
              " Object with name z is a dataset\n");
    EXPECT_EQ(readFile(dir.file("out.bin.head")), tableHeader(2, {"a", "grp/v", "z"}));
    EXPECT_EQ(bytesToFloats(readFile(dir.file("out.bin"))),
              (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

TEST(HDF5Source, FileWithoutDatasetsIsResultTwo)
{
    ScratchDir dir;
    {
        Hdf5Writer file(dir.file("in.h5"));
        file.group("empty");
    }
    const ImportRun run = runImport(dir.file("in.h5"), dir.file("out.bin"));
    // The visit's lines go to stdout and the refusal to stderr. The root group is listed as "."
    // along with the empty group, but neither yields a dataset.
    EXPECT_EQ(run.header, 2);
    EXPECT_EQ(run.out, "Object with name . is a group\nObject with name empty is a group\n");
    EXPECT_EQ(run.err, "HDF5 Error. Invalid datasets. Importer aborted.\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.h5"});
}

TEST(HDF5Source, FileThatIsNotHdf5IsResultTwoWithOneLine)
{
    ScratchDir dir;
    // A file with other content and a path that does not exist end in the same way: the open fails
    // before the listed name x plays a part.
    writeFile(dir.file("in.h5"), "just some text, not HDF5\n");
    for (const std::string& input : {dir.file("in.h5"), dir.file("absent.h5")}) {
        SCOPED_TRACE(input);
        const ImportRun run = runImport(input, dir.file("out.bin"), listed("x"));
        EXPECT_EQ(run.header, 2);
        // HDF5's own error stack is not printed.
        EXPECT_EQ(run.err, "HDF5 Error. Invalid hdf5 filename. File not opened. Importer aborted.\n");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.h5"});
    }
}

// ---------------------------------------------------------------- refusals

TEST(HDF5Source, SelectionChecksRefuseWithResultOneAndNoHeader)
{
    // These checks belong to readHeader. It returns 1, readData is not called, and the unchanged
    // directory listing shows that no header was written.
    ScratchDir dir;
    {
        Hdf5Writer file(dir.file("in.h5"));
        file.dataset("x", {4, 3}, ramp(12));
        file.dataset("v", {2, 3, 4}, ramp(24));
        file.dataset("w", {2, 2, 4}, ramp(16));
        file.scalar("s", 1.5);
        file.group("grp");
    }
    struct Case {
        const char* name;
        std::string list;
        std::vector<std::string> hyperslab;
        bool volume;
        std::string err;
    };
    // The message texts are compared exactly, including their double spaces and the blank before a
    // full stop. In "v w" the first dataset sets the grid that later ones must match: v has 3 on
    // dimension 1 and w has 2. The group grp exists in the file, so it is refused as a wrong kind
    // of object instead of being skipped as a missing name.
    const std::vector<Case> cases = {
        {"count 0", "x", {"x 0,0 2,0 "}, false,
         "HDF5 Importer: dataset x has invalid count number. The count number must be greater "
         "than 0.\nOperation Aborted\n"},
        {"volume of rank 2", "v x", {}, true,
         "HDF5 Importer: volume option is given but dataset x has rank= 2 . The rank must be "
         "3.\nOperation Aborted\n"},
        {"volume counts differ on dimension 1", "v w", {}, true,
         "HDF5 Importer: dataset w has hyperslab  extension on rank 1 equal to 2\n"
         "This is different from dataset v that is 3\nOperation Aborted\n"},
        {"group", "grp", {}, false,
         "HDF5 Importer: object grp is not a dataset that can be opened.\nOperation Aborted\n"},
        {"root", "/", {}, false,
         "HDF5 Importer: object / is not a dataset that can be opened.\nOperation Aborted\n"},
        {"scalar", "s", {}, false,
         "HDF5 Importer: dataset s has rank= 0 . A scalar dataset cannot be imported.\n"
         "Operation Aborted\n"},
        {"bad number", "x", {"x 1 two "}, false,
         "HDF5 Importer: dataset x has invalid hyperslab value \"two\".\nOperation Aborted\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hdf5Options options;
        options.datasetList = c.list;
        options.hyperslab = c.hyperslab;
        options.volume = c.volume;
        const ImportRun run = runImport(dir.file("in.h5"), dir.file("out.bin"), options);
        EXPECT_EQ(run.header, 1);
        EXPECT_EQ(run.data, -1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.h5"});
    }
}

TEST(HDF5Source, DatasetsThatAreNotNumbersAreRefusedByTypeClass)
{
    ScratchDir dir;
    {
        Hdf5Writer file(dir.file("in.h5"));
        file.dataset("x", {4}, ramp(4));
        file.strings("fixed", "abcdefgh", 2);
        const hid_t text = H5Tcopy(H5T_C_S1);
        // Two floats at offsets 0 and sizeof(float), so the size given here has to cover both
        // members inserted below.
        const hid_t pair = H5Tcreate(H5T_COMPOUND, 2 * sizeof(float));
        const hid_t opaque = H5Tcreate(H5T_OPAQUE, 4);
        const hid_t ragged = H5Tvlen_create(H5T_NATIVE_FLOAT);
        const hsize_t three = 3;
        const hid_t triple = H5Tarray_create2(H5T_NATIVE_FLOAT, 1, &three);
        check(text >= 0 && H5Tset_size(text, H5T_VARIABLE) >= 0, "variable string type");
        check(pair >= 0 && H5Tinsert(pair, "u", 0, H5T_NATIVE_FLOAT) >= 0 &&
                  H5Tinsert(pair, "v", sizeof(float), H5T_NATIVE_FLOAT) >= 0,
              "compound type");
        check(opaque >= 0 && H5Tset_tag(opaque, "four bytes") >= 0, "opaque type");
        check(ragged >= 0 && triple >= 0, "vlen and array types");
        file.typed("g/names", text, 3);
        file.typed("pairs", pair, 3);
        file.typed("blob", opaque, 3);
        file.typed("ragged", ragged, 3);
        file.typed("triple", triple, 3);
        file.typed("bits", H5T_STD_B8LE, 3);
        // The datasets carry their own type descriptions in the file, so the handles can be closed
        // once all typed calls are done. The predefined H5T_STD_B8LE is not in the list because it
        // was not created here.
        for (hid_t type : {text, pair, opaque, ragged, triple})
            H5Tclose(type);
    }
    struct Case {
        std::string dataset;
        std::string typeClass;
    };
    const std::vector<Case> cases = {
        {"fixed", "string"},        {"g/names", "string"},  {"pairs", "compound"},
        {"blob", "opaque"},         {"ragged", "variable length"},
        {"triple", "array"},        {"bits", "bitfield"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataset);
        // Listed after a dataset that imports: nothing of it may stay.
        const ImportRun run =
            runImport(dir.file("in.h5"), dir.file("out.bin"), listed("x " + c.dataset));
        EXPECT_EQ(run.header, 1);
        EXPECT_EQ(run.data, -1);
        EXPECT_EQ(run.err, "HDF5 Importer: dataset " + c.dataset + " has type class " + c.typeClass +
                               ", which cannot be imported\n");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.h5"});
    }
    // Found by the visit, the same refusal.
    const ImportRun run = runImport(dir.file("in.h5"), dir.file("out.bin"));
    EXPECT_EQ(run.header, 1);
    // The visit goes by name and bits sorts before the other unsupported datasets, so it is the
    // one reported although no list was given. Adding a dataset that sorts earlier and is refused
    // would change this message.
    EXPECT_EQ(run.err, "HDF5 Importer: dataset bits has type class bitfield, which cannot be "
                       "imported\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.h5"});
    // The program fails with it.
    const ProgramRun program =
        runProgram(QUARNO_IMPORTER_PATH,
                   {"--fformat", "hdf5", "--datasetlist", "x", "pairs", "--out", "t.bin", "in.h5"},
                   dir.path());
    // A result of 1 from the reader shows up as exit status 1, with the same message and no files
    // left in the directory.
    EXPECT_EQ(program.status, 1);
    EXPECT_EQ(program.err, "HDF5 Importer: dataset pairs has type class compound, which cannot be "
                           "imported\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.h5"});
}

TEST(HDF5Source, FailedReadRemovesTheDataFileAndTheHeader)
{
    ScratchDir dir;
    {
        Hdf5Writer file(dir.file("in.h5"));
        file.dataset("x", {6}, ramp(6));
        file.dataset("y", {6}, ramp(6));
    }
    // In these cases readHeader succeeds and readData fails. A start of 9 lies past the extent of
    // 6, so reduceCounts leaves the count alone without a warning and HDF5 rejects the selection
    // when reading. By then a header, and for "x y" the column of x, may have been written, and
    // both must be gone afterwards.
    struct Case {
        const char* name;
        std::string list;
        std::vector<std::string> hyperslab;
        std::string err;
    };
    const std::vector<Case> cases = {
        // x is written before y fails: nothing of it may stay.
        {"second dataset", "x y", {"y 9 2 "}, "Invalid hyperslab read. Importer Aborted\n"},
        {"start past the extent", "x", {"x 9 2 "}, "Invalid hyperslab read. Importer Aborted\n"},
        {"negative start", "x", {"x -1 2 "}, "Invalid hyperslab read. Importer Aborted\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hdf5Options options;
        options.datasetList = c.list;
        options.hyperslab = c.hyperslab;
        const ImportRun run = runImport(dir.file("in.h5"), dir.file("out.bin"), options);
        EXPECT_EQ(run.header, 0);
        EXPECT_EQ(run.data, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.h5"});
    }
}

TEST(HDF5Source, DataFileThatCannotBeOpenedLeavesNoHeader)
{
    ScratchDir dir;
    {
        Hdf5Writer file(dir.file("in.h5"));
        file.dataset("x", {2}, {1, 2});
    }
    // A directory in the place of the data file makes opening it for writing fail whatever the
    // user's permissions are. The listing must still show this directory, since it was not made by
    // the import, but no out.bin.head.
    ASSERT_EQ(mkdir(dir.file("out.bin").c_str(), 0700), 0);
    const ImportRun run = runImport(dir.file("in.h5"), dir.file("out.bin"), listed("x"));
    EXPECT_EQ(run.header, 0);
    EXPECT_EQ(run.data, 1);
    EXPECT_EQ(run.err, "HDF5 Importer: unable to open file " + dir.file("out.bin") +
                           "\nOperation Aborted\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.h5", "out.bin"}));
}

// ---------------------------------------------------------------- volumes

TEST(HDF5Source, VolumeGridRunsFromTheLastDimension)
{
    // Shape (nz, ny, nx) = (2, 3, 4): row i + j*nx + k*nx*ny is cell (i, j, k),
    // which HDF5 holds at [k][j][i]. Chunks of one value, a piece of a line,
    // whole lines and whole planes.
    const uint64_t nz = 2, ny = 3, nx = 4;
    ScratchDir dir;
    const std::vector<double> v = ramp(nz * ny * nx);
    // The second dataset is the first one negated and stored as float64, so mixed-up columns show
    // and both conversions run in one import.
    std::vector<double> w(v.size());
    for (std::size_t n = 0; n < w.size(); ++n)
        w[n] = -v[n];
    {
        Hdf5Writer file(dir.file("in.h5"));
        file.dataset("v", {nz, ny, nx}, v);
        file.dataset("g/w", {nz, ny, nx}, w, H5T_IEEE_F64LE);
    }
    // A line has 4 values, a plane 12 and the grid 24. The sizes 3, 5 and 13 end a chunk in the
    // middle of a line, 4 and 12 end exactly on a line or a plane, and 1000 is more than there is.
    for (uint64_t chunk : {1, 3, 4, 5, 12, 13, 24, 1000}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        Hdf5Options options;
        options.volume = true;
        options.datasetList = "v g/w";
        options.chunkRows = chunk;
        const ImportRun run = runImport(dir.file("in.h5"), dir.file("out.bin"), options);
        ASSERT_EQ(run.data, 0) << run.err;
        // The third line starts with the number of rows and then gives the shape as nx, ny, nz,
        // the reverse of the HDF5 dimensions {2, 3, 4}.
        EXPECT_EQ(readFile(dir.file("out.bin.head")), "float\n2\n24 4 3 2 1 1 1\nlittle\nv\ng/w\n");
        const auto columns = readColumns(dir.file("out.bin"), nx * ny * nz);
        ASSERT_EQ(columns.size(), 2u);
        for (uint64_t k = 0; k < nz; ++k)
            for (uint64_t j = 0; j < ny; ++j)
                for (uint64_t i = 0; i < nx; ++i) {
                    // Both formulas give the same number: for i = 1, j = 2, k = 1 the row is 1 + 8
                    // + 12 = 21 and the cell is (1 * 3 + 2) * 4 + 1 = 21. A volume column
                    // therefore keeps the dataset's own order, unlike a table, where dimension 0
                    // runs fastest.
                    const uint64_t row = i + j * nx + k * nx * ny;
                    const std::size_t cell = (k * ny + j) * nx + i;
                    ASSERT_EQ(columns[0][row], static_cast<float>(v[cell])) << i << j << k;
                    ASSERT_EQ(columns[1][row], static_cast<float>(w[cell])) << i << j << k;
                }
    }
}

TEST(HDF5Source, VolumeHyperslabGivesTheGrid)
{
    ScratchDir dir;
    const std::vector<double> v = ramp(5 * 6 * 7);
    {
        Hdf5Writer file(dir.file("in.h5"));
        file.dataset("v", {5, 6, 7}, v);
    }
    Hdf5Options options;
    options.volume = true;
    // Starts and counts are in HDF5 order, so counts of 2, 3, 4 appear in the header as 4 3 2. No
    // dataset list is given, and the entry applies to v once the visit has found it.
    options.hyperslab = {"v 1,2,3 2,3,4 "};
    options.chunkRows = 5;
    const ImportRun run = runImport(dir.file("in.h5"), dir.file("out.bin"), options);
    ASSERT_EQ(run.data, 0) << run.err;
    EXPECT_EQ(readFile(dir.file("out.bin.head")), "float\n1\n24 4 3 2 1 1 1\nlittle\nv\n");
    const std::vector<float> column = bytesToFloats(readFile(dir.file("out.bin")));
    std::vector<float> expected;
    // The bounds are start and start + count of each dimension. The first value is element (1 * 6
    // + 2) * 7 + 3 = 59 of the ramp, which is 59.5.
    for (uint64_t k = 1; k < 3; ++k)
        for (uint64_t j = 2; j < 5; ++j)
            for (uint64_t i = 3; i < 7; ++i)
                expected.push_back(static_cast<float>(v[(k * 6 + j) * 7 + i]));
    EXPECT_EQ(column, expected);
}

// ---------------------------------------------------------------- state and program

TEST(HDF5Source, DatasetNamesWithBlanksAreOneWordOnTheCommandLineAndInParameterFiles)
{
    ScratchDir dir;
    {
        Hdf5Writer file(dir.file("in.h5"));
        // The file also holds my and data, so splitting the name at its blank would import two
        // existing datasets without a message. Their values of -1 and -2 make that visible.
        file.dataset("my data", {6}, ramp(6));
        file.dataset("b", {4}, {10, 11, 12, 13});
        file.dataset("my", {6}, {-1, -1, -1, -1, -1, -1});
        file.dataset("data", {6}, {-2, -2, -2, -2, -2, -2});
    }
    struct Case {
        const char* name;
        std::vector<std::string> arguments; // a parameter file when the first is "file"
        std::string header;
        std::vector<float> values;
    };
    // Selections and padding combine here. In the first case "my data" gives the three values from
    // index 1 and b has four, so "my data" ends with one missing value. In the quoted parameter
    // file b gives one value from index 2, which is 12, followed by two missing values to reach
    // three rows.
    const std::vector<Case> cases = {
        {"command line: each word is one dataset",
         {"--fformat", "hdf5", "--missingvalue", "-99", "--datasetlist", "my data", "b",
          "--hyperslab", "my data", "1", "3", "--out", "t.bin", "in.h5"},
         tableHeader(4, {"my data", "b"}),
         {1.5f, 2.5f, 3.5f, -99.0f, 10, 11, 12, 13}},
        {"command line: plain names as before",
         {"--fformat", "hdf5", "--datasetlist", "b", "my", "--missingvalue", "-99", "--out", "t.bin",
          "in.h5"},
         tableHeader(6, {"b", "my"}),
         {10, 11, 12, 13, -99, -99, -1, -1, -1, -1, -1, -1}},
        {"parameter file: a quoted word",
         {"file", "fformat = hdf5\ndatasetlist = \"my data\" b\n"
                  "hyperslab = \"my data\" 1 3 b 2 1\nout = t.bin\nfile = in.h5\n"},
         tableHeader(3, {"my data", "b"}),
         {1.5f, 2.5f, 3.5f, 12, -99.0f, -99.0f}},
        {"parameter file: blank-separated names as before",
         {"file", "fformat = hdf5\ndatasetlist = my data\nout = t.bin\nfile = in.h5\n"},
         tableHeader(6, {"my", "data"}),
         {-1, -1, -1, -1, -1, -1, -2, -2, -2, -2, -2, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = c.arguments;
        // For a parameter file the second element is its content. It has to be written out before
        // arguments is replaced by the file's name, since the content is read from that same
        // vector.
        if (arguments.front() == "file") {
            writeFile(dir.file("import.par"), arguments[1] + "missingvalue = -99\n");
            arguments = {"import.par"};
        }
        const ProgramRun run = runProgram(QUARNO_IMPORTER_PATH, arguments, dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readFile(dir.file("t.bin.head")), c.header);
        EXPECT_EQ(bytesToFloats(readFile(dir.file("t.bin"))), c.values);
    }
}

TEST(HDF5Source, ReadersInThreadsKeepTheirOwnDiscoveredDatasets)
{
    // Reader r gets a file with r + 1 datasets whose names contain r, such as d2_0, d2_1 and d2_2.
    // Names leaking from one HDF5Source to another would show up as wrong or extra lines in a
    // header.
    const int kReaders = 4;
    std::vector<std::unique_ptr<ScratchDir>> dirs;
    for (int r = 0; r < kReaders; ++r) {
        dirs.emplace_back(new ScratchDir);
        Hdf5Writer file(dirs.back()->file("in.h5"));
        for (int d = 0; d <= r; ++d)
            file.dataset("d" + std::to_string(r) + "_" + std::to_string(d), {3}, ramp(3));
    }
    std::vector<int> results(kReaders, -1);
    std::vector<std::thread> threads;
    // The capture covers the whole process, so it is started once before the threads and ended
    // after they are joined. For the same reason the threads drive HDF5Source directly instead of
    // calling runImport.
    testing::internal::CaptureStdout(); // the visits' lines
    for (int r = 0; r < kReaders; ++r) {
        // r is captured by value because the loop changes it while the thread runs. The rest is
        // captured by reference and outlives the threads, and each thread writes only its own
        // element of results, so no lock is needed for it.
        threads.emplace_back([&, r] {
            for (int repeat = 0; repeat < 10; ++repeat) {
                HDF5Source source;
                source.setPointsFileName(dirs[r]->file("in.h5"), dirs[r]->file("out.bin"));
                const int header = source.readHeader();
                // Keeps the first nonzero result and skips readData after a failed header; the
                // thread then stops, so that a later repeat cannot overwrite the failure with 0.
                results[r] = header != 0 ? header : source.readData();
                if (results[r] != 0)
                    return;
            }
        });
    }
    // The results and headers may be read only after the join. The expectations run in the main
    // thread.
    for (std::thread& thread : threads)
        thread.join();
    testing::internal::GetCapturedStdout();
    for (int r = 0; r < kReaders; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(results[r], 0);
        std::vector<std::string> names;
        for (int d = 0; d <= r; ++d)
            names.push_back("d" + std::to_string(r) + "_" + std::to_string(d));
        EXPECT_EQ(readFile(dirs[r]->file("out.bin.head")), tableHeader(3, names));
    }
}

TEST(HDF5Source, ImporterProgramRunsTheReader)
{
    ScratchDir dir;
    {
        Hdf5Writer file(dir.file("in.h5"));
        file.dataset("m", {6, 2}, ramp(12));
        file.dataset("v", {2, 3, 4}, ramp(24));
    }
    // On the command line the name, the start list and the count list are separate words after
    // --hyperslab. Rows 2 to 4 of column 1 in a dataset with two columns are elements 5, 7 and 9,
    // hence 5.5, 7.5 and 9.5.
    ProgramRun run = runProgram(QUARNO_IMPORTER_PATH,
                                {"--fformat", "hdf5", "--datasetlist", "m", "--hyperslab", "m",
                                 "2,1", "3,1", "--out", "table.bin", "in.h5"},
                                dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(dir.file("table.bin.head")), tableHeader(3, {"m_1"}));
    EXPECT_EQ(bytesToFloats(readFile(dir.file("table.bin"))),
              (std::vector<float>{5.5f, 7.5f, 9.5f}));

    run = runProgram(QUARNO_IMPORTER_PATH,
                     {"--fformat", "hdf5", "--volume", "--datasetlist", "v", "--out", "vol.bin",
                      "in.h5"},
                     dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(dir.file("vol.bin.head")), "float\n1\n24 4 3 2 1 1 1\nlittle\nv\n");

    writeFile(dir.file("text.h5"), "not HDF5");
    run = runProgram(QUARNO_IMPORTER_PATH, {"--fformat", "hdf5", "--out", "bad.bin", "text.h5"},
                     dir.path());
    // readHeader gives 2 for a file that is not HDF5, but the program ends with status 1, so the
    // exit status does not tell the reader's result codes apart.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "HDF5 Error. Invalid hdf5 filename. File not opened. Importer aborted.\n");
    EXPECT_FALSE(fileExists(dir.file("bad.bin")));
    EXPECT_FALSE(fileExists(dir.file("bad.bin.head")));
}

} // namespace
