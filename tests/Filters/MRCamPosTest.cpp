#include "QSMRCamPos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "FilterTestRuns.h"
#include "FilterTestTables.h"
#include "QSTable.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::OpRun;
using quarno_test::RunOnTable;
using quarno_test::ScratchDir;
using quarno_test::Streams;
using quarno_test::captureStreams;
using quarno_test::expandDir;
using quarno_test::fileExists;
using quarno_test::plainHeader;
using quarno_test::readFile;
using quarno_test::rowsBytes;
using quarno_test::writeFile;
using quarno_test::writeTestTable;
using quarno_test::writeTestVolume;
using quarno_test::numberListRefusal;

namespace {

using Names = std::vector<std::string>;
using Columns = std::vector<std::vector<float>>;
using Layers = std::map<float, float>;

const Names kNames = {"id", "X", "Y", "Z"};

// id = row; X, Y, Z uniform in [0, 100) (seeded), so the extents are
// nearly 100 and the camera sits near (50, 50, 50).
Columns pointColumns(uint64_t rows, unsigned seed = 5)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(0, 100);
    Columns columns(4, std::vector<float>(rows));
    for (uint64_t r = 0; r < rows; ++r) {
        columns[0][r] = static_cast<float>(r);
        for (int c = 1; c < 4; ++c)
            columns[c][r] = coordinate(random);
    }
    return columns;
}

struct Thinning {
    std::vector<uint64_t> kept;
    std::vector<int64_t> levelCounts;
};

// The thinning written out with the C library's rand, unseeded (srand(1)):
// one draw for the temporary names, one initial offset per level, one draw
// per completed block.
Thinning thin(const Columns& columns, const uint32_t point[3], const float camera[3],
              const Layers& layers, float background)
{
    std::srand(1);
    std::rand();
    std::vector<float> radii;
    std::vector<int> blocks;
    for (const auto& layer : layers) {
        radii.push_back(layer.first);
        blocks.push_back(static_cast<int>(1.0 / static_cast<double>(layer.second)));
    }
    blocks.push_back(static_cast<int>(1.0 / static_cast<double>(background)));
    std::vector<int> countdown(blocks), offset;
    for (int block : blocks)
        offset.push_back(std::max(std::rand() % block - 1, 0));
    Thinning result;
    result.levelCounts.assign(blocks.size(), 0);
    for (uint64_t r = 0; r < columns[0].size(); ++r) {
        float squared = 0;
        for (int i = 0; i < 3; ++i) {
            const float d = columns[point[i]][r] - camera[i];
            squared = squared + d * d;
        }
        const float distance = static_cast<float>(std::sqrt(static_cast<double>(squared)));
        std::size_t level = 0;
        while (level < radii.size() && !(distance <= radii[level]))
            ++level;
        if (countdown[level] - 1 == offset[level]) {
            result.kept.push_back(r);
            ++result.levelCounts[level];
        }
        if (--countdown[level] <= 0) {
            offset[level] = std::rand() % blocks[level];
            countdown[level] = blocks[level];
        }
    }
    return result;
}

std::string levelReport(const std::vector<int64_t>& counts)
{
    std::string report;
    for (std::size_t level = 0; level < counts.size(); ++level)
        report += "Level " + std::to_string(level) + " Elements: " + std::to_string(counts[level]) + "\n";
    return report;
}

// Extent (maximum - minimum) of a column, as the statistics give it.
float extentOf(const std::vector<float>& column)
{
    const auto range = std::minmax_element(column.begin(), column.end());
    return *range.second - *range.first;
}

const RunOnTable<QSMRCamPos> runMres;

} // namespace

