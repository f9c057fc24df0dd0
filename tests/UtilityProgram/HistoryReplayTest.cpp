// History replay through the real programs: runs recorded with --history are
// replayed by /bin/sh in a fresh directory and give the same files; a
// hostile history runs nothing but the recorded programs, each with the
// recorded words as plain arguments; a history that is no history writes no
// script.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "HistoryXmlWriter.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::fileExists;
using quarno_test::ProgramRun;
using quarno_test::readFile;
using quarno_test::runProgram;
using quarno_test::ScratchDir;
using quarno_test::writeFile;

namespace {

using Words = std::vector<std::string>;

std::string directoryOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Runs script with /bin/sh in dir, with nothing of the test's environment
// but the given PATH.
ProgramRun replay(const std::string& script, const std::string& path, const std::string& dir,
                  const Words& moreEnvironment = {})
{
    Words arguments = {"-i", "PATH=" + path};
    arguments.insert(arguments.end(), moreEnvironment.begin(), moreEnvironment.end());
    arguments.insert(arguments.end(), {"/bin/sh", script});
    return runProgram("/usr/bin/env", arguments, dir);
}

ProgramRun loadHistory(const ScratchDir& dir, const std::string& history,
                       const std::string& script)
{
    return runProgram(QUARNO_UTILS_PATH,
                      {"--op", "loadhistory", "--file", history, "--out", script}, dir.path());
}

// A directory of stand-ins for the programs a script could start (the three
// recorded programs, and what a hostile history would like to run): each
// appends its name and arguments to $STUB_LOG, NUL-separated, and does
// nothing else.
class Stubs {
public:
    Stubs()
    {
        for (const char* name : {"QuarnoImporter", "QuarnoFilters", "QuarnoViewer", "touch", "rm",
                                 "sh", "bash", "cat", "id", "curl"}) {
            const std::string path = dir_.file(name);
            writeFile(path, "#!/bin/sh\n"
                            "{ printf '\\036%s\\0' \"${0##*/}\"\n"
                            "  for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } >> \"$STUB_LOG\"\n");
            chmod(path.c_str(), 0755);
        }
    }
    const std::string& path() const { return dir_.path(); }

    // The calls logged in log: the program name first, then its arguments.
    static std::vector<Words> calls(const std::string& log)
    {
        std::vector<Words> found;
        std::string::size_type start = 0;
        while (start < log.size()) {
            const std::string::size_type end = log.find('\0', start);
            const std::string word = log.substr(start, end - start);
            if (!word.empty() && word[0] == '\036')
                found.push_back({word.substr(1)});
            else if (!found.empty())
                found.back().push_back(word);
            start = end == std::string::npos ? log.size() : end + 1;
        }
        return found;
    }

private:
    ScratchDir dir_;
};

} // namespace

// The importer (on a text input whose name holds a blank and non-ASCII
// letters) and a filter, both run with --history; the script replayed in a
// fresh directory that holds only the text input writes the same tables,
// byte for byte.
TEST(HistoryReplay, ImporterAndFilterRunsReplayToTheSameTables)
{
    ScratchDir original;
    const std::string input = "données 1.txt";
    writeFile(original.file(input), "X Y Z\n1 2 3\n4.5 -5 6e3\n7 8 9\n");
    ProgramRun run = runProgram(QUARNO_IMPORTER_PATH,
                                {"--fformat", "ascii", "--out", "t1.bin", "--history", input},
                                original.path());
    ASSERT_EQ(run.status, 0) << run.err;
    run = runProgram(QUARNO_FILTERS_PATH,
                     {"--op", "selcolumns", "--field", "Z X", "--out", "zx.bin", "--history",
                      "t1.bin"},
                     original.path());
    ASSERT_EQ(run.status, 0) << run.err;
    run = loadHistory(original, "hist.xml", "replay.sh");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    struct stat info;
    ASSERT_EQ(stat(original.file("replay.sh").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0111, 0u) << "the script must not be made executable";

    ScratchDir fresh;
    writeFile(fresh.file(input), readFile(original.file(input)));
    const std::string programs =
        directoryOf(QUARNO_IMPORTER_PATH) + ":" + directoryOf(QUARNO_FILTERS_PATH);
    run = replay(original.file("replay.sh"), programs, fresh.path());
    ASSERT_EQ(run.status, 0) << run.err;

    const Words tables = {"t1.bin", "t1.bin.head", "zx.bin", "zx.bin.head"};
    Words expected = tables;
    expected.insert(expected.begin(), input);
    EXPECT_EQ(fresh.entries(), expected);
    for (const std::string& name : tables) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(readFile(fresh.file(name)) == readFile(original.file(name)));
    }
    EXPECT_EQ(readFile(fresh.file("zx.bin.head")), "float\n2\n3\nlittle\nX\nZ\n");
}

