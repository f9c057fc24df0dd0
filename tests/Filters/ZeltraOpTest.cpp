/*
 * Checks the operation that turns a ten-column table of track crossings into a points table and a
 * voxel volume. The tests on tables write their input into a scratch directory, run the operation
 * through runPoca or the filter program, and compare messages, output names and file bytes with
 * expected ones. eventColumns works backwards from a chosen scattering point to the crossings, so
 * the point to be found is known beforehand. columnOf cuts single columns out of the result files.
 * The last test starts the program itself, to cover the history file and the exit status.
 */
#include "QSZeltraOp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "FilterTestRuns.h"
#include "FilterTestTables.h"
#include "Line.h"
#include "QSTable.h"
#include "RunProgram.h"
#include "TestSupport.h"
#include "Vector.h"

namespace quarno {}
using namespace quarno;

using quarno_test::OpRun;
using quarno_test::RunOnTable;
using quarno_test::ScratchDir;
using quarno_test::Streams;
using quarno_test::bytesToFloats;
using quarno_test::captureStreams;
using quarno_test::expandDir;
using quarno_test::fileExists;
using quarno_test::readFile;
using quarno_test::with;
using quarno_test::writeFile;
using quarno_test::writeTestTable;
using quarno_test::ledRefusal;
using quarno_test::numberListRefusal;

namespace {

using Names = std::vector<std::string>;
using Columns = std::vector<std::vector<float>>;

// The order matters as well as the names: column 0 is the event number, columns 1 to 8 hold an x
// and y pair per plane from top to bottom, column 9 is the energy. eventColumns and tracksOf index
// by these positions.
const Names kEventNames = {"id_Ev", "X_A", "Y_B", "X_C", "Y_D", "X_E", "Y_F", "X_G", "Y_H", "energy"};

// Heights of the four planes for the default distances.
const double kPlanes[4] = {249.5, 149.5, -149.5, -249.5};

// The point is given in the coordinates of the grid, whose origin is the centre of the volume: the
// default 600 x 300 x 300 grid covers x from -300 to 300, and y and z from -150 to 150.
struct Event {
    float id;
    // Scattering point and the slopes dx/dz, dy/dz before and after it.
    double x, y, z;
    // Equal in and out slopes give parallel tracks, which the operation counts separately.
    double inX, inY, outX, outY;
    float energy;
};

// The ten columns of the events: where each track crosses each plane.
Columns eventColumns(const std::vector<Event>& events, const double planes[4] = kPlanes)
{
    // Sized up front, so that a list without events would still give ten empty columns.
    Columns columns(10);
    for (const Event& e : events) {
        columns[0].push_back(e.id);
        for (int p = 0; p < 4; ++p) {
            const double slopeX = p < 2 ? e.inX : e.outX;
            const double slopeY = p < 2 ? e.inY : e.outY;
            // Follows the straight line from the point to the height of the plane. For the event
            // at (12, -7, 25) with x slopes 0.1 and -0.1, plane 0 gets 12 + 0.1 * (249.5 - 25) =
            // 34.45 and plane 3 gets 12 - 0.1 * (-249.5 - 25) = 39.45. The cast to float rounds
            // the crossings, so a point rebuilt from them matches the chosen one only within a
            // tolerance.
            columns[1 + 2 * p].push_back(static_cast<float>(e.x + slopeX * (planes[p] - e.z)));
            columns[2 + 2 * p].push_back(static_cast<float>(e.y + slopeY * (planes[p] - e.z)));
        }
        columns[9].push_back(e.energy);
    }
    return columns;
}

// The tracks of row r as the operation builds them.
void tracksOf(const Columns& columns, std::size_t r, Line& incoming, Line& outgoing,
              const float z[4])
{
    // Reads the rounded floats of the table and not the doubles of Event, so that the results can
    // be compared with the output exactly.
    incoming = Line(Vector(columns[1][r], columns[2][r], z[0]), Vector(columns[3][r], columns[4][r], z[1]));
    outgoing = Line(Vector(columns[5][r], columns[6][r], z[2]), Vector(columns[7][r], columns[8][r], z[3]));
}

const RunOnTable<QSZeltraOp> runPoca;

// The whole standard output of a successful run. It is compared byte for byte, so spelling and
// leading blank lines must match what the operation prints.
std::string summary(int distance, int parallel)
{
    return "\n\n***************\nResults for a disctance between planes (up-down): " +
           std::to_string(distance) + " cm.\nParallel tracks: " + std::to_string(parallel) +
           ".\nRun completed.\n";
}

// Name lines of the .head files in column order. The column index c in the tests counts along
// them: error is volume column 5, nPoints column 6.
const char* const kVolumeColumns = "sumTheta\nThetaAvg\nsumThetaQuadro\nThetaQuadroAvg\nsigma\nerror\nnPoints\n";
const char* const kPointColumns = "id_Ev\nX\nY\nZ\ntheta\nthetasqr\nenergy\n";

// Column c of a table's data file of the given row count.
std::vector<float> columnOf(const std::string& path, uint64_t rows, uint32_t c)
{
    const std::vector<float> all = bytesToFloats(readFile(path));
    // A file too short for the column gives an empty vector, so a truncated output ends in a
    // failed size check or a throw from at(), not in a read past the end.
    if (all.size() < (c + 1) * rows)
        return {};
    // Columns are stored one after another. With 54000 rows, column 5 covers values 270000 to
    // 323999.
    return std::vector<float>(all.begin() + c * rows, all.begin() + (c + 1) * rows);
}

} // namespace