TEST(QSMRCamPos, KeepsOnePointPerBlockOfEachLevel)
{
    const Columns columns = pointColumns(5000);
    const float extent[3] = {extentOf(columns[1]), extentOf(columns[2]), extentOf(columns[3])};
    const float maxExtent = std::max({extent[0], extent[1], extent[2]});
    const uint32_t xyz[3] = {1, 2, 3};
    const uint32_t zyx[3] = {3, 2, 1};
    // Default layers: 1, 10 and 100 percent of the largest extent, keeping
    // every point, one in 9 (0.1 as float32) and one in 100.
    const Layers defaults = {{static_cast<float>(maxExtent * 0.01), 1.0f},
                             {static_cast<float>(maxExtent * 0.1), 0.1f},
                             {static_cast<float>(maxExtent * 1.0), 0.01f}};
    const float halfExtents[3] = {static_cast<float>(extent[0] / 2.0), static_cast<float>(extent[1] / 2.0),
                                  static_cast<float>(extent[2] / 2.0)};
    const float halfExtentsZyx[3] = {halfExtents[2], halfExtents[1], halfExtents[0]};
    const float position[3] = {10, 20, 30};
    struct Case {
        const char* name;
        ParameterMap options;
        const char* geometry; // nullptr: no geometry file
        const uint32_t* points;
        const float* camera;
        Layers layers;
        float background;
    };
    const Case cases[] = {
        {"defaults", {{"points", "X Y Z"}}, nullptr, xyz, halfExtents, defaults, 1},
        // The camera's first coordinate is half the extent of Z.
        {"points in another order", {{"points", "Z Y X"}}, nullptr, zyx, halfExtentsZyx, defaults, 1},
        {"geometry file, position and background",
         {{"points", "X Y Z id"}, {"pos", "10 20 30"}, {"background", "0.2"}},
         "5.0\t1.0\n10.0 0.1\n20.0 0.05\n30.0 0.01\n70.0 0.005\n", xyz, position,
         {{5, 1}, {10, 0.1f}, {20, 0.05f}, {30, 0.01f}, {70, 0.005f}}, 0.2f},
        {"a radius read again keeps its first fraction",
         {{"points", "X Y Z"}, {"pos", "10 20 30"}, {"background", "7"}}, "40 0.5\n20 1\n40 0.25", xyz,
         position, {{20, 1}, {40, 0.5f}}, 1},
        {"a radius without fraction at the end is no layer", {{"points", "X Y Z"}, {"pos", "10 20 30"}},
         "40 0.5\n20", xyz, position, {{40, 0.5f}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, columns);
        ParameterMap options = c.options;
        options["out"] = dir.file("o");
        if (c.geometry) {
            writeFile(dir.file("g.txt"), c.geometry);
            options["geometry"] = dir.file("g.txt");
        }
        const Thinning expected = thin(columns, c.points, c.camera, c.layers, c.background);
        const OpRun run = runMres(dir.file("t.bin"), options);
        ASSERT_TRUE(run.result) << run.streams.err;
        EXPECT_EQ(run.streams.err, levelReport(expected.levelCounts));
        EXPECT_EQ(run.streams.out, "");
        EXPECT_EQ(run.outputs, Names{dir.file("o.bin")});
        EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader(kNames, expected.kept.size()));
        EXPECT_EQ(readFile(dir.file("o.bin")), rowsBytes(columns, expected.kept));
        std::vector<std::string> entries = {"o.bin", "o.bin.head", "t.bin", "t.bin.head"};
        if (c.geometry)
            entries.insert(entries.begin(), "g.txt");
        EXPECT_EQ(dir.entries(), entries);
    }
}

