// The stand-alone program, run as a user runs it: one parameter file, host
// rendering (no device), one image per scene; usage and refusals.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ImageDecoders.h"
#include "ReaderFixtures.h"
#include "RunProgram.h"
#include "SceneTestSupport.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using namespace scene_test;
using quarno_test::readFile;
using quarno_test::runProgram;
using quarno_test::writeFile;

namespace {

const std::string kProgram = KALEIRO_PROGRAM;

// A parameter file of the entries plus a palette, a camera looking along y
// at the origin and a small image.
std::string parameterFile(const quarno_test::ScratchDir& dir, const Entries& entries)
{
    writeFile(dir.file("blue-red.pal"), "JASC-PAL 0100\n2\n0 0 255\n255 0 0\n");
    const Entries all = merged({{"palette0", dir.file("blue-red.pal")},
                                {"outfile", dir.file("img")},
                                {"camera_x", "0"},
                                {"camera_y", "-10"},
                                {"camera_z", "0"},
                                {"lookat_x", "0"},
                                {"lookat_y", "0"},
                                {"lookat_z", "0"},
                                {"xres", "64"},
                                {"yres", "48"},
                                {"brightness0", "5"}},
                               entries);
    std::string text;
    for (const auto& e : all)
        text += e.first + " = " + e.second + "\n";
    writeFile(dir.file("k par"), text);
    return dir.file("k par");
}

// The number of pixels that are not black.
int litPixels(const std::string& path)
{
    int lit = 0;
    for (const kaleiro_test::Rgb& p : kaleiro_test::decodeTga(readFile(path)).pixels)
        lit += (p.r | p.g | p.b) != 0;
    return lit;
}

// The help names the keys a first image needs, and each is one that the
// list of every key holds (a key of type 0 stands there with <t>), so that
// the help cannot name a key the program does not read.
void expectHelpNamesListedKeys(const std::string& help)
{
    const std::string list = readFile(KALEIRO_PARAMETER_KEYS);
    EXPECT_NE(help.find("RayTracer/parameter_keys.txt"), std::string::npos);
    for (const std::string key : {"infile", "simtype", "outfile", "xres", "yres", "fov",
                                  "camera_x", "lookat_x", "sky_x", "C1", "palette0", "color_log0",
                                  "size_fac0", "size_fix0", "smooth_factor", "C1_col", "I_col",
                                  "r_col"}) {
        SCOPED_TRACE(key);
        EXPECT_NE(help.find(" " + key), std::string::npos);
        const std::string listed = key.back() == '0' ? key.substr(0, key.size() - 1) + "<t>" : key;
        EXPECT_NE(list.find("\n" + listed + " "), std::string::npos);
    }
}

} // namespace