TEST(QSZeltraOp, MuonEventsGiveThePointsAndTheVolume)
{
    ScratchDir dir;
    // Rows 0 and 1 share a voxel, row 5 has one to itself, row 2 counts as parallel, rows 3 and 4
    // miss the grid. Row 3 lies at (-305 + 300) / 10 = -0.5 cells, which plain truncation would
    // turn into cell 0. Row 4 would get x cell 60 of 0 to 59, and 60 + 1 * 60 + 15 * 1800 = 27120
    // is still a valid flat index, so each axis needs its own range check.
    const std::vector<Event> events = {
        {1, 12, -7, 25, 0.1, 0, -0.1, 0.05, 3},
        // Same voxel, another angle; the event number is truncated.
        {12.7f, 13, -6, 22, 0.15, -0.1, -0.05, 0.1, 4.5f},
        // Straight through: parallel tracks, closest point on the top plane.
        {3, 1, 1, 0, 0, 0, 0, 0, 1},
        // Half a voxel below the lower x face: outside the grid.
        {4, -305, 0, 0, 0.1, 0, -0.1, 0, 1},
        // Just beyond the upper x face: outside although its row index
        // would fall inside.
        {5, 305, -135, 0, 0.1, 0, -0.1, 0, 1},
        // Elsewhere in the grid.
        {-6, -250, 140, -140, 0.2, 0.2, 0.1, 0.3, 2},
    };
    const Columns columns = eventColumns(events);
    writeTestTable(dir.file("t.bin"), kEventNames, columns);
    const OpRun run = runPoca(dir.file("t.bin"), {{"outpoints", dir.file("p")}, {"outvol", dir.file("v")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    EXPECT_EQ(run.streams.err, "");
    EXPECT_EQ(run.streams.out, summary(500, 1));
    // The volume is listed before the points, and names given without an ending get .bin added.
    EXPECT_EQ(run.outputs, (Names{dir.file("v.bin"), dir.file("p.bin")}));
    EXPECT_EQ(dir.entries(), (Names{"p.bin", "p.bin.head", "t.bin", "t.bin.head", "v.bin", "v.bin.head"}));

    // Points: the recorded events in input order.
    EXPECT_EQ(readFile(dir.file("p.bin.head")), std::string("float\n7\n3\nlittle\n") + kPointColumns);
    const float z[4] = {249.5f, 149.5f, -149.5f, -249.5f};
    // Input rows expected in the points table. Their order there is the input order, also where
    // events between them are dropped.
    const std::size_t recordedRows[] = {0, 1, 5};
    const float ids[] = {1, 12, -6};
    std::vector<double> thetas;
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        Line incoming, outgoing;
        tracksOf(columns, recordedRows[k], incoming, outgoing, z);
        // These calls repeat the calculation on the same floats, so the table is compared exactly
        // below, while the comparison with the chosen event allows 5e-3.
        const Vector poca = incoming.poca(&outgoing);
        const double theta = incoming.scatteringAngle(&outgoing);
        thetas.push_back(theta);
        const Event& e = events[recordedRows[k]];
        EXPECT_NEAR(poca.x, e.x, 5e-3);
        EXPECT_NEAR(poca.y, e.y, 5e-3);
        EXPECT_NEAR(poca.z, e.z, 5e-3);
        const std::vector<float> expected = {ids[k], poca.x, poca.y, poca.z, static_cast<float>(theta),
                                             static_cast<float>(theta * theta), e.energy};
        for (uint32_t c = 0; c < 7; ++c)
            EXPECT_EQ(columnOf(dir.file("p.bin"), 3, c).at(k), expected[c]) << "column " << c;
    }
    // The angle of the first event is the angle between its two directions.
    const double cosine = (-10.0 * 10 + 0 + 100.0 * 100) / (std::sqrt(10100.0) * std::sqrt(10125.0));
    // Scaled by 100 the directions are (10, 0, 100) and (-10, 5, 100). The cosine is 9900 /
    // (sqrt(10100) * sqrt(10125)), about 0.979, so the angle is near 11.77. The factor 180 / pi
    // shows that scatteringAngle gives degrees.
    EXPECT_NEAR(thetas[0], std::acos(cosine) * 180 / 3.141592653589793, 1e-3);

    // Volume: 60 x 30 x 30 voxels of 10 cm, cell sizes 1.
    EXPECT_EQ(readFile(dir.file("v.bin.head")),
              std::string("float\n7\n54000 60 30 30 1 1 1\nlittle\n") + kVolumeColumns);
    // The flat index is x + 60 * y + 1800 * z, with cells counted from the corner (-300, -150,
    // -150). For (12, -7, 25) the cells are 312 / 10 = 31, 143 / 10 = 14 and 175 / 10 = 17, cut to
    // whole numbers, which gives 31 + 840 + 30600 = 31471.
    const uint32_t shared = 31 + 14 * 60 + 17 * 1800;  // (12, -7, 25) and (13, -6, 22)
    const uint32_t single = 5 + 29 * 60 + 1 * 1800;    // (-250, 140, -140)
    for (uint32_t c = 0; c < 7; ++c) {
        SCOPED_TRACE("volume column " + std::to_string(c));
        const std::vector<float> values = columnOf(dir.file("v.bin"), 54000, c);
        // Has to stop the test on failure, because the fixed indexes below would run past the end
        // of an empty vector.
        ASSERT_EQ(values.size(), 54000u);
        const double mean = (thetas[0] + thetas[1]) / 2;
        const double meanSquare = (thetas[0] * thetas[0] + thetas[1] * thetas[1]) / 2;
        // Divides by the number of points, 2, and not by one less. A voxel with a single point
        // therefore has sigma 0.
        const double sigma = std::sqrt((std::pow(thetas[1] - mean, 2) + std::pow(thetas[0] - mean, 2)) / 2);
        // In the order of kVolumeColumns. The error is 1 / sqrt(nPoints): about 0.7071 for two
        // points and 1 for one.
        const float sharedRow[7] = {static_cast<float>(thetas[0] + thetas[1]), static_cast<float>(mean),
                                    static_cast<float>(thetas[0] * thetas[0] + thetas[1] * thetas[1]),
                                    static_cast<float>(meanSquare), static_cast<float>(sigma),
                                    static_cast<float>(1 / std::sqrt(2.0)), 2};
        const float singleRow[7] = {static_cast<float>(thetas[2]), static_cast<float>(thetas[2]),
                                    static_cast<float>(thetas[2] * thetas[2]),
                                    static_cast<float>(thetas[2] * thetas[2]), 0, 1, 1};
        EXPECT_FLOAT_EQ(values[shared], sharedRow[c]);
        EXPECT_FLOAT_EQ(values[single], singleRow[c]);
        // Every other voxel: 0, but error 1.
        std::size_t others = 0;
        // Counting the matches gives one failure per column instead of one per wrong voxel.
        for (uint32_t v = 0; v < 54000; ++v)
            if (v != shared && v != single && values[v] == (c == 5 ? 1.0f : 0.0f))
                ++others;
        EXPECT_EQ(others, 53998u);
    }
}

TEST(QSZeltraOp, GridAndPlaneOptions)
{
    struct Case {
        const char* name;
        ParameterMap options;
        const char* cells; // cell numbers in the volume header
        uint64_t voxels;
        double planes[4];
        // The distance in the summary, kept apart from the plane heights: the options 50 and 101
        // print 50 + 101 + 50 = 201, while the outer planes used here are 200 apart.
        int distance;
    };
    // The cells along an axis are extent / voxel edge, rounded down: 400 / 20 = 20, and 605 / 10 =
    // 60 with the last 5 cm dropped. An extent that is not given keeps its default of 300, hence
    // 30 cells.
    const Case cases[] = {
        {"extents and voxel edge", {{"resolution", "400 200 200"}, {"dimvox", "20"}}, "20 10 10", 2000,
         {249.5, 149.5, -149.5, -249.5}, 500},
        {"two extents keep the third", {{"resolution", "600 200"}}, "60 20 30", 36000,
         {249.5, 149.5, -149.5, -249.5}, 500},
        {"extents that are no multiple lose their remainder", {{"resolution", "605 300 300"}},
         "60 30 30", 54000, {249.5, 149.5, -149.5, -249.5}, 500},
        {"plane distances", {{"trackplanedist", "50"}, {"innerdist", "101"}}, "60 30 30", 54000,
         {100, 50, -50, -100}, 201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const Columns columns = eventColumns({{7, 10, 20, 30, 0.1, 0.2, -0.1, 0.1, 1}}, c.planes);
        writeTestTable(dir.file("t.bin"), kEventNames, columns);
        // A copy, because the case is const and the output paths change with each scratch
        // directory.
        ParameterMap options = c.options;
        options["outpoints"] = dir.file("p.bin");
        options["outvol"] = dir.file("v.bin");
        const OpRun run = runPoca(dir.file("t.bin"), options);
        ASSERT_TRUE(run.result) << run.streams.err;
        EXPECT_EQ(run.streams.out, summary(c.distance, 0));
        EXPECT_EQ(readFile(dir.file("v.bin.head")), "float\n7\n" + std::to_string(c.voxels) + " " +
                                                        c.cells + " 1 1 1\nlittle\n" + kVolumeColumns);
        // Seven columns of four-byte floats: 2000 voxels take 56000 bytes.
        EXPECT_EQ(readFile(dir.file("v.bin")).size(), c.voxels * 7 * 4);
        // The closest point is found with the planes of the options.
        const uint64_t recorded = c.voxels > 0 ? 1 : 0;
        EXPECT_EQ(readFile(dir.file("p.bin.head")),
                  "float\n7\n" + std::to_string(recorded) + "\nlittle\n" + kPointColumns);
        if (recorded) {
            // Columns 1 and 3 are X and Z. The crossings were computed for c.planes, so an
            // operation that ignored the distance options would build other lines and find another
            // point.
            EXPECT_NEAR(columnOf(dir.file("p.bin"), 1, 1).at(0), 10, 1e-3);
            EXPECT_NEAR(columnOf(dir.file("p.bin"), 1, 3).at(0), 30, 1e-3);
        }
    }
}

TEST(QSZeltraOp, RefusalsLeaveNothingBehind)
{
    struct Case {
        const char* name;
        ParameterMap options; // "@" stands for the scratch dir
        std::string err;
        bool fewColumns;
    };
    // 99999999999 is above 4294967295, the largest unsigned 32-bit value. In the voxel limit case
    // each extent fits on its own, but their product is 1e15 voxels.
    const Case cases[] = {
        {"equal names once .bin is added", {{"outpoints", "@/a"}, {"outvol", "@/a.bin"}},
         "outpoints and outvol are the same file. it is impossible to continue\n", false},
        {"negative first extent", {{"resolution", "-10 300 300"}},
         "QSZeltraOp: Invalid resolution is given\n", false},
        {"negative third extent", {{"resolution", "600 300 -1"}},
         "QSZeltraOp: Invalid resolution is given\n", false},
        {"extent beyond 32 bits", {{"resolution", "99999999999"}},
         "QSZeltraOp: Invalid resolution is given\n", false},
        {"an extent that is no whole number", {{"resolution", "400 abc 100"}},
         ledRefusal("QSZeltraOp: Invalid resolution is given", numberListRefusal("resolution", "400 abc 100", "1 to 3", true)), false},
        {"four extents", {{"resolution", "400 200 200 9"}},
         ledRefusal("QSZeltraOp: Invalid resolution is given", numberListRefusal("resolution", "400 200 200 9", "1 to 3", true)), false},
        {"more voxels than one write holds", {{"resolution", "100000 100000 100000"}, {"dimvox", "1"}},
         "QSZeltraOp: Invalid resolution is given\n", false},
        {"dimvox 0", {{"dimvox", "0"}}, "QSZeltraOp: Invalid dimvox is given\n", false},
        {"dimvox without value", {{"dimvox", "unknown"}}, "QSZeltraOp: Invalid dimvox is given\n", false},
        {"dimvox negative", {{"dimvox", "-10"}}, "QSZeltraOp: Invalid dimvox is given\n", false},
        {"fewer than ten columns", {}, "QSZeltraOp: The input table must have the 10 columns of the zeltra importer\n",
         true},
        {"points over the input", {{"outpoints", "@/t.bin"}},
         "QSZeltraOp: The output @/t.bin is the input table @/t.bin. Operation aborted.\n", false},
        {"volume over the input", {{"outvol", "@/t"}},
         "QSZeltraOp: The output @/t.bin is the input table @/t.bin. Operation aborted.\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        Columns columns = eventColumns({{1, 0, 0, 0, 0.1, 0, -0.1, 0, 1}});
        Names names = kEventNames;
        if (c.fewColumns) {
            columns.pop_back();
            names.pop_back();
        }
        writeTestTable(dir.file("t.bin"), names, columns);
        // Kept to show at the end that the cases which aim an output at the input left its bytes
        // alone.
        const std::string data = readFile(dir.file("t.bin"));
        // The options of the case have to win over these two names, or the cases that name the
        // input as output would not reach the check they are meant for.
        const ParameterMap options = with({{"outpoints", dir.file("p")}, {"outvol", dir.file("v")}},
                                          expandDir(c.options, dir.path()));
        const OpRun run = runPoca(dir.file("t.bin"), options);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, expandDir(c.err, dir.path()));
        EXPECT_EQ(run.streams.out, "");
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
        EXPECT_EQ(readFile(dir.file("t.bin")), data);
    }
}

TEST(QSZeltraOp, FailuresAfterTheChecksRemoveWhatWasWritten)
{
    // The three failures share one directory. The run with the damaged input comes last, because
    // t.bin stays cut short after it.
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kEventNames, eventColumns({{1, 0, 0, 0, 0.1, 0, -0.1, 0, 1}}));
    const ParameterMap options = {{"outpoints", dir.file("p")}, {"outvol", dir.file("v")}};

    // A buffer refused: the volume columns need 54000 values.
    const OpRun refused = runPoca(dir.file("t.bin"), options, 100000);
    // The third argument sets this run apart: without it the same input gets as far as writing its
    // points.
    EXPECT_FALSE(refused.result);
    EXPECT_EQ(refused.streams.err, "QSZeltraOp: Failed buffer allocation. Operation aborted\n");
    EXPECT_TRUE(refused.outputs.empty());
    EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));

    // The volume cannot be written (its directory does not exist): the points
    // table written before it goes too.
    const OpRun unwritable =
        runPoca(dir.file("t.bin"), {{"outpoints", dir.file("p")}, {"outvol", dir.file("none/v")}});
    EXPECT_FALSE(unwritable.result);
    EXPECT_NE(unwritable.streams.err, "");
    EXPECT_TRUE(unwritable.outputs.empty());
    EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));

    // An input whose data file ends early.
    writeFile(dir.file("t.bin"), readFile(dir.file("t.bin")).substr(0, 20));
    // The header still promises one row of ten floats, 40 bytes, but only 20 are left.
    const OpRun unreadable = runPoca(dir.file("t.bin"), options);
    EXPECT_FALSE(unreadable.result);
    EXPECT_NE(unreadable.streams.err.find("Cannot read binary file"), std::string::npos)
        << unreadable.streams.err;
    EXPECT_TRUE(unreadable.outputs.empty());
    EXPECT_EQ(dir.entries(), (Names{"t.bin", "t.bin.head"}));
}