TEST(QSMRCamPos, LayerBoundariesAndBlockSizes)
{
    // Points on the x axis at distances 0..9 from the camera at the origin.
    Columns columns(3, std::vector<float>(10, 0));
    for (int r = 0; r < 10; ++r)
        columns[0][r] = static_cast<float>(r);
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"X", "Y", "Z"}, columns);
    // A point exactly at a radius belongs to that layer; fraction 1 keeps all.
    writeFile(dir.file("g.txt"), "3 1\n");
    const OpRun run = runMres(dir.file("t.bin"), {{"points", "X Y Z"},
                                                  {"pos", "0 0 0"},
                                                  {"geometry", dir.file("g.txt")},
                                                  {"background", "0.5"},
                                                  {"out", dir.file("o")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    // Background rows 4..9 in blocks of 2: one of each pair.
    const uint32_t xyz[3] = {0, 1, 2};
    const float origin[3] = {0, 0, 0};
    const Thinning expected = thin(columns, xyz, origin, {{3, 1}}, 0.5f);
    EXPECT_EQ(expected.levelCounts, (std::vector<int64_t>{4, 3}));
    EXPECT_EQ(run.streams.err, "Level 0 Elements: 4\nLevel 1 Elements: 3\n");
    EXPECT_EQ(readFile(dir.file("o.bin")), rowsBytes(columns, expected.kept));
}

TEST(QSMRCamPos, DefaultBackgroundFollowsTheRowCount)
{
    // 200000 rows: background 0.5, one point in two beyond the single layer.
    const Columns columns = pointColumns(200000, 9);
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kNames, columns);
    writeFile(dir.file("g.txt"), "10 1\n");
    const OpRun run = runMres(dir.file("t.bin"), {{"points", "X Y Z"},
                                                  {"pos", "0 0 0"},
                                                  {"geometry", dir.file("g.txt")},
                                                  {"out", dir.file("o")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    const uint32_t xyz[3] = {1, 2, 3};
    const float origin[3] = {0, 0, 0};
    const Thinning expected = thin(columns, xyz, origin, {{10, 1}}, 0.5f);
    EXPECT_EQ(run.streams.err, levelReport(expected.levelCounts));
    EXPECT_EQ(readFile(dir.file("o.bin")), rowsBytes(columns, expected.kept));
}

TEST(QSMRCamPos, SpilledRowsGiveTheSameTable)
{
    // memsizelimit x gives int(2500000 x) values for 4 columns: 0.00004 is
    // 100 values, 25 rows per chunk, so the kept rows spill many times.
    const Columns columns = pointColumns(3000, 3);
    const uint32_t xyz[3] = {1, 2, 3};
    const float camera[3] = {50, 50, 50};
    const Thinning expected = thin(columns, xyz, camera, {{20, 1}, {40, 0.5f}}, 0.25f);
    for (const char* limit : {"", "0.00004", "0.0001", "0.00096"}) {
        SCOPED_TRACE(std::string("memsizelimit ") + limit);
        ScratchDir dir;
        writeTestTable(dir.file("t.bin"), kNames, columns);
        writeFile(dir.file("g.txt"), "20 1 40 0.5");
        ParameterMap options = {{"points", "X Y Z"},    {"pos", "50 50 50"},
                                {"background", "0.25"}, {"geometry", dir.file("g.txt")},
                                {"out", dir.file("o")}};
        if (*limit)
            options["memsizelimit"] = limit;
        const OpRun run = runMres(dir.file("t.bin"), options);
        ASSERT_TRUE(run.result) << run.streams.err;
        EXPECT_NE(run.streams.err.find(levelReport(expected.levelCounts)), std::string::npos)
            << run.streams.err;
        EXPECT_EQ(readFile(dir.file("o.bin.head")), plainHeader(kNames, expected.kept.size()));
        EXPECT_EQ(readFile(dir.file("o.bin")), rowsBytes(columns, expected.kept));
        // No temporary table remains.
        EXPECT_EQ(dir.entries(), (Names{"g.txt", "o.bin", "o.bin.head", "t.bin", "t.bin.head"}));
    }
}

TEST(QSMRCamPos, RefusalsLeaveNothingBehind)
{
    struct Case {
        const char* name;
        ParameterMap options; // "@" stands for the scratch dir
        std::string err;
        bool volume;
    };
    const char* const fractionRule = ": a fraction must be above 0 and at most 1\n";
    const Case cases[] = {
        {"volume", {{"points", "X Y Z"}}, "qsmrcampos: operation not yet allowed on a volume table\n", true},
        {"background 0", {{"points", "X Y Z"}, {"background", "0"}},
         std::string("qsmrcampos: invalid background fraction 0") + fractionRule, false},
        {"background negative", {{"points", "X Y Z"}, {"background", "-0.5"}},
         std::string("qsmrcampos: invalid background fraction -0.5") + fractionRule, false},
        {"background no number", {{"points", "X Y Z"}, {"background", "half"}},
         "Invalid value \"half\" of option --background: a decimal number within the float range "
         "is expected\n",
         false},
        {"no points", {}, "qsmrcampos: points option not given\n", false},
        {"a point column that does not exist", {{"points", "X W Z"}},
         "qsmrcampos: invalid col name W in points option\n", false},
        {"two point columns", {{"points", "X Y"}}, "qsmrcampos: invalid col name  in points option\n", false},
        {"points without value", {{"points", "unknown"}},
         "qsmrcampos: invalid col name unknown in points option\n", false},
        {"pos with two numbers", {{"points", "X Y Z"}, {"pos", "1 2"}},
         numberListRefusal("pos", "1 2", "3", false), false},
        {"pos with four numbers", {{"points", "X Y Z"}, {"pos", "1 2 3 4"}},
         numberListRefusal("pos", "1 2 3 4", "3", false), false},
        {"pos with a word", {{"points", "X Y Z"}, {"pos", "1 two 3"}},
         numberListRefusal("pos", "1 two 3", "3", false), false},
        {"geometry file missing", {{"points", "X Y Z"}, {"geometry", "@/none.txt"}},
         "Cannot open geometry file@/none.txt\n", false},
        {"geometry word", {{"points", "X Y Z"}, {"geometry", "@/word.txt"}},
         "qsmrcampos: invalid number ten in geometry file @/word.txt\n", false},
        {"geometry fraction 0", {{"points", "X Y Z"}, {"geometry", "@/zero.txt"}},
         std::string("qsmrcampos: invalid fraction 0 in geometry file @/zero.txt") + fractionRule, false},
        {"geometry fraction above 1", {{"points", "X Y Z"}, {"geometry", "@/big.txt"}},
         std::string("qsmrcampos: invalid fraction 1.5 in geometry file @/big.txt") + fractionRule, false},
        {"geometry without layers", {{"points", "X Y Z"}, {"geometry", "@/empty.txt"}},
         "qsmrcampos: no layer is given in geometry file @/empty.txt\n", false},
        {"100 layers", {{"points", "X Y Z"}, {"geometry", "@/many.txt"}},
         "qsmrcampos: more than 99 layers in geometry file @/many.txt\n", false},
        {"output over the input", {{"points", "X Y Z"}, {"out", "@/t"}},
         "qsmrcampos: The output @/t.bin is the input table @/t.bin. Operation aborted.\n", false},
    };
    std::string many;
    for (int r = 1; r <= 100; ++r)
        many += std::to_string(r) + " 1\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        if (c.volume) {
            writeTestVolume(dir.file("t.bin"), {"X", "Y", "Z"}, Columns(3, std::vector<float>(8, 1)),
                            {2, 2, 2}, {1, 1, 1});
        } else {
            writeTestTable(dir.file("t.bin"), {"X", "Y", "Z"}, Columns(3, std::vector<float>{1, 2, 3}));
        }
        writeFile(dir.file("word.txt"), "5 1\nten 0.1\n");
        writeFile(dir.file("zero.txt"), "5 1\n10 0\n");
        writeFile(dir.file("big.txt"), "5 1.5\n");
        writeFile(dir.file("empty.txt"), "\n");
        writeFile(dir.file("many.txt"), many);
        const ParameterMap options = expandDir(c.options, dir.path());
        const OpRun run = runMres(dir.file("t.bin"), options);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, expandDir(c.err, dir.path()));
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(dir.entries(), (Names{"big.txt", "empty.txt", "many.txt", "t.bin", "t.bin.head",
                                        "word.txt", "zero.txt"}));
    }

    // 99 layers are accepted.
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), {"X", "Y", "Z"}, Columns(3, std::vector<float>{1, 2, 3}));
    writeFile(dir.file("g.txt"), many.substr(0, many.find("100 ")));
    const OpRun run = runMres(dir.file("t.bin"), {{"points", "X Y Z"}, {"geometry", dir.file("g.txt")},
                                                  {"out", dir.file("o")}});
    EXPECT_TRUE(run.result) << run.streams.err;
    EXPECT_NE(run.streams.err.find("Level 99 Elements: "), std::string::npos);
    EXPECT_EQ(run.streams.err.find("Level 100 "), std::string::npos);
}

