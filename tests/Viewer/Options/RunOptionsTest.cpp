// The input, output, history and run options, from the command line and
// from a parameter file.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Record/OptionValues.h"
#include "ViewerTestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno::QuarnoServerOptions;
using quarno_test::parseArguments;
using quarno_test::ParseOutcome;
using quarno_test::ViewerScratch;

namespace {

using Fields = std::map<std::string, std::string>;

const char* flag(bool on) { return on ? "true" : "false"; }

// The fields these options write, as text.
Fields runFields(const QuarnoServerOptions& o)
{
    // Every value is text, numbers included: numberText gives "2.5" or "-0.5", and a setting read
    // from "abc" shows as "0". A field that is missing here is checked by no case.
    return {
        {"inputFile", o.inputFile},
        {"outputName", o.outputName},
        {"lfnOut", o.lfnOut},
        {"vo", o.vo},
        {"se", o.se},
        {"kaleiroMode", flag(o.kaleiroMode)},
        {"kaleiroParameterFile", o.kaleiroParameterFile},
        {"volume", o.volume},
        {"vRendering", o.vRendering},
        {"isosurface", o.isosurface},
        {"slice", o.slice},
        {"history", flag(o.history)},
        {"historyFile", o.historyFile},
        {"mode", o.mode},
        {"scenario", o.scenario},
        {"noDefault", o.noDefault},
        {"preloadData", flag(o.preloadData)},
        {"vtkImage", o.vtkImage},
        {"vtkImSize", o.vtkImSize},
        {"vtkGausExp", quarno::numberText(o.vtkGausExp)},
        {"vtkScale", quarno::numberText(o.vtkScale)},
        {"vtkSpacingFact", quarno::numberText(o.vtkSpacingFact)},
        {"vtkEcc", quarno::numberText(o.vtkEcc)},
    };
}

// One run and what it must leave behind. The changed fields are laid over those of a good run, so
// an omitted field asserts that it kept its value. The history is the complete record, apart from
// the zoom that the parameter-file test adds, so an empty one asserts that the option was not
// recorded.
struct Case {
    const char* name;
    std::vector<std::string> input; // arguments, or the lines of a parameter file
    int status;
    std::string errors;
    std::string notices;
    Fields changed; // fields that differ from a good run without options
    Fields history;
};

// TABLE stands for the table's path, PARFILE for the parameter file's.
std::string fill(const std::string& text, const std::string& table, const std::string& parfile)
{
    std::string filled = quarno_test::withTable(text, table);
    // The search resumes behind each inserted path, so a path that itself contains PARFILE is not
    // expanded again without end.
    for (std::size_t at = filled.find("PARFILE"); at != std::string::npos;
         at = filled.find("PARFILE", at + parfile.size()))
        filled.replace(at, 7, parfile);
    return filled;
}

// Compares every part of the outcome with the case. The expected fields arrive as a copy of the
// good run, so the changes laid over them do not reach the next case.
void expectOutcome(const Case& c, const ParseOutcome& outcome, Fields expected,
                   const std::string& table, const std::string& parfile)
{
    for (const auto& [field, value] : c.changed)
        expected[field] = value;
    // Expanded only after the overlay, because the good run holds the placeholder TABLE as its
    // input file too.
    for (auto& [field, value] : expected)
        value = fill(value, table, parfile);
    Fields history;
    for (const auto& [key, value] : c.history)
        history[key] = fill(value, table, parfile);
    EXPECT_EQ(outcome.status, c.status);
    // A run that gets through names no axis, so the completion warns last.
    const std::string axesWarning =
        "Warning x y and z fields not assigned. Unpredictable behavior could occur\n";
    // True when nothing is to be added to the case's errors: a refused run stops before the axes
    // warning, and the kaleiro case writes the warning out itself, as another message follows it
    // there.
    const bool warned = c.status != 0 || c.errors.find(axesWarning) != std::string::npos;
    EXPECT_EQ(outcome.errors, fill(c.errors, table, parfile) + (warned ? "" : axesWarning));
    EXPECT_EQ(outcome.notices, c.notices);
    EXPECT_EQ(runFields(outcome.options), expected);
    // Compared whole, so an option that was refused must not have left an entry.
    EXPECT_EQ(outcome.history, history);
}

// Runs each option from the command line. A path given alone is read as a parameter file, so even
// the case without an option under test passes --nodefault in front of the table.
TEST(RunOptions, CommandLine)
{
    // Two messages come from one word: --out refuses -pic as its value, and -pic is then read as
    // an option of its own, which is unknown. With --out --largeimage only the first appears,
    // since the refused word is a valid option and takes effect.
    const std::string ignoredPic = "Error on --out argument: -pic Ignored.\nInvalid parameter -pic\n";
    // A value that starts with a dash is refused. For --out, --lfnout, --VO and --se the parse
    // goes on, and an earlier value stays; for --kaleiro, --mode, --scenario and --historyfile it
    // ends with -1 before the input is taken, which leaves inputFile at none but keeps what came
    // earlier, such as the output name pic. --file accepts "-t" as a path and gets ".bin" added.
    // --history sets the file to hist.xml, so it undoes a --historyfile in front of it, and
    // neither is recorded in the history.
    const std::vector<Case> cases = {
        {"no option", {"--nodefault", "TABLE"}, 0, "", "", {{"noDefault", "yes"}},
         {{"nodefault", "yes"}}},
        {"out", {"--out", "/tmp/pic", "TABLE"}, 0, "", "", {{"outputName", "/tmp/pic"}},
         {{"out", "/tmp/pic"}}},
        {"a dash inside a value passes", {"--out", "my-pic", "TABLE"}, 0, "", "",
         {{"outputName", "my-pic"}}, {{"out", "my-pic"}}},
        {"an empty value passes", {"--out", "", "TABLE"}, 0, "", "", {{"outputName", ""}},
         {{"out", ""}}},
        {"out refused", {"--out", "-pic", "TABLE"}, 0, ignoredPic, "", {}, {}},
        {"lfnout refused", {"--lfnout", "-pic", "TABLE"}, 0,
         "Error on --lfnout argument: -pic Ignored.\nInvalid parameter -pic\n", "", {}, {}},
        {"VO refused", {"--VO", "-pic", "TABLE"}, 0,
         "Error on --VO argument: -pic Ignored.\nInvalid parameter -pic\n", "", {}, {}},
        {"se refused", {"--se", "-pic", "TABLE"}, 0,
         "Error on --se argument: -pic Ignored.\nInvalid parameter -pic\n", "", {}, {}},
        {"a refused value keeps the earlier one", {"--out", "a", "--out", "-pic", "TABLE"}, 0,
         ignoredPic, "", {{"outputName", "a"}}, {{"out", "a"}}},
        {"a refused value is read as the next option",
         {"--out", "--largeimage", "TABLE"}, 0,
         "Error on --out argument: --largeimage Ignored.\n", "", {{"preloadData", "false"}},
         {{"largeimage", "yes"}}},
        {"the later occurrence wins", {"--out", "a", "--out", "b", "TABLE"}, 0, "", "",
         {{"outputName", "b"}}, {{"out", "b"}}},
        {"lfnout, VO and se", {"--lfnout", "l.png", "--VO", "ivoa", "--se", "s 1", "TABLE"}, 0,
         "", "", {{"lfnOut", "l.png"}, {"vo", "ivoa"}, {"se", "s 1"}},
         {{"lfnout", "l.png"}, {"VO", "ivoa"}, {"se", "s 1"}}},
        {"kaleiro", {"--kaleiro", "kal.par", "TABLE"}, 0,
         "Warning x y and z fields not assigned. Unpredictable behavior could occur\n"
         "Invalid Kaleiro parameter file\n",
         "",
         {{"kaleiroMode", "true"}, {"kaleiroParameterFile", "kal.par"}},
         {{"kaleiro", "kal.par"}}},
        {"kaleiro refused ends the parse", {"--kaleiro", "-p", "--out", "pic", "TABLE"}, -1,
         "Error on --kaleiro argument: -p\n", "", {{"inputFile", "none"}}, {}},
        {"mode", {"--mode", "smooth", "TABLE"}, 0, "", "", {{"mode", "smooth"}},
         {{"mode", "smooth"}}},
        {"mode refused", {"--out", "pic", "--mode", "-s", "TABLE"}, -1,
         "Error on --mode argument: -s\n", "", {{"inputFile", "none"}, {"outputName", "pic"}},
         {{"out", "pic"}}},
        {"scenario", {"--scenario", "vesuvio", "TABLE"}, 0, "", "", {{"scenario", "vesuvio"}},
         {{"scenario", "vesuvio"}}},
        {"scenario refused", {"--scenario", "-s", "TABLE"}, -1,
         "Error on --scenario argument: -s\n", "", {{"inputFile", "none"}}, {}},
        {"history", {"--history", "TABLE"}, 0, "", "",
         {{"history", "true"}, {"historyFile", "hist.xml"}}, {}},
        {"history then historyfile", {"--history", "--historyfile", "h.xml", "TABLE"}, 0, "",
         "", {{"history", "true"}, {"historyFile", "h.xml"}}, {}},
        {"historyfile then history", {"--historyfile", "h.xml", "--history", "TABLE"}, 0, "",
         "", {{"history", "true"}, {"historyFile", "hist.xml"}}, {}},
        {"historyfile refused", {"--historyfile", "-h.xml", "TABLE"}, -1,
         "Error on --historyfile argument: -h.xml\n", "", {{"inputFile", "none"}}, {}},
        {"nodefault", {"--nodefault", "TABLE"}, 0, "", "", {{"noDefault", "yes"}},
         {{"nodefault", "yes"}}},
        {"largeimage", {"--largeimage", "TABLE"}, 0, "", "", {{"preloadData", "false"}},
         {{"largeimage", "yes"}}},
        {"file names the input, the last word is passed over",
         {"--file", "TABLE", "b.bin"}, 0, "", "", {}, {}},
        {"file takes a value that looks like an option", {"--largeimage", "--file", "-t"}, -1,
         "the path is incorrect, please try again  or --help for help : -t.bin\n", "",
         {{"inputFile", "-t.bin"}, {"preloadData", "false"}}, {{"largeimage", "yes"}}},
        {"savepar", {"--savepar", "x.txt", "TABLE"}, 0, "Invalid parameter x.txt\n",
         "--savepar obsolete option. No more active.\n", {}, {}},
        {"loadpar", {"--loadpar", "TABLE"}, 0, "", "--loadpar obsolete option. No more active.\n",
         {}, {}},
    };
    ViewerScratch scratch;
    // The baseline is an untouched record with only the input set, not the result of a parse, so
    // the cases also check that options not given leave their defaults alone.
    Fields goodRun = runFields(QuarnoServerOptions());
    goodRun["inputFile"] = "TABLE";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectOutcome(c, parseArguments(scratch.arguments(c.input)), goodRun, scratch.table(), "");
    }
}

