// What every utility's files must not be: an input that is a pipe, a socket
// or a directory (a read would wait for ever or fail late), and an output
// that is one of the run's inputs, by any name (itself, a symbolic link, a
// second hard link). Each is refused with one line, and every file stays as
// it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "UtilityTestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::makeSpecialEntry;
using quarno_test::readFile;
using quarno_test::runUtility;
using quarno_test::ScratchDir;
using quarno_test::SpecialEntry;
using quarno_test::UtilityRun;
using quarno_test::writeFile;

TEST(UtilityFiles, BlockingInputsAndOutputsOverInputsAreRefused)
{
    // The files each case starts from, which serve both as inputs and as the record of what must
    // still be there afterwards. v.bin and v.bin.head form one volume table: the header announces
    // 64 float values on a 4 by 4 by 4 grid, so the data file holds 4 * 64 = 256 bytes. old.txt
    // stands for a result of an earlier run that must survive a refusal.
    const std::vector<std::pair<std::string, std::string>> fixtures = {
        {"t.txt", "X Y Z\n1 2 3\n"},
        {"h.xml", "<?xml version=\"1.0\" ?>\n<history>\n<command value=\"QuarnoFilters\">\n"
                  "<param name=\"op\" value=\"swap\" />\n</command>\n</history>\n"},
        {"v.bin", std::string(4 * 64, '\0')},
        {"v.bin.head", "float\n1\n64 4 4 4 1 1 1\nlittle\nrho\n"},
        {"old.txt", "kept\n"},
    };
    struct Case {
        const char* name;
        std::vector<std::string> arguments; // "@" stands for the scratch directory and a slash
        std::string message;
        // A case that names no entry gets the kind None, for which nothing is made.
        SpecialEntry entry = {};
    };
    // The message names the output and the input as they were given, not the file a link leads to:
    // "@to t.txt" is reported under its own name though it points to t.txt. For a volume, both the
    // data file and the header count as inputs, and "@v" leads to the same pair as "@v.bin". A
    // case without its own --out writes to old.txt, which is why "in", a link to old.txt, collides
    // with the output there.
    const std::vector<Case> cases = {
        {"text column of a pipe", {"textcol", "--file", "@in", "--colname", "X"},
         "Cannot open input file @in: it is a named pipe\n", {SpecialEntry::Pipe, "in", ""}},
        {"text column of a socket", {"textcol", "--file", "@in", "--colname", "X"},
         "Cannot open input file @in: it is a socket\n", {SpecialEntry::Socket, "in", ""}},
        {"text column over its table",
         {"textcol", "--file", "@t.txt", "--colname", "X", "--out", "@t.txt"},
         "The output @t.txt would replace the input @t.txt. Operation aborted.\n"},
        {"text column over a link to its table",
         {"textcol", "--file", "@t.txt", "--colname", "X", "--out", "@to t.txt"},
         "The output @to t.txt would replace the input @t.txt. Operation aborted.\n",
         {SpecialEntry::SymbolicLink, "to t.txt", "t.txt"}},
        {"text column over a second name of its table",
         {"textcol", "--file", "@t.txt", "--colname", "X", "--out", "@t2.txt"},
         "The output @t2.txt would replace the input @t.txt. Operation aborted.\n",
         {SpecialEntry::HardLink, "t2.txt", "t.txt"}},
        {"text column of a link to its output", {"textcol", "--file", "@in", "--colname", "kept"},
         "The output @old.txt would replace the input @in. Operation aborted.\n",
         {SpecialEntry::SymbolicLink, "in", "old.txt"}},
        {"history that is a pipe", {"loadhistory", "--file", "@in"},
         "Cannot read history file @in: it is a named pipe\n", {SpecialEntry::Pipe, "in", ""}},
        {"history that is a directory", {"loadhistory", "--file", "@"},
         "Cannot read history file @: it is a directory\n"},
        {"script over its history", {"loadhistory", "--file", "@h.xml", "--out", "@h.xml"},
         "The output @h.xml would replace the input @h.xml. Operation aborted.\n"},
        {"script over a link to its history",
         {"loadhistory", "--file", "@h.xml", "--out", "@s.sh"},
         "The output @s.sh would replace the input @h.xml. Operation aborted.\n",
         {SpecialEntry::SymbolicLink, "s.sh", "h.xml"}},
        {"slices of a volume whose header is a pipe",
         {"orthoslices", "--pos", "0", "3", "--file", "@p.bin"},
         "Cannot read volume table @p.bin.head: it is a named pipe. Operation aborted.\n",
         {SpecialEntry::Pipe, "p.bin.head", ""}},
        {"slices of a volume whose data file is a socket",
         {"orthoslices", "--pos", "0", "3", "--file", "@s.bin"},
         "Cannot read volume table @s.bin: it is a socket. Operation aborted.\n",
         {SpecialEntry::Socket, "s.bin", ""}},
        {"slices into the volume's data file",
         {"orthoslices", "--pos", "0", "3", "--file", "@v.bin", "--out", "@v.bin"},
         "The output @v.bin would replace the input @v.bin. Operation aborted.\n"},
        {"slices into the volume's header",
         {"orthoslices", "--pos", "0", "3", "--file", "@v", "--out", "@v.bin.head"},
         "The output @v.bin.head would replace the input @v.bin.head. Operation aborted.\n"},
        {"slices into a link to the volume's data file",
         {"orthoslices", "--pos", "0", "3", "--file", "@v.bin", "--out", "@c.par"},
         "The output @c.par would replace the input @v.bin. Operation aborted.\n",
         {SpecialEntry::SymbolicLink, "c.par", "v.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own directory, since the final listing must hold nothing but this
        // case's files.
        ScratchDir dir;
        // The arguments and the expected message go through the same replacement, so the paths in
        // both agree although the directory differs from run to run.
        const auto inDir = [&dir](const std::string& text) {
            return quarno_test::expandDir(text, dir.path() + "/");
        };
        // The files have to exist before the special entry is made: a hard link cannot be created
        // to a missing target.
        for (const auto& fixture : fixtures)
            writeFile(dir.file(fixture.first), fixture.second);
        // A fatal check, since a case whose pipe, socket or link is missing would test something
        // else. errno tells why the system refused.
        ASSERT_TRUE(makeSpecialEntry(dir.path(), c.entry)) << std::strerror(errno);
        // A repeated option keeps its first value: a case's --out comes first.
        std::vector<std::string> arguments = {"--op"};
        for (const std::string& argument : c.arguments)
            arguments.push_back(inDir(argument));
        // Appended last, this --out takes effect only in the cases that give none themselves.
        arguments.insert(arguments.end(), {"--out", dir.file("old.txt")});

        const UtilityRun run = runUtility(arguments);
        EXPECT_EQ(run.status, 1);
        // The whole of err is compared, so a second line after the refusal fails the case.
        EXPECT_EQ(run.err, inDir(c.message));
        std::vector<std::string> entries;
        for (const auto& fixture : fixtures) {
            // Reading every file back shows that nothing was truncated or overwritten, even if the
            // run reported the refusal correctly. With a link to t.txt as output, damage would
            // show up in t.txt itself.
            EXPECT_EQ(readFile(dir.file(fixture.first)), fixture.second) << fixture.first;
            entries.push_back(fixture.first);
        }
        // The pipe, socket or link must still be there too, under its own name, and not be
        // replaced by a regular file.
        if (c.entry.kind != SpecialEntry::None)
            entries.push_back(c.entry.name);
        // The names were gathered in the order of the table with the special entry last, so they
        // are sorted before the comparison.
        std::sort(entries.begin(), entries.end());
        // An exact listing also catches a new file, such as an empty or partly written output left
        // behind by a refused run.
        EXPECT_EQ(dir.entries(), entries);
    }
}