TEST(QSMRCamPos, StatisticsAndAllocationFailures)
{
    ScratchDir dir;
    // No rows: the statistics have no data.
    writeTestTable(dir.file("e.bin"), {"X", "Y", "Z"}, Columns(3));
    const OpRun empty = runMres(dir.file("e.bin"), {{"points", "X Y Z"}, {"out", dir.file("o")}});
    EXPECT_FALSE(empty.result);
    EXPECT_NE(empty.streams.err.find("Invalid statisticop. Operation aborted\n"), std::string::npos)
        << empty.streams.err;
    EXPECT_TRUE(empty.outputs.empty());

    // Buffers refused down to 100 rows.
    writeTestTable(dir.file("t.bin"), kNames, pointColumns(1000));
    const OpRun refused = runMres(dir.file("t.bin"), {{"points", "X Y Z"}, {"out", dir.file("o")}}, 399);
    EXPECT_FALSE(refused.result);
    EXPECT_NE(refused.streams.err.find("Failed fArray allocation. Select Field terminated\n"),
              std::string::npos)
        << refused.streams.err;
    EXPECT_TRUE(refused.outputs.empty());
    EXPECT_EQ(dir.entries(), (Names{"e.bin", "e.bin.head", "t.bin", "t.bin.head"}));

    // Spilling into a directory that does not exist.
    writeFile(dir.file("all.txt"), "1 1\n");
    const OpRun unwritable = runMres(dir.file("t.bin"), {{"points", "X Y Z"},
                                                         {"background", "1"},
                                                         {"geometry", dir.file("all.txt")},
                                                         {"out", dir.file("none/o")},
                                                         {"memsizelimit", "0.00004"}});
    EXPECT_FALSE(unwritable.result);
    EXPECT_NE(unwritable.streams.err.find("Cannot create temporary file in " + dir.file("none")),
              std::string::npos)
        << unwritable.streams.err;
    EXPECT_TRUE(unwritable.outputs.empty());
    // Without spills the output itself cannot be created.
    const OpRun uncreatable =
        runMres(dir.file("t.bin"), {{"points", "X Y Z"}, {"out", dir.file("none/o")}});
    EXPECT_FALSE(uncreatable.result);
    EXPECT_NE(uncreatable.streams.err.find("qsmrcampos: Cannot write table " + dir.file("none/o.bin")),
              std::string::npos)
        << uncreatable.streams.err;
    EXPECT_TRUE(uncreatable.outputs.empty());
    std::remove(dir.file("all.txt").c_str());

    // An input whose data file ends early.
    writeFile(dir.file("t.bin"), readFile(dir.file("t.bin")).substr(0, 10000));
    const OpRun unreadable = runMres(dir.file("t.bin"), {{"points", "id id id"}, {"out", dir.file("o")}});
    EXPECT_FALSE(unreadable.result);
    EXPECT_TRUE(unreadable.outputs.empty());
    EXPECT_EQ(dir.entries(), (Names{"e.bin", "e.bin.head", "t.bin", "t.bin.head"}));
}

