#include "PointDeposit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "FilterTestTables.h"
#include "GridWindows.h"
#include "QSTable.h"

namespace quarno {}
using namespace quarno;

using quarno_test::Streams;
using quarno_test::captureStreams;

namespace {

const int64_t kCells = 64;
const uint64_t kRows = 70003;

// kRows points over [-1.5, 65.5): some beyond the grid, some reaching
// around it in periodic mode.
std::vector<std::vector<float>> scatteredPoints()
{
    std::mt19937 generator(29);
    std::uniform_real_distribution<float> position(-1.5f, 65.5f);
    std::vector<std::vector<float>> xyz(3, std::vector<float>(kRows));
    for (uint64_t i = 0; i < kRows; ++i)
        for (auto& axis : xyz)
            axis[i] = position(generator);
    return xyz;
}

struct Deposit {
    GridGeometry grid;
    float constant;
    float cellVolume;
};

// CIC of constant values into a window holding the whole grid.
PointDeposit makeDeposit(const Deposit& d, unsigned threads, uint64_t batchRows)
{
    PointDeposit deposit(d.grid, Assignment::Cic, false, true, d.constant, d.cellVolume, threads);
    deposit.setBatchRows(batchRows);
    return deposit;
}

// The cells of the chunked deposit: the table as one chunk, on one thread.
std::vector<float> chunkedCells(const Deposit& d, const std::vector<std::vector<float>>& xyz)
{
    std::vector<float> cells(static_cast<std::size_t>(d.grid.cellCount()), 0.0f);
    QSTable volume;
    CellWindow window(volume, cells.size(), cells.size(), {cells.data()});
    PointDeposit deposit = makeDeposit(d, 1, kRows);
    const float* const coordinates[3] = {xyz[0].data(), xyz[1].data(), xyz[2].data()};
    EXPECT_TRUE(deposit.addChunk(
        coordinates, nullptr, kRows, window, [](uint64_t, uint64_t) { return true; }, [] {}));
    return cells;
}

struct StreamRun {
    bool started = false;
    bool result = false;
    int loadedCalls = 0;
    Streams streams;
    std::vector<float> cells;
};

// The streamed deposit; rows from failFrom on cannot be read.
StreamRun streamedCells(const Deposit& d, const std::vector<std::vector<float>>& xyz,
                        unsigned threads, uint64_t batchRows, uint64_t failFrom = kRows)
{
    StreamRun run;
    run.cells.assign(static_cast<std::size_t>(d.grid.cellCount()), 0.0f);
    QSTable volume;
    CellWindow window(volume, run.cells.size(), run.cells.size(), {run.cells.data()});
    PointDeposit deposit = makeDeposit(d, threads, batchRows);
    const auto read = [&](uint64_t first, uint64_t count, float* const into[3]) {
        if (first + count > failFrom)
            return false;
        for (int a = 0; a < 3; ++a)
            std::copy(xyz[a].begin() + first, xyz[a].begin() + first + count, into[a]);
        return true;
    };
    run.streams = captureStreams([&] {
        run.started = deposit.startStream(window, kRows);
        if (run.started)
            run.result = deposit.addStream(kRows, window, read, [&] { ++run.loadedCalls; });
    });
    return run;
}

} // namespace

TEST(PointDeposit, StreamedBatchesGiveTheCellsOfTheChunkedDeposit)
{
    // Batches of 4096 rows (18 of them, the last short), of 65537 (two, the
    // second a few rows) and of all rows, on one, three and eight threads:
    // each cell must get its shares in row order, so the same floats.
    const std::vector<std::vector<float>> xyz = scatteredPoints();
    struct Case {
        const char* name;
        float constant;
        float spacing[3];
    };
    const Case cases[] = {{"constant 1", 1.0f, {1, 1, 1}},
                          {"constant 2.5, cells of 0.75", 2.5f, {1, 1, 0.75f}}};
    for (const Case& c : cases) {
        for (bool periodic : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (periodic ? " periodic" : ""));
            Deposit d;
            for (int a = 0; a < 3; ++a) {
                d.grid.cells[a] = kCells;
                d.grid.spacing[a] = c.spacing[a];
            }
            d.grid.periodic = periodic;
            d.constant = c.constant;
            d.cellVolume = c.spacing[0] * c.spacing[1] * c.spacing[2];
            const std::vector<float> expected = chunkedCells(d, xyz);
            for (uint64_t batchRows : {uint64_t{4096}, uint64_t{65537}, kRows}) {
                for (unsigned threads : {1u, 3u, 8u}) {
                    SCOPED_TRACE("batch " + std::to_string(batchRows) + ", threads " +
                                 std::to_string(threads));
                    const StreamRun run = streamedCells(d, xyz, threads, batchRows);
                    ASSERT_TRUE(run.started);
                    EXPECT_TRUE(run.result);
                    EXPECT_EQ(run.loadedCalls, 1);
                    EXPECT_EQ(run.streams.err, "");
                    EXPECT_TRUE(run.cells == expected);
                }
            }
        }
    }
}

TEST(PointDeposit, AFailedReadStopsTheStreamSilently)
{
    // The caller reports the reader's failure; loaded() runs only when the
    // whole first batch was read.
    const std::vector<std::vector<float>> xyz = scatteredPoints();
    Deposit d;
    for (int a = 0; a < 3; ++a)
        d.grid.cells[a] = kCells;
    d.constant = 1.0f;
    d.cellVolume = 1.0f;
    struct Case {
        uint64_t failFrom;
        int loadedCalls;
    };
    for (const Case& c : {Case{100, 0}, Case{4095, 0}, Case{4096 * 9 + 5, 1}, Case{kRows - 1, 1}}) {
        for (unsigned threads : {1u, 8u}) {
            SCOPED_TRACE("fails from row " + std::to_string(c.failFrom) + ", threads " +
                         std::to_string(threads));
            const StreamRun run = streamedCells(d, xyz, threads, 4096, c.failFrom);
            ASSERT_TRUE(run.started);
            EXPECT_FALSE(run.result);
            EXPECT_EQ(run.loadedCalls, c.loadedCalls);
            EXPECT_EQ(run.streams.err, "");
        }
    }
}