TEST(QSZeltraOp, EmptyInputAndDefaultNames)
{
    ScratchDir dir;
    // Ten empty columns: a table with its full set of names and no rows, which passes the check
    // for ten columns.
    writeTestTable(dir.file("t.bin"), kEventNames, Columns(10));
    writeFile(dir.file("old.bin"), std::string(100, 'x'));
    const OpRun run =
        runPoca(dir.file("t.bin"), {{"outpoints", "unknown"}, {"resolution", "40 20 20"}, {"outvol", ""}});
    ASSERT_TRUE(run.result) << run.streams.err;
    EXPECT_EQ(run.streams.out, summary(500, 0));
    ASSERT_EQ(run.outputs.size(), 2u);
    const std::string prefix = dir.path() + "/";
    // Without a usable name the output is called after the input, with a tag for its kind and
    // twelve digits. The digits are matched by pattern only.
    EXPECT_TRUE(std::regex_match(run.outputs[0], std::regex(prefix + "t_pocavolop_[0-9]{12}\\.bin")))
        << run.outputs[0];
    EXPECT_TRUE(std::regex_match(run.outputs[1], std::regex(prefix + "t_pocapointsop_[0-9]{12}\\.bin")))
        << run.outputs[1];
    EXPECT_EQ(readFile(run.outputs[1] + ".head"), std::string("float\n7\n0\nlittle\n") + kPointColumns);
    EXPECT_TRUE(fileExists(run.outputs[1]));
    EXPECT_EQ(readFile(run.outputs[1]), "");
    EXPECT_EQ(readFile(run.outputs[0] + ".head"),
              std::string("float\n7\n16 4 2 2 1 1 1\nlittle\n") + kVolumeColumns);
    const std::vector<float> volume = bytesToFloats(readFile(run.outputs[0]));
    ASSERT_EQ(volume.size(), 16u * 7);
    // The grid has 4 x 2 x 2 = 16 voxels, so v / 16 is the column. Values 80 to 95 are the error
    // column, which is 1 for an empty voxel.
    for (std::size_t v = 0; v < volume.size(); ++v)
        EXPECT_EQ(volume[v], v / 16 == 5 ? 1.0f : 0.0f) << v;
}