// Filter runs whose outputs are not their out option: a split into three
// tables (named after the out option), tables changed in place and a
// histogram beside a table. The replay writes the same files.
TEST(HistoryReplay, FilterRunsWithSeveralOutputsOrNoneReplayToTheSameTables)
{
    ScratchDir original;
    std::string text = "X Y Z\n";
    for (int i = 0; i < 30; ++i)
        text += std::to_string(i) + " " + std::to_string(2 * i) + " " + std::to_string(i % 7) +
                "\n";
    writeFile(original.file("p.txt"), text);
    const std::vector<std::pair<std::string, Words>> runs = {
        {QUARNO_IMPORTER_PATH, {"--fformat", "ascii", "--out", "t.bin", "--history", "p.txt"}},
        {QUARNO_FILTERS_PATH,
         {"--op", "splittable", "--numoftables", "3", "--out", "part", "--history", "t.bin"}},
        {QUARNO_FILTERS_PATH, {"--op", "swap", "--override", "--history", "part_split_1.bin"}},
        {QUARNO_FILTERS_PATH, {"--op", "addId", "--history", "part_split_2.bin"}},
        {QUARNO_FILTERS_PATH,
         {"--op", "statistic", "--list", "X", "--histogram", "5", "--out", "h.txt", "--history",
          "t.bin"}},
    };
    for (const auto& [program, arguments] : runs) {
        const ProgramRun run = runProgram(program, arguments, original.path());
        ASSERT_EQ(run.status, 0) << program << "\n" << run.err;
    }
    ProgramRun run = loadHistory(original, "hist.xml", "replay.sh");
    ASSERT_EQ(run.status, 0) << run.err;

    ScratchDir fresh;
    writeFile(fresh.file("p.txt"), text);
    const std::string programs =
        directoryOf(QUARNO_IMPORTER_PATH) + ":" + directoryOf(QUARNO_FILTERS_PATH);
    run = replay(original.file("replay.sh"), programs, fresh.path());
    ASSERT_EQ(run.status, 0) << run.err;

    Words expected = original.entries();
    expected.erase(std::remove(expected.begin(), expected.end(), "hist.xml"), expected.end());
    expected.erase(std::remove(expected.begin(), expected.end(), "replay.sh"), expected.end());
    ASSERT_EQ(fresh.entries(), expected) << readFile(original.file("replay.sh"));
    for (const std::string& name : expected) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(readFile(fresh.file(name)) == readFile(original.file(name)));
    }
}