// Gives the same kinds of options as keys of a parameter file. Some rules differ from the command
// line: out is not recorded in the history, and historyfile decides the file even when history
// comes after it.
TEST(RunOptions, ParameterFile)
{
    const std::string noInput = "No input filename is given.\n";
    // A file without an input stops before the vtkImSize default is filled in, so both values that
    // the good run sets have to be taken back.
    const Fields unread = {{"inputFile", "none"}, {"vtkImSize", "none"}};
    // Keys are looked up in a fixed order, not in that of the lines: without an input, kaleiro=yes
    // is already in the record but out=pic is not. Blanks at the end of a value are dropped before
    // the comparison with yes, so "kaleiro=yes " counts and "kaleiro= yes" does not; nodefault
    // drops leading ones too, largeimage does not. vtkimage=yes turns the ray-tracer mode off
    // again but leaves its file name and history entry. The text vtkscale=abc gives 0, while the
    // empty vtkspacingfact keeps its default.
    const std::vector<Case> cases = {
        {"input only", {"input=TABLE"}, 0, "", "", {}, {}},
        {"no input", {"out=pic", "mode=m"}, -1, noInput, "", unread, {}},
        {"empty file", {}, -1, noInput, "", unread, {}},
        {"input commented out", {"#input=TABLE"}, -1, noInput, "", unread, {}},
        {"blanks around the sign", {"input = TABLE"}, -1, noInput, "", unread, {}},
        {"keys before input stay set", {"kaleiro=yes"}, -1, noInput, "",
         {{"inputFile", "none"}, {"vtkImSize", "none"}, {"kaleiroMode", "true"},
          {"kaleiroParameterFile", "PARFILE"}},
         {{"kaleiro", "PARFILE"}}},
        {"trailing blanks dropped", {"input=TABLE \t "}, 0, "", "", {}, {}},
        {"a leading blank stays", {"input= TABLE"}, -1,
         "the path is incorrect, please try again  or --help for help :  TABLE\n", "",
         {{"inputFile", " TABLE"}}, {}},
        {"CR LF lines", {"input=TABLE\r", "out=pic\r", "historyfile=h.xml\r", "mode=smooth\r"},
         0, "", "",
         {{"outputName", "pic"}, {"history", "true"}, {"historyFile", "h.xml"},
          {"mode", "smooth"}},
         {{"mode", "smooth"}}},
        {"the first occurrence wins",
         {"input=TABLE", "input=/missing.bin", "out=a", "out=b"}, 0, "", "",
         {{"outputName", "a"}}, {}},
        {"any order", {"scenario=s", "mode=m", "out=o", "input=TABLE", "VO=v"}, 0, "", "",
         {{"scenario", "s"}, {"mode", "m"}, {"outputName", "o"}, {"vo", "v"}},
         {{"scenario", "s"}, {"mode", "m"}, {"VO", "v"}}},
        {"kaleiro makes this file the renderer's", {"input=TABLE", "kaleiro=yes "}, 0, "", "",
         {{"kaleiroMode", "true"}, {"kaleiroParameterFile", "PARFILE"}},
         {{"kaleiro", "PARFILE"}}},
        {"kaleiro needs exactly yes", {"input=TABLE", "kaleiro= yes"}, 0, "", "", {}, {}},
        {"the splatted image wins over the ray-tracer",
         {"input=TABLE", "kaleiro=yes", "vtkimage=yes"}, 0, "", "",
         {{"kaleiroMode", "false"}, {"kaleiroParameterFile", "PARFILE"}, {"vtkImage", "yes"}},
         {{"kaleiro", "PARFILE"}}},
        {"another vtkimage value is stored only", {"input=TABLE", "vtkimage=no"}, 0, "", "",
         {{"vtkImage", "no"}}, {}},
        {"splatting settings",
         {"input=TABLE", "vtkimsize=64 32", "vtkgausexp=2.5", "vtkscale=abc",
          "vtkspacingfact=", "vtkecc= -0.5"},
         0, "", "",
         {{"vtkImSize", "64 32"}, {"vtkGausExp", "2.5"}, {"vtkScale", "0"},
          {"vtkEcc", "-0.5"}},
         {}},
        {"history needs the key only", {"input=TABLE", "history=no"}, 0, "", "",
         {{"history", "true"}, {"historyFile", "hist.xml"}}, {}},
        {"historyfile decides the file", {"historyfile=h.xml", "input=TABLE", "history="}, 0,
         "", "", {{"history", "true"}, {"historyFile", "h.xml"}}, {}},
        {"nodefault is trimmed", {"input=TABLE", "nodefault= yes "}, 0, "", "",
         {{"noDefault", "yes"}}, {{"nodefault", "yes"}}},
        {"nodefault other than yes", {"input=TABLE", "nodefault=no"}, 0, "", "", {}, {}},
        {"largeimage", {"input=TABLE", "largeimage=yes"}, 0, "", "",
         {{"preloadData", "false"}}, {{"largeimage", "yes"}}},
        {"largeimage is not trimmed", {"input=TABLE", "largeimage= yes"}, 0, "", "", {}, {}},
        {"out is not recorded", {"input=TABLE", "out=pic"}, 0, "", "",
         {{"outputName", "pic"}}, {}},
        {"an empty se is recorded", {"input=TABLE", "se="}, 0, "", "", {}, {{"se", ""}}},
        {"lfnout", {"input=TABLE", "lfnout=l.png"}, 0, "", "", {{"lfnOut", "l.png"}},
         {{"lfnout", "l.png"}}},
        {"keys of the ray-tracer", {"input=TABLE", "r_col=hsml", "C1_col = rho", "junk"}, 0, "",
         "", {}, {}},
    };
    ViewerScratch scratch;
    Fields goodRun = runFields(QuarnoServerOptions());
    goodRun["inputFile"] = "TABLE";
    // Reading a file that names an input fills in this size when vtkimsize is absent; the command
    // line leaves the field at its initial value.
    goodRun["vtkImSize"] = "128 128 128";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string content;
        // The added line feed completes the CR LF pair in the case whose lines end in a CR.
        for (const std::string& line : c.input)
            content += line + "\n";
        const std::string parfile = scratch.parameterFile(content);
        // A file read past its input records the zoom, 1 when it has none.
        Case expected = c;
        // Only the cases that stop for lack of an input record no zoom. The case with a blank
        // before TABLE is refused too, but at the path check, after the zoom has been recorded.
        if (c.errors != noInput)
            expected.history.emplace("zoom", "1");
        expectOutcome(expected, parseArguments({parfile}), goodRun, scratch.table(), parfile);
    }
}

// Both paths must be refused with a message of their own: one names nothing on disk, the other a
// directory. No key can have been read, so the input file stays none.
TEST(RunOptions, ParameterFileThatCannotBeRead)
{
    ViewerScratch scratch;
    const std::string directory = scratch.dir().path();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {scratch.dir().file("missing.par"), "Invalid  parameter filename\n"},
        // A path that is no file is named, as it is no file name mistake.
        {directory, "Cannot read the parameter file " + directory + ": it is a directory\n"},
    };
    for (const auto& [path, errors] : cases) {
        SCOPED_TRACE(path);
        const ParseOutcome outcome = parseArguments({path});
        EXPECT_EQ(outcome.status, -1);
        EXPECT_EQ(outcome.errors, errors);
        EXPECT_EQ(outcome.options.inputFile, "none");
    }
}

} // namespace
