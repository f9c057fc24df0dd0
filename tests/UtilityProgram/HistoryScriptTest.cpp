// History files into script lines: one line per recorded run of the three
// programs, every word quoted, and histories that are not histories refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HistoryScript.h"

namespace quarno {}
using namespace quarno;

using quarno::buildHistoryScript;
using quarno::dropUrlCredentials;
using quarno::HistoryScript;
using quarno::quoteShellWord;

namespace {

std::string history(const std::string& commands)
{
    return "<?xml version=\"1.0\" ?>\n<history>\n" + commands + "</history>\n";
}

} // namespace

TEST(HistoryScript, EachProgramGetsTheLineItParses)
{
    struct Case {
        const char* name;
        std::string commands;
        std::string line; // the script's second line, without its newline
    };
    const std::vector<Case> cases = {
        {"filters: the help example",
         "<command value=\"QuarnoFilters\"><input value=\"t.bin\" /><output value=\"xyz.bin\" />"
         "<param name=\"field\" value=\"X Y Z\" /><param name=\"op\" value=\"selcolumns\" />"
         "</command>",
         "'QuarnoFilters' '--field' 'X Y Z' '--op' 'selcolumns' '--file' 't.bin' '--out' "
         "'xyz.bin'"},
        {"filters: switch, every output, empty value",
         "<command value=\"QuarnoFilters\"><input value=\"t.bin\" /><output value=\"a.bin\" />"
         "<output value=\"b.bin\" /><param name=\"nohead\" value=\"unknown\" />"
         "<param name=\"empty\" value=\"\" /><param name=\"op\" value=\"split\" /></command>",
         "'QuarnoFilters' '--nohead' '--empty' '' '--op' 'split' '--file' 't.bin' '--out' "
         "'a.bin' '--out' 'b.bin'"},
        {"filters: no input recorded",
         "<command value=\"QuarnoFilters\"><input value=\"\" /><output value=\"m.bin\" />"
         "<param name=\"op\" value=\"merge\" /></command>",
         "'QuarnoFilters' '--op' 'merge' '--out' 'm.bin'"},
        {"importer: input last, switches bare, VO named as the option",
         "<command value=\"QuarnoImporter\"><input value=\"in put.txt\" />"
         "<output value=\"t.bin\" /><param name=\"compx\" value=\"4\" />"
         "<param name=\"fformat\" value=\"ascii\" /><param name=\"userpwd\" value=\"u:p\" />"
         "<param name=\"vo\" value=\"astro\" /><param name=\"volume\" value=\"\" /></command>",
         "'QuarnoImporter' '--compx' '4' '--fformat' 'ascii' '--VO' 'astro' '--volume' "
         "'--out' 't.bin' 'in put.txt'"},
        {"importer: dataset lists split, paths kept whole",
         "<command value=\"QuarnoImporter\"><input value=\"-odd name.h5\" />"
         "<output value=\"out dir/t.bin\" /><param name=\"datasetlist\" value=\"a b\" />"
         "<param name=\"fformat\" value=\"hdf5\" /></command>",
         "'QuarnoImporter' '--datasetlist' 'a' 'b' '--fformat' 'hdf5' '--out' "
         "'out dir/t.bin' './-odd name.h5'"},
        // The importer records a name holding blanks in double quotes; each
        // name is one argument again, which the importer quotes anew.
        {"importer: quoted dataset names stay whole",
         "<command value=\"QuarnoImporter\"><input value=\"in.h5\" />"
         "<param name=\"datasetlist\" value=\"a &quot;b c&quot; &quot;q\\&quot;&quot;\" />"
         "<param name=\"hyperslab\" value=\"&quot;/g/d e&quot; 0,0 2,2 \" /></command>",
         "'QuarnoImporter' '--datasetlist' 'a' 'b c' 'q\"' '--hyperslab' '/g/d e' '0,0' '2,2' "
         "'in.h5'"},
        {"viewer: out option, switches bare, number lists split",
         "<command value=\"QuarnoViewer\"><input value=\"my t.bin\" />"
         "<output value=\"img dir/pic0.png\" /><output value=\"img dir/pic1.png\" />"
         "<param name=\"campos\" value=\"1 2.5 -3\" /><param name=\"out\" value=\"img dir/pic\" />"
         "<param name=\"showbox\" value=\"yes\" /><param name=\"x\" value=\"X\" /></command>",
         "'QuarnoViewer' '--campos' '1' '2.5' '-3' '--showbox' '--x' 'X' '--file' 'my t.bin' "
         "'--out' 'img dir/pic'"},
        // Older records lack the out option: the name comes back from the
        // first image, whose form depends on the views the run made.
        {"viewer: older record, default views",
         "<command value=\"QuarnoViewer\"><input value=\"t.bin\" />"
         "<output value=\"old/run 10.png\" /><output value=\"old/run 11.png\" /></command>",
         "'QuarnoViewer' '--file' 't.bin' '--out' 'old/run 1'"},
        {"viewer: older record, stereo views",
         "<command value=\"QuarnoViewer\"><input value=\"t.bin\" />"
         "<output value=\"./QuarnoServerImage_r0.png\" />"
         "<param name=\"stereo\" value=\"CrystalEyes\" /></command>",
         "'QuarnoViewer' '--stereo' 'CrystalEyes' '--file' 't.bin' '--out' "
         "'./QuarnoServerImage'"},
        {"viewer: older record, single view",
         "<command value=\"QuarnoViewer\"><input value=\"t.bin\" />"
         "<output value=\"./view2.png\" /><param name=\"nodefault\" value=\"yes\" />"
         "</command>",
         "'QuarnoViewer' '--nodefault' '--file' 't.bin' '--out' './view2'"},
        {"viewer: older record, cycle frames",
         "<command value=\"QuarnoViewer\"><input value=\"t.bin\" />"
         "<output value=\"frames/f20000005.png\" /><param name=\"cycle\" value=\"c.par\" />"
         "<param name=\"nodefault\" value=\"yes\" /></command>",
         "'QuarnoViewer' '--cycle' 'c.par' '--nodefault' '--file' 't.bin' '--out' 'frames/f2'"},
        {"viewer: older record, ray-traced image",
         "<command value=\"QuarnoViewer\"><input value=\"t.bin\" />"
         "<output value=\"scene.tga\" /></command>",
         "'QuarnoViewer' '--file' 't.bin'"},
        {"viewer: no image, no out",
         "<command value=\"QuarnoViewer\"><input value=\"t.bin\" /></command>",
         "'QuarnoViewer' '--file' 't.bin'"},
        {"quotes inside words",
         "<command value=\"QuarnoFilters\"><input value=\"it&apos;s.bin\" />"
         "<param name=\"op\" value=\"a&apos;&apos;b\" /></command>",
         "'QuarnoFilters' '--op' 'a'\\'''\\''b' '--file' 'it'\\''s.bin'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryScript script;
        std::string problem;
        ASSERT_TRUE(buildHistoryScript(history(c.commands), "h.xml", script, problem)) << problem;
        EXPECT_EQ(script.text, "#!/bin/bash\n" + c.line + "\n");
        EXPECT_TRUE(script.notes.empty());
    }
}

TEST(HistoryScript, CommandsKeepTheirOrderAndOthersAreSkipped)
{
    HistoryScript script;
    std::string problem;
    ASSERT_TRUE(buildHistoryScript(history("<command value=\"QuarnoFilters\" />\n"
                                           "<other value=\"QuarnoFilters\" />\n"
                                           "<command value=\"rm\"><param name=\"rf\" value=\"/\" />"
                                           "</command>\n"
                                           "<command value=\"/usr/bin/QuarnoImporter\" />\n"
                                           "<command value=\"QuarnoViewer\" />\n"),
                                   "h.xml", script, problem));
    EXPECT_EQ(script.text, "#!/bin/bash\n'QuarnoFilters'\n'QuarnoViewer'\n");
    EXPECT_EQ(script.notes,
              (std::vector<std::string>{
                  "Skipped command \"rm\" at line 5 of h.xml: only QuarnoImporter, "
                  "QuarnoFilters and QuarnoViewer runs are replayed",
                  "Skipped command \"/usr/bin/QuarnoImporter\" at line 6 of h.xml: only "
                  "QuarnoImporter, QuarnoFilters and QuarnoViewer runs are replayed"}));

    ASSERT_TRUE(buildHistoryScript(history(""), "h.xml", script, problem));
    EXPECT_EQ(script.text, "#!/bin/bash\n");
}

TEST(HistoryScript, TextsThatAreNoHistoryAreRefused)
{
    struct Case {
        const char* name;
        std::string text;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {"empty file", "", "Invalid history file h.xml: Error document empty."},
        {"not XML", "history", "Invalid history file h.xml: Error document empty."},
        {"unclosed element", "<history>\n<command value=\"QuarnoFilters\">",
         "Invalid history file h.xml: Error reading Element value."},
        {"text after the document", history("") + "<x/> trailing",
         "Invalid history file h.xml: text after the document"},
        // The XML parser would step past the end of the text over the rest
        // of a character cut short, or past a NUL byte.
        {"ends inside a character", history("") + "\xC4",
         "Invalid history file h.xml: the text ends inside a UTF-8 character"},
        {"ends inside a four-byte character", history("") + "  \xF0\x9F\x98",
         "Invalid history file h.xml: the text ends inside a UTF-8 character"},
        {"NUL byte", std::string("<history>\xC4\0</history>\n", 22),
         "Invalid history file h.xml: the text holds a NUL byte"},
        {"no history element", "<?xml version=\"1.0\" ?>\n<other />\n",
         "Cannot find 'history' node"},
        {"command without value", history("<command />\n"),
         "Invalid history file h.xml: line 3: <command> has no value attribute"},
        {"param without name",
         history("<command value=\"QuarnoFilters\">\n<param value=\"1\" /></command>\n"),
         "Invalid history file h.xml: line 4: <param> has no name attribute"},
        {"param without value",
         history("<command value=\"QuarnoViewer\"><param name=\"x\" /></command>\n"),
         "Invalid history file h.xml: line 3: <param> has no value attribute"},
        {"output without value",
         history("<command value=\"QuarnoImporter\"><output /></command>\n"),
         "Invalid history file h.xml: line 3: <output> has no value attribute"},
        {"name with a dash",
         history("<command value=\"QuarnoFilters\"><param name=\"a-b\" value=\"1\" />"
                 "</command>\n"),
         "Invalid history file h.xml: line 3: option name \"a-b\" is not made of letters, "
         "digits and underscores"},
        {"name with a newline",
         history("<command value=\"QuarnoFilters\"><param name=\"a&#10;b\" value=\"1\" />"
                 "</command>\n"),
         "Invalid history file h.xml: line 3: option name \"a?b\" is not made of letters, "
         "digits and underscores"},
        {"empty name",
         history("<command value=\"QuarnoFilters\"><param name=\"\" value=\"1\" /></command>\n"),
         "Invalid history file h.xml: line 3: option name \"\" is not made of letters, digits "
         "and underscores"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryScript script;
        std::string problem;
        EXPECT_FALSE(buildHistoryScript(c.text, "h.xml", script, problem));
        EXPECT_EQ(problem, c.problem);
    }
}

TEST(HistoryScript, UrlCredentialsAreDropped)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://alice:secret@example.org/t.fits", "http://example.org/t.fits"},
        {"ftp://bob@example.org:21/a", "ftp://example.org:21/a"},
        {"http://u:p@ss@host?q=a@b", "http://host?q=a@b"},
        {"https://host/path@x", "https://host/path@x"},
        {"a http://u:p@h/1 ftp://v:q@g/2", "a http://h/1 ftp://g/2"},
        {"user@host:/plain/path", "user@host:/plain/path"},
        {"http://", "http://"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(dropUrlCredentials(text), expected);
    }
    EXPECT_EQ(quoteShellWord(""), "''");
    EXPECT_EQ(quoteShellWord("a'b"), "'a'\\''b'");
}