// An import and a view of it, both run with --history: the replayed script
// writes the same table and the same images (the renderer draws the same
// scene to the same bytes).
TEST(HistoryReplay, ImporterAndViewerRunsReplayToTheSameImages)
{
    ScratchDir original;
    std::string text = "X Y Z\n";
    for (int i = 0; i < 200; ++i)
        text += std::to_string(i % 10) + " " + std::to_string(i / 10) + " " +
                std::to_string((i * 7) % 13) + "\n";
    writeFile(original.file("points.txt"), text);
    ProgramRun run = runProgram(QUARNO_IMPORTER_PATH,
                                {"--fformat", "ascii", "--out", "t.bin", "--history",
                                 "points.txt"},
                                original.path());
    ASSERT_EQ(run.status, 0) << run.err;
    run = runProgram(QUARNO_VIEWER_PATH,
                     {"--x", "X", "--y", "Y", "--z", "Z", "--nodefault", "--showbox",
                      "--out", "view of t", "--history", "t.bin"},
                     original.path());
    ASSERT_EQ(run.status, 0) << run.err;
    run = loadHistory(original, "hist.xml", "replay.sh");
    ASSERT_EQ(run.status, 0) << run.err;

    ScratchDir fresh;
    writeFile(fresh.file("points.txt"), text);
    // The viewer starts its own X server from the system's directory.
    const std::string programs = directoryOf(QUARNO_IMPORTER_PATH) + ":" +
                                 directoryOf(QUARNO_VIEWER_PATH) + ":/usr/bin";
    run = replay(original.file("replay.sh"), programs, fresh.path());
    ASSERT_EQ(run.status, 0) << run.err;

    Words compared = {"t.bin", "t.bin.head"};
    for (const std::string& name : original.entries())
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
            compared.push_back(name);
    ASSERT_GT(compared.size(), 2u) << "the view wrote no image";
    for (const std::string& name : compared) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(readFile(fresh.file(name)) == readFile(original.file(name)));
    }
}

// Viewer runs of every kind in one history: a ray-tracer image, a camera
// path made by the utility program, and a run from a parameter file (whose
// defaults differ from the command line's, so its record must carry what a
// command-line replay would not reach). The replayed script writes the same
// images, logs and lists, byte for byte.
TEST(HistoryReplay, RayTracerCameraPathAndParameterFileRunsReplayToTheSameFiles)
{
    ScratchDir original;
    std::string text = "X Y Z M\n";
    for (int i = 0; i < 200; ++i)
        text += std::to_string(i % 10) + " " + std::to_string(i / 10) + " " +
                std::to_string((i * 7) % 13) + " " + std::to_string((i * 3) % 17) + "\n";
    const std::map<std::string, std::string> inputs = {
        {"points.txt", text},
        {"k.par", "xres=24\nyres=16\n"},
        {"view.par", "input=t.bin\nx=X\ny=Y\nz=Z\nnodefault=yes\nimagesize=small\ncolor=yes\n"
                     "colorscalar=M\nout=from file\nhistory=yes\n"},
    };
    for (const auto& [name, bytes] : inputs)
        writeFile(original.file(name), bytes);
    ProgramRun run = runProgram(QUARNO_UTILS_PATH,
                                {"--op", "createpath", "--azimuth", "0", "30", "--length", "1",
                                 "--framesec", "1", "--out", "path.txt"},
                                original.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::pair<std::string, Words>> runs = {
        {QUARNO_IMPORTER_PATH, {"--fformat", "ascii", "--out", "t.bin", "--history", "points.txt"}},
        {QUARNO_VIEWER_PATH,
         {"--x", "X", "--y", "Y", "--z", "Z", "--kaleiro", "k.par", "--out", "ray", "--history",
          "t.bin"}},
        {QUARNO_VIEWER_PATH,
         {"--x", "X", "--y", "Y", "--z", "Z", "--imagesize", "small", "--cycle", "path.txt",
          "--out", "frame", "--history", "t.bin"}},
        {QUARNO_VIEWER_PATH, {"view.par"}},
    };
    for (const auto& [program, arguments] : runs) {
        run = runProgram(program, arguments, original.path());
        ASSERT_EQ(run.status, 0) << program << "\n" << run.err;
    }
    run = loadHistory(original, "hist.xml", "replay.sh");
    ASSERT_EQ(run.status, 0) << run.err;

    ScratchDir fresh;
    for (const auto& [name, bytes] : inputs)
        writeFile(fresh.file(name), bytes);
    writeFile(fresh.file("path.txt"), readFile(original.file("path.txt")));
    const std::string programs = directoryOf(QUARNO_IMPORTER_PATH) + ":" +
                                 directoryOf(QUARNO_VIEWER_PATH) + ":/usr/bin";
    run = replay(original.file("replay.sh"), programs, fresh.path());
    ASSERT_EQ(run.status, 0) << run.err;

    Words expected = original.entries();
    expected.erase(std::remove(expected.begin(), expected.end(), "hist.xml"), expected.end());
    expected.erase(std::remove(expected.begin(), expected.end(), "replay.sh"), expected.end());
    ASSERT_EQ(fresh.entries(), expected);
    for (const std::string& name : expected) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(readFile(fresh.file(name)) == readFile(original.file(name)));
    }
    for (const char* made : {"ray0000.tga", "frame0000001.png", "QSCycleImage0.txt",
                             "from file.png"})
        EXPECT_TRUE(fileExists(fresh.file(made))) << made;
}

