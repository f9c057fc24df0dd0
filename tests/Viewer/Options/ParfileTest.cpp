/*
 * Checks how Parfile turns key=value lines into lookups: the tests write small files into a
 * scratch directory, read them with a Parfile and compare presence and the string, int, float and
 * double results. A table of contents and expected lookups drives the first test, with the file at
 * one path rewritten for each row. The remaining tests cover whether a file counts as read whole,
 * file names with blanks and non-ASCII bytes, and the trimming done in place by cleanEnd().
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "Options/Parfile.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno::Parfile;
using quarno_test::ScratchDir;
using quarno_test::writeFile;

namespace {

// One key is looked up in all three types, so a row shows where they part: "x=" gives the string
// "" but the numeric fallbacks, while "x=abc" gives 0 and 0.0. No row holds a fallback as its real
// value, so falling back cannot pass for a conversion.
struct Lookup {
    const char* name;
    std::string content;
    std::string key;
    bool present;
    std::string text; // find<std::string> with the fallback "FALLBACK"
    int integer;      // find<int> with the fallback -7
    double real;      // find<double> with the fallback -7.5
};

TEST(Parfile, LinesKeysAndValues)
{
    const std::vector<Lookup> cases = {
        {"split at the first sign", "a=b=c\n", "a", true, "b=c", 0, 0.0},
        {"comment in the first column", "#x=1\n", "#x", false, "FALLBACK", -7, -7.5},
        {"a blank before # makes a key", " #x=1\n", " #x", true, "1", 1, 1.0},
        {"empty value", "x=\n", "x", true, "", -7, -7.5},
        {"blank value", "x= \t \n", "x", true, "", -7, -7.5},
        {"first occurrence wins", "x=1\nx=2\n", "x", true, "1", 1, 1.0},
        {"blanks kept before, dropped after", "x=  5  \n", "x", true, "  5", 5, 5.0},
        {"tabs dropped at the end", "x=a\t \t\n", "x", true, "a", 0, 0.0},
        {"blanks around the sign belong to the key", "x = 1\n", "x", false, "FALLBACK", -7, -7.5},
        {"... and to the value", "x = 1\n", "x ", true, " 1", 1, 1.0},
        {"integer ends at the point", "x=3.7\n", "x", true, "3.7", 3, 3.7},
        {"number prefix", "x=12abc\n", "x", true, "12abc", 12, 12.0},
        {"exponent", "x=1e3\n", "x", true, "1e3", 1, 1000.0},
        {"no number", "x=abc\n", "x", true, "abc", 0, 0.0},
        {"negative", "x=-2.5\n", "x", true, "-2.5", -2, -2.5},
        {"CR LF line ends", "a=1\r\nx=val\r\n", "x", true, "val", 0, 0.0},
        {"CR at the end of a last line", "x=val\r", "x", true, "val", 0, 0.0},
        {"a CR inside a line stays", "x=a\rb\n", "x", true, "a\rb", 0, 0.0},
        {"last line without line end", "a=1\nx=9", "x", true, "9", 9, 9.0},
        {"line without a sign", "x\nx=2\n", "x", true, "2", 2, 2.0},
        {"keys are case-sensitive", "X=1\n", "x", false, "FALLBACK", -7, -7.5},
        {"empty key", "=5\n", "", true, "5", 5, 5.0},
    };
    ScratchDir dir;
    for (const Lookup& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("p.txt");
        writeFile(path, c.content);
        const Parfile file(path);
        // Stops the test at a file that was not read, as its lookups would only give fallbacks.
        ASSERT_TRUE(file.valid());
        EXPECT_EQ(file.param_present(c.key), c.present);
        EXPECT_EQ(file.find<std::string>(c.key, "FALLBACK"), c.text);
        EXPECT_EQ(file.find<int>(c.key, -7), c.integer);
        EXPECT_DOUBLE_EQ(file.find<double>(c.key, -7.5), c.real);
    }
}

TEST(Parfile, FloatLookup)
{
    ScratchDir dir;
    writeFile(dir.file("p.txt"), "a=0.1\nb=1e3\nc=x\nd=\n");
    const Parfile file(dir.file("p.txt"));
    EXPECT_EQ(file.find<float>("a", 9.0f), 0.1f);
    EXPECT_EQ(file.find<float>("b", 9.0f), 1000.0f);
    // Text without a number converts to 0; the empty value below falls back to 9, like the key
    // that is missing.
    EXPECT_EQ(file.find<float>("c", 9.0f), 0.0f);
    EXPECT_EQ(file.find<float>("d", 9.0f), 9.0f);
    EXPECT_EQ(file.find<float>("e", 9.0f), 9.0f);
}

TEST(Parfile, ValidOnlyWhenReadWhole)
{
    ScratchDir dir;
    writeFile(dir.file("empty"), "");
    EXPECT_TRUE(Parfile(dir.file("empty")).valid());

    const Parfile missing(dir.file("none"));
    EXPECT_FALSE(missing.valid());
    EXPECT_FALSE(missing.param_present("x"));
    EXPECT_EQ(missing.find<std::string>("x", "d"), "d");

    // A directory opens like a file but cannot be read.
    const Parfile directory(dir.path());
    EXPECT_FALSE(directory.valid());

    // A named pipe with no writer is refused at once, not waited on.
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    // Opening a pipe to read normally blocks until a writer comes, so a Parfile that waited would
    // hang here.
    EXPECT_FALSE(Parfile(dir.file("pipe")).valid());
}

TEST(Parfile, PathWithBlanksAndNonAscii)
{
    ScratchDir dir;
    // The escapes are one UTF-8 letter; r is no hex digit, so the second escape ends before it.
    const std::string path = dir.file("my p\xC3\xA4rams.txt");
    writeFile(path, "input=a b.bin\n");
    const Parfile file(path);
    ASSERT_TRUE(file.valid());
    EXPECT_EQ(file.find<std::string>("input", ""), "a b.bin");
}

TEST(Parfile, CleanEndStopsAtOtherCharacters)
{
    // The CR in "a\r " ends the trimming once the blank behind it is gone, and the blank and tab
    // inside "a \tb" are not reached.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""}, {" \t ", ""}, {" a ", " a"}, {"a\r ", "a\r"}, {"a \tb\t", "a \tb"}};
    for (const auto& [text, cleaned] : cases) {
        std::string value = text;
        Parfile::cleanEnd(value);
        EXPECT_EQ(value, cleaned) << '"' << text << '"';
    }
}

} // namespace
