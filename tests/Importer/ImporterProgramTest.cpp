// The importer program run whole, in a scratch directory: imports from the
// command line and from a parameter file, remote descriptors and headers, and
// the FITS formats' output directory and long output names.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "FitsWriter.h"
#include "LoopbackHttpServer.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::FitsWriter;
using quarno_test::LoopbackHttpServer;
using quarno_test::ProgramRun;
using quarno_test::ScratchDir;
using quarno_test::fileExists;
using quarno_test::floatBytes;
using quarno_test::rawBytes;
using quarno_test::readFile;
using quarno_test::writeFile;

namespace {

using Names = std::vector<std::string>;

ProgramRun importer(const std::vector<std::string>& arguments, const std::string& dir)
{
    return quarno_test::runProgram(QUARNO_IMPORTER_PATH, arguments, dir);
}

// A QBT header as the importer writes it; rowLine is the row count, with
// the grid numbers for a volume.
std::string qbtHeader(const std::string& rowLine, const Names& names)
{
    std::string text = "float\n" + std::to_string(names.size()) + "\n" + rowLine + "\nlittle\n";
    for (const std::string& name : names)
        text += name + "\n";
    return text;
}

// Every file under root, as paths relative to it, sorted; directories are
// listed only when empty, so that a stray file anywhere shows.
Names filesUnder(const std::string& root)
{
    namespace fs = std::filesystem;
    Names files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_directory() || fs::is_empty(entry.path()))
            files.push_back(fs::relative(entry.path(), root).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

void makeDir(const std::string& path)
{
    std::filesystem::create_directories(path);
}

// A point data file: x, y, z interleaved point by point, then one block per
// scalar field. columns holds X, Y, Z, scalar0, ...
std::string pointFile(const std::vector<std::vector<double>>& columns, std::size_t width,
                      bool bigEndian)
{
    std::vector<double> values;
    for (std::size_t p = 0; p < columns[0].size(); ++p)
        for (std::size_t c = 0; c < 3; ++c)
            values.push_back(columns[c][p]);
    for (std::size_t c = 3; c < columns.size(); ++c)
        values.insert(values.end(), columns[c].begin(), columns[c].end());
    return rawBytes(values, width, bigEndian);
}

// The QBT data file of those columns: each value rounded to float32, column
// after column.
std::string tableBytes(const std::vector<std::vector<double>>& columns)
{
    std::vector<float> values;
    for (const std::vector<double>& column : columns)
        for (const double value : column)
            values.push_back(static_cast<float>(value));
    return floatBytes(values);
}

// A two-column FITS binary table and the QBT table it becomes.
void writeFitsTable(const std::string& path)
{
    FitsWriter w(path);
    w.table(BINARY_TBL, {"RA", "FLUX"}, {"D", "E"});
    w.column<double>(TDOUBLE, 1, {10.5, 0.1});
    w.column<float>(TFLOAT, 2, {1.5f, -3});
}
const std::string kFitsTableBytes = floatBytes({10.5f, 0.1f, 1.5f, -3});
const std::string kFitsTableHeader = qbtHeader("2", {"RA", "FLUX"});

// A typed binary table of 2 rows and 2 columns and its own header.
const char* const kBinaryHeader = "float\n2\n2\nlittle\nX\nY\n";
const std::string kBinaryData = floatBytes({1, 2, 3, 4});

} // namespace

// ---------------------------------------------------------------------------
// Successful imports

// The program starts for every table it imports; libraries it loads at
// start cost more than a small import. libcurl (with its TLS stack) is
// loaded only for a URL, and VTK never.
TEST(ImporterProgramStart, LoadsNoNetworkOrViewerLibrariesAtStart)
{
    const std::string loader = "/lib64/ld-linux-x86-64.so.2";
    if (!fileExists(loader))
        GTEST_SKIP() << "no " << loader << " to list the libraries with";
    ScratchDir dir;
    const ProgramRun run = quarno_test::runProgram(loader, {"--list", QUARNO_IMPORTER_PATH},
                                                   dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> absent = {"libvtk"};
#ifdef QUARNO_IMPORTER_LINKS_ARCHIVES
    absent.insert(absent.end(), {"libcurl", "libssl", "libgnutls", "libcfitsio", "libhdf5"});
#endif
    for (const std::string& name : absent)
        EXPECT_EQ(run.out.find(name), std::string::npos) << name << " in\n" << run.out;
}

TEST(ImporterProgramImport, CsvFromTheCommandLine)
{
    ScratchDir dir;
    makeDir(dir.file("sub"));
    // Cells that are a number, text, empty and absent; 0.1 is not exact in
    // float32, so the conversion shows in its bits.
    writeFile(dir.file("in.csv"), "X,Y,Z\n1.5,-2,0.1\n7,abc,\n-.5\n");
    const ProgramRun run =
        importer({"--fformat", "csv", "--missingvalue", "-9", "--textvalue", "-5", "--out",
                  "sub/t.bin", "in.csv"},
                 dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    // A relative --out is taken from the working directory.
    EXPECT_EQ(filesUnder(dir.path()), (Names{"in.csv", "sub/t.bin", "sub/t.bin.head"}));
    EXPECT_EQ(readFile(dir.file("sub/t.bin")),
              floatBytes({1.5f, 7, -0.5f, -2, -5, -9, static_cast<float>(0.1), -9, -9}));
    EXPECT_EQ(readFile(dir.file("sub/t.bin.head")), qbtHeader("3", {"X", "Y", "Z"}));
}

// Without --out the table takes a name the user never typed: the run says it.
TEST(ImporterProgramImport, DefaultOutputNameIsSaid)
{
    struct Case {
        const char* name;
        Names outArguments;
        std::string table, out;
    };
    const Case cases[] = {
        {"without --out", {}, "QuarnoServerBinary.bin", "Writing QuarnoServerBinary.bin\n"},
        {"with --out", {"--out", "t.bin"}, "t.bin", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeFile(dir.file("in.csv"), "X\n1\n");
        Names arguments = {"--fformat", "csv"};
        arguments.insert(arguments.end(), c.outArguments.begin(), c.outArguments.end());
        arguments.push_back("in.csv");
        const ProgramRun run = importer(arguments, dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
        Names expected = {c.table, c.table + ".head", "in.csv"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(filesUnder(dir.path()), expected);
        EXPECT_EQ(readFile(dir.file(c.table)), floatBytes({1}));
    }
}

TEST(ImporterProgramImport, RawPointsFromTheCommandLine)
{
    ScratchDir dir;
    makeDir(dir.file("run"));
    makeDir(dir.file("out"));
    // Big-endian doubles: every value is reversed, then rounded to float32.
    const std::vector<std::vector<double>> p0 = {
        {0.1, 2, -3}, {4, 1e30, 6}, {7, 8, -0.0}, {10, 11.25, 1.0 / 3}};
    const std::vector<std::vector<double>> p1 = {{-1, -2, -3}, {0.7, 0.8, 0.9}, {5, 5, 5}};
    writeFile(dir.file("run/points.desc"),
              "rawPointsDesc set double xyz 3 0 0 0 big\n0 p0.dat\n1 p1.dat\n");
    writeFile(dir.file("run/p0.dat"), pointFile(p0, 8, true));
    writeFile(dir.file("run/p1.dat"), pointFile(p1, 8, true));

    const ProgramRun run =
        importer({"--fformat", "rawpoints", "--out", "out/t.bin", "run/points.desc"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    // One table per data file, named from the output's stem and the data
    // file's name; the data files themselves are read where the descriptor is.
    EXPECT_EQ(filesUnder(dir.file("out")),
              (Names{"tp0.dat.bin", "tp0.dat.bin.head", "tp1.dat.bin", "tp1.dat.bin.head"}));
    EXPECT_EQ(readFile(dir.file("out/tp0.dat.bin")), tableBytes(p0));
    EXPECT_EQ(readFile(dir.file("out/tp0.dat.bin.head")),
              qbtHeader("3", {"X", "Y", "Z", "scalar0"}));
    EXPECT_EQ(readFile(dir.file("out/tp1.dat.bin")), tableBytes(p1));
    EXPECT_EQ(readFile(dir.file("out/tp1.dat.bin.head")), qbtHeader("3", {"X", "Y", "Z"}));
}

TEST(ImporterProgramImport, RawGridsFromTheCommandLine)
{
    ScratchDir dir;
    // A 2 x 3 grid: the third count and the cell sizes come from the
    // options, and the format makes a volume without --volume.
    const std::vector<double> cells = {0.1, -1, 2.5, 3, 1e-3, 5};
    writeFile(dir.file("grid.desc"), "rawGridsDesc density 2 float 2 3 w little\n0 d0.raw\n");
    writeFile(dir.file("d0.raw"), rawBytes(cells, 4, false) + "tail");
    const ProgramRun run = importer(
        {"--fformat", "rawgrids", "--compz", "1", "--sizex", "0.5", "--sizez", "2", "--out",
         "g.bin", "grid.desc"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.entries(), (Names{"d0.raw", "gd0.raw.bin", "gd0.raw.bin.head", "grid.desc"}));
    EXPECT_EQ(readFile(dir.file("gd0.raw.bin")), tableBytes({cells}));
    EXPECT_EQ(readFile(dir.file("gd0.raw.bin.head")), qbtHeader("6 2 3 1 0.5 1 2", {"density"}));
}

TEST(ImporterProgramImport, CsvFromAParameterFile)
{
    ScratchDir dir;
    writeFile(dir.file("in.csv"), "A,B\n1,2\n3\n");
    writeFile(dir.file("params"),
              "# switches take the value true\n"
              "fformat = csv\n"
              "missingvalue = -9\n"
              "history = true\n"
              "out = t.bin\n"
              "file = in.csv\n");
    const ProgramRun run = importer({"params"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.entries(), (Names{"hist.xml", "in.csv", "params", "t.bin", "t.bin.head"}));
    EXPECT_EQ(readFile(dir.file("t.bin")), floatBytes({1, 3, 2, -9}));
    EXPECT_EQ(readFile(dir.file("t.bin.head")), qbtHeader("2", {"A", "B"}));
    const std::string history = readFile(dir.file("hist.xml"));
    EXPECT_NE(history.find("<output value=\"t.bin\" />"), std::string::npos) << history;
}

// ---------------------------------------------------------------------------
// Remote inputs

TEST(ImporterProgramRemote, RawPointsDescriptorByUrl)
{
    ScratchDir dir;
    makeDir(dir.file("out"));
    LoopbackHttpServer server;
    const std::vector<std::vector<double>> p0 = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    const std::vector<std::vector<double>> p1 = {{-1, -2}, {-3, -4}, {-5, -6}};
    // The descriptor's copy lands in the output directory, so its local
    // data file is looked for there; the remote one is fetched beside the
    // output and removed once its table is written.
    writeFile(dir.file("out/p0.dat"), pointFile(p0, 4, false));
    server.serve("/run/points.desc",
                 LoopbackHttpServer::ok("rawPointsDesc set float xyz 2 0 0 0 little\n0 p0.dat\n1 " +
                                        server.url("/data/p1.dat") + "\n"));
    server.serve("/data/p1.dat", LoopbackHttpServer::ok(pointFile(p1, 4, false)));

    const ProgramRun run = importer(
        {"--fformat", "rawpoints", "--out", "out/t.bin", server.url("/run/points.desc")},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(server.requests().size(), 2u);
    // Neither the descriptor's copy nor that of a data file stays.
    EXPECT_EQ(filesUnder(dir.path()),
              (Names{"out/downloaded_Quarno_filelist", "out/p0.dat", "out/tp0.dat.bin", "out/tp0.dat.bin.head", "out/tp1.dat.bin",
                     "out/tp1.dat.bin.head"}));
    EXPECT_EQ(readFile(dir.file("out/tp0.dat.bin")), tableBytes(p0));
    EXPECT_EQ(readFile(dir.file("out/tp0.dat.bin.head")),
              qbtHeader("2", {"X", "Y", "Z", "scalar0"}));
    EXPECT_EQ(readFile(dir.file("out/tp1.dat.bin")), tableBytes(p1));
    EXPECT_EQ(readFile(dir.file("out/tp1.dat.bin.head")), qbtHeader("2", {"X", "Y", "Z"}));
}

TEST(ImporterProgramRemote, BinaryHeaderByUrl)
{
    struct Case {
        const char* name;
        bool remoteInput;
    };
    const Case cases[] = {{"local input", false}, {"remote input", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        makeDir(dir.file("out"));
        LoopbackHttpServer server;
        // The header's name differs from the input's: only --binaryheader
        // leads to it.
        server.serve("/h/cols.head", LoopbackHttpServer::ok(kBinaryHeader));
        server.serve("/d/t.raw", LoopbackHttpServer::ok(kBinaryData));
        if (!c.remoteInput)
            writeFile(dir.file("t.raw"), kBinaryData);
        const ProgramRun run =
            importer({"--fformat", "binary", "--binaryheader", server.url("/h/cols.head"),
                      "--out", "out/o.bin", c.remoteInput ? server.url("/d/t.raw") : "t.raw"},
                     dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        // Copies went beside the output and are gone; the log stays.
        Names expected = {"out/downloaded_Quarno_filelist", "out/o.bin", "out/o.bin.head"};
        if (!c.remoteInput)
            expected.push_back("t.raw");
        EXPECT_EQ(filesUnder(dir.path()), expected);
        EXPECT_EQ(readFile(dir.file("out/o.bin")), kBinaryData);
        EXPECT_EQ(readFile(dir.file("out/o.bin.head")), kBinaryHeader);
    }
}

TEST(ImporterProgramRemote, MissingBinaryHeaderFailsTheRun)
{
    ScratchDir dir;
    makeDir(dir.file("out"));
    LoopbackHttpServer server; // serves nothing: every request is a 404
    writeFile(dir.file("t.raw"), kBinaryData);
    const ProgramRun run =
        importer({"--fformat", "binary", "--binaryheader", server.url("/h/cols.head"), "--out",
                  "out/o.bin", "t.raw"},
                 dir.path());
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, "Remote header download failed\n");
    EXPECT_EQ(filesUnder(dir.path()), (Names{"out", "t.raw"}));
}

// ---------------------------------------------------------------------------
// FITS outputs

// Relative paths of a FITS import are taken from the working directory, as
// for every other format: the input is not looked for in the output's
// directory, nor the output's directory inside itself.
TEST(ImporterProgramFits, RelativePathsAreTakenFromTheWorkingDirectory)
{
    const std::string longName = "a_table_name_of_29_chars_.bin";
    ASSERT_EQ(longName.size(), 29u);
    struct Case {
        const char* name;
        std::string fitsAt;                 // where the input is made
        std::vector<std::string> arguments; // "@" stands for the scratch directory
        std::string parameters;             // a parameter file instead, when not empty
        Names files;                        // every file afterwards (empty directories too)
        std::string output;                 // where the table lands
    };
    const Case cases[] = {
        {"relative --out", "catalogue.fits",
         {"--fformat", "fitstable", "--history", "--out", "sub/c.bin", "catalogue.fits"}, "",
         {"catalogue.fits", "hist.xml", "out", "sub/c.bin", "sub/c.bin.head", "sub/sub"},
         "sub/c.bin"},
        {"absolute --out", "in.fits",
         {"--fformat", "fitstable", "--history", "--out", "@/out/t.bin", "in.fits"}, "",
         {"hist.xml", "in.fits", "out/t.bin", "out/t.bin.head", "sub/sub"}, "out/t.bin"},
        {"input in another directory", "sub/in.fits",
         {"--fformat", "fitstable", "--out", "out/t.bin", "sub/in.fits"}, "",
         {"out/t.bin", "out/t.bin.head", "sub/in.fits", "sub/sub"}, "out/t.bin"},
        {"long relative --out", "in.fits",
         {"--fformat", "fitstable", "--out", "sub/sub/" + longName, "in.fits"}, "",
         {"in.fits", "out", "sub/sub/" + longName, "sub/sub/" + longName + ".head"},
         "sub/sub/" + longName},
        {"parameter file", "in.fits", {"params"},
         "fformat = fitstable\nhistory = true\nout = sub/t.bin\nfile = in.fits\n",
         {"hist.xml", "in.fits", "out", "params", "sub/sub", "sub/t.bin", "sub/t.bin.head"},
         "sub/t.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        makeDir(dir.file("out"));
        makeDir(dir.file("sub/sub"));
        writeFitsTable(dir.file(c.fitsAt));
        if (!c.parameters.empty())
            writeFile(dir.file("params"), c.parameters);
        std::vector<std::string> arguments = c.arguments;
        for (std::string& argument : arguments)
            if (argument[0] == '@')
                argument = dir.path() + argument.substr(1);

        const ProgramRun run = importer(arguments, dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(filesUnder(dir.path()), c.files);
        EXPECT_EQ(readFile(dir.file(c.output)), kFitsTableBytes);
        EXPECT_EQ(readFile(dir.file(c.output + ".head")), kFitsTableHeader);
    }
}

TEST(ImporterProgramFits, LongOutputNameIsMovedBackAtTheEnd)
{
    // 29 characters and more are written under a time-stamped name first.
    const std::string longWithBin = "a_table_name_of_29_chars_.bin";
    const std::string longBare = "an_image_name_of_29_character";
    ASSERT_EQ(longWithBin.size(), 29u);
    ASSERT_EQ(longBare.size(), 29u);

    ScratchDir work;
    ScratchDir out;
    writeFitsTable(out.file("in.fits"));
    {
        FitsWriter w(out.file("image.fits"));
        w.image(FLOAT_IMG, {3, 2});
        w.pixels({1, 2, 3, 4, 5, 6});
    }
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string table;       // the name the table gets
        std::string bytes, head; // what it holds
    };
    const Case cases[] = {
        {"table", {"--fformat", "fitstable", "--out", out.file(longWithBin), out.file("in.fits")},
         longWithBin, kFitsTableBytes, kFitsTableHeader},
        {"image, name without .bin",
         {"--fformat", "fitsimage", "--out", out.file(longBare), out.file("image.fits")},
         longBare + ".bin", floatBytes({1, 2, 3, 4, 5, 6}),
         qbtHeader("6 3 2 1 1 1 1", {out.file("image.fits")})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = importer(c.arguments, work.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(out.entries(), (Names{c.table, c.table + ".head", "image.fits", "in.fits"}));
        EXPECT_EQ(readFile(out.file(c.table)), c.bytes);
        EXPECT_EQ(readFile(out.file(c.table + ".head")), c.head);
        EXPECT_TRUE(work.entries().empty());
        std::remove(out.file(c.table).c_str());
        std::remove(out.file(c.table + ".head").c_str());
    }

    // A failed run leaves neither name behind.
    const ProgramRun failed = importer({"--fformat", "fitstable", "--fitshdunum", "5", "--out",
                                        out.file(longWithBin), out.file("in.fits")},
                                       work.path());
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(out.entries(), (Names{"image.fits", "in.fits"}));
}

TEST(ImporterProgramFits, TimeStampedNameNeverTakesAnExistingFile)
{
    const std::string given = "a_table_name_of_29_chars_.bin";
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int status;
        Names made; // what the run adds to the directory
    };
    const Case cases[] = {
        {"successful run", {"--fitshdunum", "2"}, 0, {given, given + ".head"}},
        {"failed run", {"--fitshdunum", "5"}, 1, {}},
        {"refused options", {"--volume"}, 255, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir out;
        writeFitsTable(out.file("in.fits"));
        // Files of every name the run could pick in its first seconds, data
        // file and header alike, stand in for a user's files and for those
        // of another run started in the same second.
        Names files = {"in.fits"};
        const std::time_t now = std::time(nullptr);
        for (int second = 0; second < 8; ++second) {
            const std::time_t when = now + second;
            std::tm local{};
            localtime_r(&when, &local);
            char stamp[32];
            std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
            for (const std::string& name : Names{std::string(stamp) + ".bin",
                                                 std::string(stamp) + ".bin.head"}) {
                writeFile(out.file(name), "mine " + name);
                files.push_back(name);
            }
        }
        std::vector<std::string> arguments = {"--fformat", "fitstable"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {"--out", out.file(given), "in.fits"});
        const ProgramRun run = importer(arguments, out.path());
        EXPECT_EQ(run.status, c.status) << run.err;
        for (std::size_t i = 1; i < files.size(); ++i) // files[0] is the input
            EXPECT_EQ(readFile(out.file(files[i])), "mine " + files[i]);
        files.insert(files.end(), c.made.begin(), c.made.end());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(out.entries(), files);
        if (c.status == 0) {
            EXPECT_EQ(readFile(out.file(given)), kFitsTableBytes);
            EXPECT_EQ(readFile(out.file(given + ".head")), kFitsTableHeader);
        }
    }
}