// Viewer runs as the viewer records them: by the history writer as it is
// (no out option; the image name comes back from the images written), and
// with the out option that the viewer's record is to carry.
TEST(HistoryReplay, ViewerRunsReplayWithTheirOptionsAndImageName)
{
    ScratchDir dir;
    const std::map<std::string, std::string> options = {
        {"file", "my table.bin"}, {"out", "images/run 1"},  {"campos", "1 -2.5 3"},
        {"showbox", "yes"},       {"x", "X"},               {"colortable", "blue red"},
        {"cliprange", "0.1 100"}, {"historyfile", "h.xml"}};
    HistoryXmlWriter(dir.file("h.xml").c_str(), options,
                     {"images/run 10.png", "images/run 11.png"});
    writeFile(dir.file("out.xml"),
              "<?xml version=\"1.0\" ?>\n<history>\n"
              "    <command value=\"QuarnoViewer\">\n"
              "        <input value=\"my table.bin\" />\n"
              "        <output value=\"images/run 10.png\" />\n"
              "        <param name=\"camfp\" value=\"0 0 0\" />\n"
              "        <param name=\"nodefault\" value=\"yes\" />\n"
              "        <param name=\"out\" value=\"images/run 1\" />\n"
              "    </command>\n</history>\n");

    Stubs stubs;
    const std::vector<std::pair<std::string, Words>> cases = {
        {"h.xml",
         {"QuarnoViewer", "--campos", "1", "-2.5", "3", "--cliprange", "0.1", "100",
          "--colortable", "blue red", "--historyfile", "h.xml", "--showbox", "--x", "X",
          "--file", "my table.bin", "--out", "images/run 1"}},
        {"out.xml",
         {"QuarnoViewer", "--camfp", "0", "0", "0", "--nodefault", "--file", "my table.bin",
          "--out", "images/run 1"}},
    };
    for (const auto& [history, expected] : cases) {
        SCOPED_TRACE(history);
        ProgramRun run = loadHistory(dir, history, "replay.sh");
        ASSERT_EQ(run.status, 0) << run.err;
        run = replay(dir.file("replay.sh"), stubs.path(), dir.path(),
                     {"STUB_LOG=" + dir.file("calls.log")});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Stubs::calls(readFile(dir.file("calls.log"))), std::vector<Words>{expected});
        std::remove(dir.file("calls.log").c_str());
    }
}

