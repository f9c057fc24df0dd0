// The mirror of a table from which the ray-tracer's camera is framed:
// small tables whole, large ones as corners and sampled rows, from memory or
// from the data file in either byte order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Pipes/CameraMirror.h"
#include "Record/ColumnMemory.h"
#include "RampTableSupport.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;
using quarno_test::loadColumns;
using quarno_test::rampColumns;
using quarno_test::ScratchDir;
using quarno_test::tableOptions;
using quarno_test::writeFile;

namespace {

// The QBT data file of the columns, in host order or reversed.
void writeColumns(const std::string& path, const std::vector<std::vector<float>>& columns,
                  bool reversed = false)
{
    std::string data;
    for (const auto& column : columns)
        for (float v : column) {
            char b[4];
            std::memcpy(b, &v, 4);
            if (reversed)
                std::reverse(b, b + 4);
            data.append(b, 4);
        }
    writeFile(path, data);
}

CameraMirror mirrorOf(const QuarnoServerOptions& o, std::string* errors = nullptr)
{
    MirrorRandom random;
    CameraMirror mirror;
    std::ostringstream messages;
    fillMirror(o, random, mirror, messages);
    if (errors)
        *errors = messages.str();
    return mirror;
}

} // namespace

TEST(CameraMirror, SmallTablesAreTheirOwnMirror)
{
    for (int rows : {1, 10, 1000}) {
        SCOPED_TRACE(rows);
        QuarnoServerOptions o = tableOptions(rows);
        loadColumns(o, rampColumns(rows));
        const CameraMirror m = mirrorOf(o);
        ASSERT_EQ(m.count, rows);
        EXPECT_EQ(m.x[size_t(rows - 1)], float(rows - 1));
        EXPECT_EQ(m.y[0], 0);
        EXPECT_EQ(m.z[size_t(rows / 2)], -float(rows / 2));
    }
}

TEST(CameraMirror, LargeTablesInMemoryGiveCornersAndRandomRows)
{
    const int rows = 1001;
    QuarnoServerOptions o = tableOptions(rows);
    loadColumns(o, rampColumns(rows));
    const CameraMirror m = mirrorOf(o);
    ASSERT_EQ(m.count, 1000);
    // The corners are not rows: x is largest where z is smallest.
    EXPECT_EQ(m.x[0], 0);
    EXPECT_EQ(m.z[0], -1000);
    EXPECT_EQ(m.x[999], 1000);
    EXPECT_EQ(m.z[999], 0);
    bool varied = false;
    for (int k = 1; k < 999; ++k) {
        EXPECT_EQ(m.y[size_t(k)], 2 * m.x[size_t(k)]) << k; // whole rows
        varied |= m.x[size_t(k)] != m.x[1];
    }
    EXPECT_TRUE(varied);
    // Every run starts its generator alike: the same table, the same sample.
    EXPECT_EQ(mirrorOf(o).x, m.x);
}

// Values the views leave out frame nothing: they widen no corner, and a
// point holding one is NaN on every axis. From memory and from the file.
TEST(CameraMirror, UndrawnValuesFrameNothing)
{
    ScratchDir dir;
    for (int rows : {10, 5000}) {
        for (bool file : {false, true}) {
            SCOPED_TRACE(std::to_string(rows) + (file ? " rows, file" : " rows, memory"));
            std::vector<std::vector<float>> columns = rampColumns(rows);
            columns[0][0] = std::numeric_limits<float>::infinity();
            columns[1][size_t(rows - 1)] = 3.0e38f;
            columns[2][size_t(rows / 2)] = -std::numeric_limits<float>::infinity();
            QuarnoServerOptions o = tableOptions(rows);
            if (file) {
                writeColumns(dir.file("t.bin"), columns);
                o.inputFile = dir.file("t.bin");
            } else {
                loadColumns(o, columns);
            }
            const CameraMirror m = mirrorOf(o);
            const int last = std::min(rows, CameraMirror::kMaxPoints) - 1;
            if (rows > CameraMirror::kMaxPoints) {
                EXPECT_EQ(m.x[0], 1);                       // the infinite x left out
                EXPECT_EQ(m.y[size_t(last)], 2 * (rows - 2)); // so is the huge y
                EXPECT_EQ(m.z[0], -(rows - 1));
            } else {
                // From the file the first point is the minimum corner.
                if (file)
                    EXPECT_EQ(m.x[0], 1);
                else
                    EXPECT_TRUE(std::isnan(m.x[0]) && std::isnan(m.y[0]) && std::isnan(m.z[0]));
                EXPECT_TRUE(std::isnan(m.x[size_t(rows / 2)]));
                EXPECT_TRUE(std::isnan(m.x[size_t(last)]));
                EXPECT_EQ(m.x[1], 1);
            }
            for (int k = 0; k <= last; ++k)
                EXPECT_FALSE(std::isinf(m.x[size_t(k)]) || std::isinf(m.y[size_t(k)]) ||
                             std::isinf(m.z[size_t(k)]) || m.y[size_t(k)] > 1.0e37f)
                    << k;
        }
    }
}

TEST(CameraMirror, RowIndexStaysInsideHugeTables)
{
    const std::int64_t rows = std::int64_t(1) << 31; // beyond float's exact integers
    const std::uint32_t top = 0x7FFFFFFFu;
    // The single-precision form reaches the row count itself.
    EXPECT_GE(std::int64_t(float(top) / 2147483648.0f * float(rows - 1)), rows - 1);
    EXPECT_LT(mirrorRow(top, rows), rows);
    EXPECT_EQ(mirrorRow(top, rows), rows - 2);
    EXPECT_EQ(mirrorRow(0, rows), 0);
    EXPECT_EQ(mirrorRow(top, 1), 0);
}

TEST(CameraMirror, DataFileTakesEveryStrideRowInEitherByteOrder)
{
    ScratchDir dir;
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian file" : "little-endian file");
        writeColumns(dir.file("t.bin"), rampColumns(5000), big);
        QuarnoServerOptions o = tableOptions(5000);
        o.inputFile = dir.file("t.bin");
        o.needSwap = big;
        const CameraMirror m = mirrorOf(o);
        ASSERT_EQ(m.count, 1000);
        EXPECT_EQ(m.x[1], 5);
        EXPECT_EQ(m.x[998], 4990);
        EXPECT_EQ(m.y[998], 9980);
        EXPECT_EQ(m.x[999], 4999);
        EXPECT_EQ(m.z[0], -4999);
    }
    writeColumns(dir.file("small.bin"), rampColumns(10));
    QuarnoServerOptions o = tableOptions(10);
    o.inputFile = dir.file("small.bin");
    const CameraMirror m = mirrorOf(o);
    ASSERT_EQ(m.count, 10);
    EXPECT_EQ(m.z[0], -9); // the minimum corner
    EXPECT_EQ(m.x[9], 9);

    std::string errors;
    o.inputFile = dir.file("missing.bin");
    EXPECT_EQ(mirrorOf(o, &errors).count, 0);
    EXPECT_EQ(errors, "Unable to open " + dir.file("missing.bin") + "\n");
    writeFile(dir.file("short.bin"), std::string(10 * 4 * 3 - 4, '\0'));
    o.inputFile = dir.file("short.bin");
    EXPECT_EQ(mirrorOf(o, &errors).count, 0);
    EXPECT_NE(errors.find("shorter than its header says"), std::string::npos) << errors;
}