TEST(KaleiroProgram, RendersBinaryFilesSnapshotsAndInterpolatedFrames)
{
    struct Case {
        std::string name;
        Entries keys;
        std::vector<std::string> printed, images;
    };
    quarno_test::ScratchDir dir;
    const Entries binary =
        binaryParticles(dir.file("p.bin"), {{0, 0, 0, 0.2f}, {1, 0, 1, 0.9f}, {-1, 0, 0, 0.5f}});
    writeSnapshot(dir.file("snap_000"), 0.5, {{1, -1}, {2, 1}});
    writeSnapshot(dir.file("snap_001"), 1.0, {{1, -2}, {2, 2}});
    writeSnapshot(dir.file("snap_002"), 1.5, {{1, -3}, {2, 3}});
    writeFile(dir.file("frames.txt"), "fidx\n0.5\n1\n");
    const Entries snapshot = {{"simtype", "2"}, {"infile", dir.file("snap_")},
                              {"smooth_factor", "0.5"}, {"size_fix0", "0.5"}};
    const std::vector<Case> cases = {
        {"binary particle file",
         merged(binary, {{"smooth_factor", "0.5"}}),
         {"TABULAR BINARY FILE", "host: ranging values (3) ...", "saving file ..."},
         {"img0000.tga"}},
        {"one snapshot", snapshot, {"host: ranging values (2) ..."}, {"img0000.tga"}},
        {"two snapshots, two frames",
         merged(snapshot, {{"interpolation_mode", "1"}, {"scene_file", dir.file("frames.txt")}}),
         {" reading new1 0\n", " reading new2 1\n", "Interpolating between 2 and 2 particles",
          " old2 = new1!\n", " reading new2 2\n"},
         {"img0000.tga", "img0001.tga"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quarno_test::ProgramRun run =
            runProgram(kProgram, {parameterFile(dir, c.keys)}, dir.path());
        ASSERT_EQ(run.status, 0) << run.err << run.out;
        EXPECT_EQ(run.err, "");
        for (const std::string& text : c.printed)
            EXPECT_NE(run.out.find(text), std::string::npos) << text;
        for (const std::string& image : c.images) {
            EXPECT_GT(litPixels(dir.file(image)), 0) << image;
            EXPECT_TRUE(quarno_test::fileExists(dir.file(image.substr(0, 7) + ".log")));
            std::remove(dir.file(image).c_str());
        }
    }
}

TEST(KaleiroProgram, UsageAndRefusalsEndWithStatusOne)
{
    quarno_test::ScratchDir dir;
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        std::string message;
        int status;
    };
    const std::string good = parameterFile(dir, {{"simtype", "7"}});
    writeFile(dir.file("geometry.par"), "geometry_file = g.txt\noutfile = x\n");
    writeFile(dir.file("no-outfile.par"), "simtype = 7\npalette0 = " + dir.file("blue-red.pal") +
                                              "\n");
    // Inputs that cannot be read front to back: a pipe would block the run
    // for ever, a socket cannot be opened, a directory holds no text.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir.file("sock");
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(mkdir(dir.file("dir").c_str(), 0755), 0);
    // A parameter file of its own for each case.
    const auto own = [&](const std::string& name, const Entries& entries) {
        const std::string par = dir.file(name + ".par");
        writeFile(par, readFile(parameterFile(dir, entries)));
        return par;
    };
    const auto readingParticles = [&](const std::string& name) {
        return own(name, {{"simtype", "0"},
                          {"infile", dir.file(name)},
                          {"num_blocks", "4"},
                          {"x", "1"},
                          {"y", "2"},
                          {"z", "3"},
                          {"C1", "4"}});
    };
    const std::string usage = "Usage: kaleiro <parameter file>\nIncorrect usage\n";
    const std::vector<Case> cases = {
        {"no argument", {}, usage, 1},
        {"two arguments", {good, good}, usage, 1},
        {"help", {"--help"}, "", 0},
        {"missing file", {dir.file("none.par")},
         "\nCould not open parameter file '" + dir.file("none.par") + "'.\n", 1},
        {"geometry file",
         {dir.file("geometry.par")},
         "\nCreating of animations has been changed, use \"scene_file\" instead of "
         "\"geometry_file\" ... \n",
         1},
        {"no output name", {dir.file("no-outfile.par")}, "\nCannot find the key 'outfile'.\n", 1},
        {"parameter file is a pipe", {dir.file("fifo")},
         "\nCould not open parameter file '" + dir.file("fifo") + "': it is a named pipe.\n", 1},
        {"parameter file is a socket", {socketPath},
         "\nCould not open parameter file '" + socketPath + "': it is a socket.\n", 1},
        {"parameter file is a directory", {dir.file("dir")},
         "\nCould not open parameter file '" + dir.file("dir") + "': it is a directory.\n", 1},
        {"particle file is a pipe", {readingParticles("fifo")},
         "\ncould not open input file '" + dir.file("fifo") + "': it is a named pipe\n", 1},
        {"particle file is a socket", {readingParticles("sock")},
         "\ncould not open input file '" + socketPath + "': it is a socket\n", 1},
        {"missing output directory", {own("nodir", {{"simtype", "7"}, {"outfile", dir.file("none/img")}})},
         "\ncould not create file '" + dir.file("none/img0000.tga") +
             "': No such file or directory\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quarno_test::ProgramRun run = runProgram(kProgram, c.arguments, dir.path());
        EXPECT_EQ(run.status, c.status);
        if (c.status == 0) {
            const std::string usageLine = usage.substr(0, usage.find('\n') + 1);
            EXPECT_EQ(run.out.substr(0, usageLine.size()), usageLine);
            EXPECT_EQ(run.err, "");
            expectHelpNamesListedKeys(run.out);
            continue;
        }
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Refused before any data was read, except by the reader itself.
        if (c.name.compare(0, 8, "particle") != 0) {
            EXPECT_EQ(run.out.find("reading data"), std::string::npos) << run.out;
        }
    }
    close(listener);
    EXPECT_FALSE(quarno_test::fileExists(dir.file("img0000.tga")));
}

TEST(KaleiroProgram, OutputThroughALinkNeverReplacesAnInput)
{
    // The image's name is a link to a file the run reads: the particle file
    // it names, or a snapshot whose name the reader builds.
    struct Case {
        std::string name, input;
        Entries keys;
    };
    quarno_test::ScratchDir dir;
    const Entries binary = binaryParticles(dir.file("p.bin"), {{0, 0, 0, 0.2f}});
    writeSnapshot(dir.file("snap_000"), 0.5, {{1, -1}, {2, 1}});
    const std::vector<Case> cases = {
        {"particle file", "p.bin", binary},
        {"snapshot", "snap_000",
         {{"simtype", "2"}, {"infile", dir.file("snap_")}, {"size_fix0", "0.5"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = readFile(dir.file(c.input));
        ASSERT_EQ(symlink(c.input.c_str(), dir.file("img0000.tga").c_str()), 0);
        const quarno_test::ProgramRun run =
            runProgram(kProgram, {parameterFile(dir, c.keys)}, dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("\nThe output " + dir.file("img0000.tga") +
                               " would replace the input " + dir.file(c.input) + "\n"),
                  std::string::npos)
            << run.err;
        EXPECT_TRUE(readFile(dir.file(c.input)) == before);
        EXPECT_FALSE(quarno_test::fileExists(dir.file("img0000.log")));
        std::remove(dir.file("img0000.tga").c_str());
    }
}

TEST(KaleiroProgram, LeftOverStopFileIsNeitherObeyedNorDeleted)
{
    quarno_test::ScratchDir dir;
    writeFile(dir.file("frames.txt"), "camera_x\n0\n0\n");
    const std::string par = parameterFile(
        dir, {{"simtype", "7"}, {"scene_file", dir.file("frames.txt")}, {"pictype", "3"}});
    writeFile(dir.file("stop"), "");
    struct timeval past[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
    ASSERT_EQ(utimes(dir.file("stop").c_str(), past), 0);
    const quarno_test::ProgramRun run = runProgram(kProgram, {par}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(quarno_test::fileExists(dir.file("img0001.tga")));
    EXPECT_TRUE(quarno_test::fileExists(dir.file("stop")));
}

namespace {

// A snapshot in the other byte order with enough gas particles for three
// shares of the host threads in every threaded step (reading, ranging,
// colouring, projection, tile lists): positions over a box that the
// periodic wrap folds, colours under a logarithm with values that have
// none, and one intensity that is not a number.
void writeThreadedSnapshot(const std::string& path, std::uint32_t n)
{
    reader_test::GadgetHeader h;
    h.npart[0] = h.nall[0] = n;
    h.boxsize = 8;
    reader_test::Bytes file(true), pos(true), hsml(true), rho(true), u(true);
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    };
    for (std::uint32_t k = 0; k < n; ++k) {
        pos.put(10 * next() - 5).put(10 * next() - 5).put(10 * next() - 5);
        hsml.put(0.05f + 0.25f * next());
        rho.put(k % 997 == 0 ? -1.0f : (k % 1009 == 0 ? 0.0f : 10 * next()));
        u.put(k == n / 2 ? std::numeric_limits<float>::quiet_NaN() : 0.5f + next());
    }
    reader_test::labelledBlock(file, "HEAD", h.bytes(true));
    reader_test::labelledBlock(file, "POS", pos.data);
    reader_test::labelledBlock(file, "HSML", hsml.data);
    reader_test::labelledBlock(file, "RHO", rho.data);
    reader_test::labelledBlock(file, "U", u.data);
    writeFile(path, file.data);
}

// The console before the timing report, which alone may differ.
std::string consoleBeforeTimes(const std::string& out)
{
    return out.substr(0, out.find("Total wall clock time"));
}

} // namespace

// The thread count (every CPU, or OMP_NUM_THREADS) changes neither the
// image nor the ranges reported; a value that is not a positive whole
// number is named in one warning line and ignored.
TEST(KaleiroProgram, ThreadCountChangesNothingButTheTime)
{
    struct Case {
        const char* value; // nullptr: not set
        bool warned;
    };
    const std::vector<Case> cases = {{nullptr, false}, {"1", false}, {"2", false}, {"3", false},
                                     {"8", false},     {" 4 ", false}, {"0", true},  {"-2", true},
                                     {"two", true},    {"3x", true},  {"", true},   {"+2", true},
                                     // far more threads than particles: as many as there is work for
                                     {"4294967295", false}};
    quarno_test::ScratchDir dir;
    writeThreadedSnapshot(dir.file("snap_000"), 3 * 65536 + 7);
    const std::string par = parameterFile(dir, {{"simtype", "2"},
                                                {"infile", dir.file("snap_")},
                                                {"size_fix0", "0"},
                                                {"size_label0", "HSML"},
                                                {"color_label0", "RHO"},
                                                {"color_log0", "T"},
                                                {"intensity_label0", "U"}});
    std::string image, console;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? std::string("'") + c.value + "'" : std::string("unset"));
        const kaleiro_test::ThreadVariable variable(c.value);
        const quarno_test::ProgramRun run = runProgram(kProgram, {par}, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        if (c.warned)
            EXPECT_EQ(run.err, std::string("Warning: OMP_NUM_THREADS='") + c.value +
                                   "' is not a positive whole number of threads; ignored, "
                                   "using every available CPU\n");
        else
            EXPECT_EQ(run.err, "");
        const std::string written = readFile(dir.file("img0000.tga"));
        if (image.empty()) {
            image = written;
            console = consoleBeforeTimes(run.out);
            EXPECT_GT(litPixels(dir.file("img0000.tga")), 0);
            EXPECT_NE(console.find("host: ranging values (196615) ..."), std::string::npos)
                << console;
            continue;
        }
        EXPECT_TRUE(written == image);
        EXPECT_EQ(consoleBeforeTimes(run.out), console);
    }
}