// Command substitution, backquotes, semicolons, quotes, newlines, a foreign
// program and credentials: the script starts the three recorded programs
// with exactly the recorded words, nothing else, and holds no password.
TEST(HistoryReplay, HostileHistoryRunsOnlyTheRecordedProgramsWithPlainWords)
{
    ScratchDir dir;
    writeFile(dir.file("hostile.xml"),
              "<?xml version=\"1.0\" ?>\n<history>\n"
              "    <command value=\"QuarnoFilters\">\n"
              "        <input value=\"$(touch pwned1).bin\" />\n"
              "        <output value=\"`touch pwned2`; touch pwned3\" />\n"
              "        <param name=\"field\" value=\"X&apos; ; touch pwned4; echo &apos;\" />\n"
              "        <param name=\"limits\" value=\"a&#10;touch pwned5&#10;b &quot;$HOME&quot; "
              "\\\" />\n"
              "        <param name=\"op\" value=\"selcolumns\" />\n"
              "        <param name=\"userpwd\" value=\"alice:secret1\" />\n"
              "    </command>\n"
              "    <command value=\"touch\">\n"
              "        <param name=\"x\" value=\"pwned6\" />\n"
              "    </command>\n"
              "    <command value=\"sh -c &apos;touch pwned7&apos;\" />\n"
              "    <command value=\"QuarnoImporter\">\n"
              "        <input value=\"ftp://bob:secret2@example.org/data.txt\" />\n"
              "        <output value=\"-out.bin\" />\n"
              "        <param name=\"fformat\" value=\"ascii\" />\n"
              "    </command>\n"
              "    <command value=\"QuarnoViewer\">\n"
              "        <input value=\"t.bin;id\" />\n"
              "        <param name=\"campos\" value=\"1 $(touch pwned8) 3\" />\n"
              "        <param name=\"out\" value=\"pic&#10;touch pwned9\" />\n"
              "    </command>\n"
              "</history>\n");
    ProgramRun run = loadHistory(dir, "hostile.xml", "replay.sh");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              "Skipped command \"touch\" at line 11 of hostile.xml: only QuarnoImporter, "
              "QuarnoFilters and QuarnoViewer runs are replayed\n"
              "Skipped command \"sh -c 'touch pwned7'\" at line 14 of hostile.xml: only "
              "QuarnoImporter, QuarnoFilters and QuarnoViewer runs are replayed\n");
    const std::string script = readFile(dir.file("replay.sh"));
    EXPECT_EQ(script.find("secret"), std::string::npos) << script;

    Stubs stubs;
    ScratchDir runDir;
    run = replay(dir.file("replay.sh"), stubs.path(), runDir.path(),
                 {"STUB_LOG=" + dir.file("calls.log"), "HOME=/home/someone"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<Words> expected = {
        {"QuarnoFilters", "--field", "X' ; touch pwned4; echo '", "--limits",
         "a\ntouch pwned5\nb \"$HOME\" \\", "--op", "selcolumns", "--file", "$(touch pwned1).bin",
         "--out", "`touch pwned2`; touch pwned3"},
        {"QuarnoImporter", "--fformat", "ascii", "--out", "./-out.bin",
         "ftp://example.org/data.txt"},
        {"QuarnoViewer", "--campos", "1", "$(touch", "pwned8)", "3", "--file", "t.bin;id",
         "--out", "pic\ntouch pwned9"},
    };
    EXPECT_EQ(Stubs::calls(readFile(dir.file("calls.log"))), expected);
    EXPECT_TRUE(runDir.entries().empty()) << "the script wrote files of its own";
}

// A history that is no history: one line, status 1, no script, and a script
// written before stays as it was.
TEST(HistoryReplay, MalformedHistoryWritesNoScript)
{
    ScratchDir dir;
    writeFile(dir.file("replay.sh"), "#!/bin/bash\necho earlier\n");
    writeFile(dir.file("bad.xml"),
              "<?xml version=\"1.0\" ?>\n<history>\n<command value=\"QuarnoFilters\">\n"
              "<param name=\"op;rm\" value=\"x\" />\n</command>\n</history>\n");
    writeFile(dir.file("cut.xml"), "<?xml version=\"1.0\" ?>\n<history>\n<command value=\"Q");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"bad.xml", "Invalid history file bad.xml: line 4: option name \"op;rm\" is not made "
                    "of letters, digits and underscores\n"},
        {"cut.xml", "Invalid history file cut.xml: line 3: Error parsing Element.\n"},
        {"none.xml", "Cannot read history file none.xml: No such file or directory\n"},
    };
    for (const auto& [history, message] : cases) {
        SCOPED_TRACE(history);
        const ProgramRun run = loadHistory(dir, history, "replay.sh");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, message);
        EXPECT_EQ(readFile(dir.file("replay.sh")), "#!/bin/bash\necho earlier\n");
    }
    EXPECT_EQ(dir.entries(), (Words{"bad.xml", "cut.xml", "replay.sh"}));
}