TEST(QSMRCamPos, OutputNames)
{
    struct Case {
        const char* out; // nullptr: no out option
        const char* pattern;
    };
    const Case cases[] = {
        {"result", "result\\.bin"},
        {"d.bin.x/r", "d\\.bin\\.x/r"},
        {nullptr, "t_mrcampos_[0-9]{12}\\.bin"},
        {"", "t_mrcampos_[0-9]{12}\\.bin"},
        {"unknown", "t_mrcampos_[0-9]{12}\\.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out ? c.out : "no out");
        ScratchDir dir;
        ASSERT_EQ(mkdir(dir.file("d.bin.x").c_str(), 0755), 0);
        writeTestTable(dir.file("t.bin"), kNames, pointColumns(50));
        ParameterMap options = {{"points", "X Y Z"}, {"memsizelimit", "0.00004"}};
        if (c.out)
            options["out"] = *c.out && std::string(c.out) != "unknown" ? dir.file(c.out) : c.out;
        const OpRun run = runMres(dir.file("t.bin"), options);
        ASSERT_TRUE(run.result) << run.streams.err;
        ASSERT_EQ(run.outputs.size(), 1u);
        const std::string prefix = dir.path() + "/";
        ASSERT_EQ(run.outputs[0].compare(0, prefix.size(), prefix), 0) << run.outputs[0];
        EXPECT_TRUE(std::regex_match(run.outputs[0].substr(prefix.size()), std::regex(c.pattern)))
            << run.outputs[0];
        EXPECT_TRUE(fileExists(run.outputs[0] + ".head"));
    }

    // An old, longer table of the same name leaves no byte behind.
    ScratchDir dir;
    const Columns columns(3, std::vector<float>{1, 2, 3});
    writeTestTable(dir.file("t.bin"), {"X", "Y", "Z"}, columns);
    writeFile(dir.file("o.bin"), std::string(999, 'x'));
    const OpRun run = runMres(dir.file("t.bin"), {{"points", "X Y Z"}, {"out", dir.file("o")}});
    ASSERT_TRUE(run.result);
    const uint32_t xyz[3] = {0, 1, 2};
    const float camera[3] = {1, 1, 1};
    const Thinning expected = thin(columns, xyz, camera, {{0.02f, 1}, {0.2f, 0.1f}, {2, 0.01f}}, 1);
    EXPECT_EQ(expected.kept, (std::vector<uint64_t>{0, 2}));
    EXPECT_EQ(readFile(dir.file("o.bin")), rowsBytes(columns, expected.kept));
}

TEST(QSMRCamPos, HelpText)
{
    const Streams streams = captureStreams([] {
        QSMRCamPos op;
        op.printHelp();
    });
    EXPECT_NE(streams.out.find("\nUsage: QuarnoFilters --op mres --points x_col y_col z_col"), std::string::npos);
    EXPECT_NE(streams.out.find("\n5.0\t1.0\n10.0 0.1\n20.0 0.05\n30.0 0.01\n70.0 0.005\n"), std::string::npos);
    for (const char* option : {"--points", "--pos", "--geometry", "--background", "--out", "--history",
                               "--historyfile", "--help"}) {
        SCOPED_TRACE(option);
        EXPECT_NE(streams.out.find(std::string("\n") + option + " "), std::string::npos);
    }
    EXPECT_EQ(streams.err, "");
}

TEST(QSMRCamPosProgram, HistoryRecordsTheOutput)
{
    ScratchDir dir;
    const Columns columns = pointColumns(300);
    writeTestTable(dir.file("t.bin"), kNames, columns);
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "mres", "--history", "--historyfile", "h.xml", "--points", "X", "Y", "Z", "--out", "m",
         "t.bin"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(readFile(dir.file("h.xml")).find("<output value=\"m.bin\" />"), std::string::npos);
    const float extent[3] = {extentOf(columns[1]), extentOf(columns[2]), extentOf(columns[3])};
    const float maxExtent = std::max({extent[0], extent[1], extent[2]});
    const uint32_t xyz[3] = {1, 2, 3};
    const float camera[3] = {static_cast<float>(extent[0] / 2.0), static_cast<float>(extent[1] / 2.0),
                             static_cast<float>(extent[2] / 2.0)};
    const Thinning expected = thin(columns, xyz, camera,
                                   {{static_cast<float>(maxExtent * 0.01), 1.0f},
                                    {static_cast<float>(maxExtent * 0.1), 0.1f},
                                    {static_cast<float>(maxExtent * 1.0), 0.01f}},
                                   1);
    EXPECT_EQ(run.err, levelReport(expected.levelCounts));
    EXPECT_EQ(readFile(dir.file("m.bin")), rowsBytes(columns, expected.kept));

    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH, {"--op", "mres", "--history", "--historyfile", "f.xml", "t.bin"}, dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "qsmrcampos: points option not given\n");
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
}
