// Table access: a QBT table's description, statistics and column values
// read into the host's memory, and the refusals of each reader.

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ApiTables.h"
#include "HostCheck.h"
#include "quarno.h"

using namespace quarno_test;

namespace {

// Frees what QS_QBTMetaData allocated for the host. Pass true for ranges only after a call that
// asked for statistics: otherwise the pointer is unset or the host's own, and freeing it would be
// undefined.
void release(TableMetaData& meta, bool ranges)
{
    for (int c = 0; c < meta.nCols; ++c) {
        // The entries go before the arrays that hold their pointers.
        std::free(meta.colNames[c]);
        if (ranges)
            std::free(meta.ranges[c]);
    }
    std::free(meta.colNames);
    if (ranges)
        std::free(meta.ranges);
}

void metaData()
{
    ScratchWorkDir dir;
    writeQbtTable("run1.bin", {"X", "Y"}, {{1, -2, 4}, {10, 20, 30}});
    // Eight values fill the 2 x 2 x 2 cells. The third cell size differs from the other two, so a
    // mix-up with the last axis would show.
    writeQbtTable("vol.bin", {"rho"}, {std::vector<float>(8, 1.5f)}, " 2 2 2 0.5 0.5 0.25");
    const std::string longName(60, 'n');
    writeQbtTable("long.bin", {longName}, {{1}});
    writeQbtTable("empty.bin", {}, {});
    // The directory name has ".bin" in its middle, which tests how the reader decides whether to
    // add the ending.
    mkdir("a.binary", 0700);
    writeQbtTable("a.binary/t", {"A"}, {{7}});

    struct Case {
        const char* name;
        const char* fileName;
    };
    const Case names[] = {{"run1", "run1.bin"}, {"run1.bin", "run1.bin"}, {"a.binary/t", "a.binary/t"}};
    for (const Case& c : names) {
        CaseTrace trace(c.name);
        TableMetaData meta;
        CHECK_EQ(QS_QBTMetaData(&meta, 0, c.name), 0);
        CHECK_EQ(std::string(meta.fileName), c.fileName);
        release(meta, false);
    }

    // Description and statistics in the order maximum, minimum, average, sum.
    TableMetaData meta;
    // A pointer to a stack array stands for memory the host owns. A call without statistics must
    // neither replace nor free it.
    float* hostRanges[1] = {nullptr};
    meta.ranges = hostRanges;
    CHECK_EQ(QS_QBTMetaData(&meta, 0, "run1"), 0);
    CHECK(meta.ranges == hostRanges);
    CHECK_EQ(std::string(meta.type), "float");
    CHECK_EQ(std::string(meta.endianity), "little");
    CHECK_EQ(meta.nCols, 2);
    CHECK_EQ(meta.nRows, 3u);
    CHECK_EQ(std::string(meta.colNames[0]) + std::string(meta.colNames[1]), "XY");
    release(meta, false);
    CHECK_EQ(QS_QBTMetaData(&meta, 1, "run1"), 0);
    const float* x = meta.ranges[0];
    // Worked from X = 1, -2, 4: maximum 4, minimum -2, sum 3 and average 3 / 3 = 1.
    CHECK_EQ(x[0], 4.0f);
    CHECK_EQ(x[1], -2.0f);
    CHECK_EQ(x[2], 1.0f);
    CHECK_EQ(x[3], 3.0f);
    CHECK_EQ(meta.ranges[1][3], 60.0f);
    // ranges now points to memory from the second call and no longer to hostRanges, so it is freed
    // too.
    release(meta, true);

    CHECK_EQ(QS_QBTMetaData(&meta, 0, "vol"), 0);
    CHECK_EQ(meta.cellNumber[0] * meta.cellNumber[1] * meta.cellNumber[2], 8u);
    CHECK_EQ(meta.cellSize[2], 0.25f);
    release(meta, false);

    // A name longer than its 50 characters is cut, with a warning.
    const std::string err = captureStderr([&] { CHECK_EQ(QS_QBTMetaData(&meta, 0, "long"), 0); });
    // 49 characters and the terminator fill the 50.
    CHECK_EQ(std::string(meta.colNames[0]), std::string(49, 'n'));
    CHECK(contains(err, "cut to 49"));
    release(meta, false);

    CHECK_EQ(QS_QBTMetaData(&meta, 0, "empty"), 0);
    CHECK_EQ(meta.nCols, 0);
    // Even without columns an array is allocated, so the host can free the record in the usual
    // way.
    CHECK(meta.colNames != nullptr);
    release(meta, false);

    // A missing table: 3, the message, the record untouched.
    TableMetaData untouched;
    // With a known byte pattern any write to the record shows in the comparison. The pointers in
    // it are garbage, so this record must not go through release.
    std::memset(&untouched, 0x33, sizeof untouched);
    const TableMetaData copy = untouched;
    const std::string missing =
        captureStderr([&] { CHECK_EQ(QS_QBTMetaData(&untouched, 1, "absent"), 3); });
    CHECK(contains(missing, "No valid input file table is provided"));
    CHECK(std::memcmp(&copy, &untouched, sizeof copy) == 0);
}

void columns()
{
    ScratchWorkDir dir;
    writeQbtTable("t.bin", {"X", "Y"}, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    writeQbtTable("big.bin", {"B"}, {{1.5f, -2.25f}}, "", true);
    writeQbtTable("norows.bin", {"N"}, {{}});
    TableMetaData meta;
    // The file name is the one field set. The rest is uninitialised, so the column readers can't
    // be tested here with anything taken from an earlier description.
    std::strcpy(meta.fileName, "t.bin");

    std::vector<float> buffer(4, 0);
    CHECK_EQ(QS_QBTAllColumn(&meta, 1, buffer.data()), 0);
    CHECK(buffer == std::vector<float>({5, 6, 7, 8}));
    buffer.assign(4, 0);
    // The range includes its last row and is cut to the table: rows 2 to 99 of four become rows 2
    // and 3, two values, and the rest of the buffer keeps its zeros.
    captureStderr([&] { CHECK_EQ(QS_QBTPartialColumn(&meta, 0, buffer.data(), 2, 99), 0); });
    CHECK(buffer == std::vector<float>({3, 4, 0, 0}));

    struct Refusal {
        const char* name;
        int column, from, to;
        int result;
    };
    // Refused reads leave the buffer as it was.
    const Refusal refusals[] = {
        {"column past the last", 2, 0, 1, 6},
        {"column below 0", -1, 0, 1, 6},
        {"reversed range", 0, 3, 1, 6},
        {"last row below 0", 0, 0, -3, 6},
        {"first row below 0", 0, -5, 1, 6},
    };
    for (const Refusal& r : refusals) {
        CaseTrace trace(r.name);
        // -1 occurs nowhere in the table, so a single value written before the refusal would be
        // seen.
        buffer.assign(4, -1);
        const std::string err = captureStderr([&] {
            CHECK_EQ(QS_QBTPartialColumn(&meta, r.column, buffer.data(), r.from, r.to), r.result);
        });
        CHECK(!err.empty());
        CHECK(buffer == std::vector<float>(4, -1));
    }

    // The list form reads every listed column, or refuses them all.
    std::vector<float> first(2, -1), second(2, -1);
    // The buffer at position i takes the column listed at position i, whatever that column's
    // number is.
    float* buffers[2] = {first.data(), second.data()};
    struct ListCase {
        const char* name;
        std::vector<unsigned> columns;
        int count;
        int result;
        std::vector<float> first, second;
    };
    // Rows 1 to 2 are read, so X gives 2, 3 and Y gives 6, 7. In {1, 2} the first column is good,
    // yet its buffer stays at -1: the whole list is checked before anything is read.
    const ListCase lists[] = {
        {"both columns", {0, 1}, 2, 0, {2, 3}, {6, 7}},
        {"a column past the last", {5, 1}, 2, 6, {-1, -1}, {-1, -1}},
        {"a column past the last after one read", {1, 2}, 2, 6, {-1, -1}, {-1, -1}},
        {"no columns", {0, 1}, 0, 0, {-1, -1}, {-1, -1}},
        {"count below 0", {0, 1}, -1, 6, {-1, -1}, {-1, -1}},
    };
    for (const ListCase& l : lists) {
        CaseTrace trace(l.name);
        first.assign(2, -1);
        second.assign(2, -1);
        // A copy, because the cases are const and the call is given a pointer to non-const values.
        std::vector<unsigned> listed = l.columns;
        const std::string err = captureStderr(
            [&] { CHECK_EQ(QS_QBTPointers(&meta, listed.data(), l.count, 1, 2, buffers), l.result); });
        CHECK(first == l.first);
        CHECK(second == l.second);
        // A message appears exactly when the call is refused. A count of 0 is no refusal and stays
        // silent.
        CHECK_EQ(err.empty(), l.result == 0);
    }

    // Values arrive in the machine's byte order.
    std::strcpy(meta.fileName, "big.bin");
    // The table has two rows, so the first two of the buffer's four places are checked.
    captureStderr([&] { CHECK_EQ(QS_QBTAllColumn(&meta, 0, buffer.data()), 0); });
    CHECK_EQ(buffer[0], 1.5f);
    CHECK_EQ(buffer[1], -2.25f);

    std::strcpy(meta.fileName, "norows.bin");
    // The table and its column exist but hold no rows: 6, as for a bad range. A table that can't
    // be found gives 3.
    captureStderr([&] { CHECK_EQ(QS_QBTAllColumn(&meta, 0, buffer.data()), 6); });
    std::strcpy(meta.fileName, "absent.bin");
    captureStderr([&] { CHECK_EQ(QS_QBTAllColumn(&meta, 0, buffer.data()), 3); });
}

} // namespace

int main(int argc, char** argv)
{
    return runScenario(argc, argv, {{"metadata", metaData}, {"columns", columns}});
}