TEST(QSZeltraOp, HelpText)
{
    const Streams streams = captureStreams([] {
        QSZeltraOp op;
        op.printHelp();
    });
    // Matched as printed, including the two blanks before --outpoints.
    EXPECT_NE(streams.out.find("\nUsage: QuarnoFilters --op poca [--resolution x_res y_res z_res] "
                               "[--dimvox voxel_size] [--trackplanedist distance] [--innerdist "
                               "distance]  [--outpoints points.bin] [--outvol vol.bin] [--history] "
                               "[--historyfile filename.xml] [--help] [--file] inputFile.bin\n"),
              std::string::npos)
        << streams.out;
    EXPECT_NE(streams.out.find("--resolution 600 300 300 --dimvox 10"), std::string::npos);
    EXPECT_NE(streams.out.find("\n--help produce this output \n"), std::string::npos);
    EXPECT_EQ(streams.err, "");
}

TEST(QSZeltraOpProgram, HistoryListsTheVolumeThenThePoints)
{
    ScratchDir dir;
    writeTestTable(dir.file("t.bin"), kEventNames, eventColumns({{1, 12, -7, 25, 0.1, 0, -0.1, 0.05, 3}}));
    // The program runs inside the scratch directory, so the relative names land there, and the
    // history shows them with .bin added.
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "poca", "--history", "--historyfile", "h.xml", "--outpoints", "p", "--outvol", "v",
         "t.bin"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, summary(500, 0));
    const std::string history = readFile(dir.file("h.xml"));
    const std::size_t volume = history.find("<output value=\"v.bin\" />");
    const std::size_t points = history.find("<output value=\"p.bin\" />");
    EXPECT_NE(volume, std::string::npos) << history;
    EXPECT_NE(points, std::string::npos) << history;
    EXPECT_LT(volume, points);
    EXPECT_EQ(readFile(dir.file("p.bin.head")), std::string("float\n7\n1\nlittle\n") + kPointColumns);

    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "poca", "--history", "--historyfile", "f.xml", "--dimvox", "0", "t.bin"}, dir.path());
    // A refusal ends with status 1 and leaves no output entry in the history.
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "QSZeltraOp: Invalid dimvox is given\n");
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
}
