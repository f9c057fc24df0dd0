// The camera, clipping and cycle options, from the command line and from a
// parameter file.

#include <gtest/gtest.h>

#include "OptionGroupTestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno::numberText;
using quarno::QuarnoServerOptions;
using quarno_test::Fields;
using quarno_test::flagText;
using quarno_test::GroupCase;
using quarno_test::kNoEntry;
using quarno_test::numbersText;

namespace {

// Flattens the options into named texts, so that a whole parse result can be compared at once and
// a mismatch shows the field's name. It is applied to the good run's options and to each case's;
// the case's changed fields are laid over the first map before the two are compared. A field that
// is not listed here is not checked by these tests, and a case that names an unlisted one fails
// with "no such field".
Fields cameraFields(const QuarnoServerOptions& o)
{
    // Components are joined with single blanks, so 1, -2 and 3.5 give "1 -2 3.5", the form the
    // cases use. noDefault is itself a text ("yes" in the cycle cases), not a flag, and goes in
    // unchanged. The two Used members are read through get(), so they must point to at least three
    // numbers and one.
    return {
        {"camAzimuth", numberText(o.camAzimuth)},
        {"camElevation", numberText(o.camElevation)},
        {"zoom", numberText(o.zoom)},
        {"camPos", numbersText(o.camPos.data(), 3)},
        {"camPosSet", flagText(o.camPosSet)},
        {"camFocalPoint", numbersText(o.camFocalPoint.data(), 3)},
        {"camFocalPointSet", flagText(o.camFocalPointSet)},
        {"camRoll", numberText(o.camRoll)},
        {"camRollSet", flagText(o.camRollSet)},
        {"camFov", numberText(o.camFov)},
        {"camFovSet", flagText(o.camFovSet)},
        {"clipRange", numbersText(o.clipRange.data(), 2)},
        {"clipSet", flagText(o.clipSet)},
        {"cycle", flagText(o.cycle)},
        {"cycleFile", o.cycleFile},
        {"cycleOffset", std::to_string(o.cycleOffset)},
        {"cycleSkipFrom", std::to_string(o.cycleSkipFrom)},
        {"cycleSkipTo", std::to_string(o.cycleSkipTo)},
        {"noDefault", o.noDefault},
        // The parse never writes what a pipeline's camera used.
        {"camPosUsed", numbersText(o.camPosUsed.get(), 3)},
        {"camRollUsed", numbersText(o.camRollUsed.get(), 1)},
    };
}

// A camera path of azimuth, elevation and zoom per line.
void writeCycleFile(const quarno_test::GroupScratch& scratch)
{
    // The cases reach this file as DIR/path.cyc, so the name must stay the same in both tables.
    // They expect the path to be stored and recorded, and nothing from the numbers inside.
    quarno_test::writeFile(scratch.dir().file("path.cyc"), "30 45 1.5\n60 45 1.5\n");
}

TEST(CameraOptions, CommandLine)
{
    // Empty braces at the end of a row mean that fields and history must equal the good run's, so
    // a refused option may leave no trace: "--campos 1 2 --zoom" must not even raise camPosSet.
    // Not each refusal ends the parse. After "--camroll -30" the word -30 is read again as a
    // parameter, which gives two messages and status 0. "--camfov --zoom 2" takes "--zoom" as its
    // value, stores 0, and then stumbles over the 2. For clipping the later option decides the
    // range, yet both stay in the history.
    const std::vector<GroupCase> cases = {
        {"position with a negative component", {"--campos", "1", "-2", "3.5", "TABLE"}, 0, "",
         {{"camPos", "1 -2 3.5"}, {"camPosSet", "true"}}, {{"campos", "1 -2 3.5"}}},
        {"focal point and clipping range",
         {"--camfp", "0", "0", "1", "--cliprange", "5", "50", "TABLE"},
         0, "",
         {{"camFocalPoint", "0 0 1"}, {"camFocalPointSet", "true"}, {"clipRange", "5 50"},
          {"clipSet", "true"}},
         {{"camfp", "0 0 1"}, {"cliprange", "5 50"}}},
        {"each value gives its own component", {"--campos", "7", "abc", "", "TABLE"}, 0, "",
         {{"camPos", "7 0 0"}, {"camPosSet", "true"}}, {{"campos", "7 abc "}}},
        {"position refused whole", {"--campos", "1", "2", "--zoom", "TABLE"}, -1,
         "Error on --campos argument: 1 2 --zoom\n", {}, {}},
        {"negative angles pass", {"--camazim", "-30", "--camelev", "-45", "TABLE"}, 0, "",
         {{"camAzimuth", "-30"}, {"camElevation", "-45"}},
         {{"camazim", "-30"}, {"camelev", "-45"}}},
        {"an angle beyond a double", {"--camazim", "1e400", "TABLE"}, -1,
         "Error on --camazim argument: 1e400\n", {}, {}},
        {"a negative zoom is refused", {"--zoom", "-1", "TABLE"}, -1,
         "Error on --zoom argument: -1\n", {}, {}},
        {"zoom", {"--zoom", "0.5", "TABLE"}, 0, "", {{"zoom", "0.5"}}, {{"zoom", "0.5"}}},
        {"a negative offset is refused", {"--cycleoffset", "-5", "TABLE"}, -1,
         "Error on --cycleoffset argument: -5\n", {}, {}},
        {"offset and range of entries",
         {"--cycleoffset", "12", "--cycle_skip_from", "2", "--cycle_skip_to", "5", "TABLE"}, 0, "",
         {{"cycleOffset", "12"}, {"cycleSkipFrom", "2"}, {"cycleSkipTo", "5"}},
         {{"cycleoffset", "12"}, {"cycle_skip_from", "2"}, {"cycle_skip_to", "5"}}},
        {"an offset beyond an int", {"--cycleoffset", "99999999999", "TABLE"}, -1,
         "Error on --cycleoffset argument: 99999999999\n", {}, {}},
        {"roll refused without a suffix, read next", {"--camroll", "-30", "TABLE"}, 0,
         "Error on --camroll argument: -30\nInvalid parameter -30\n", {}, {}},
        {"roll", {"--camroll", "15", "TABLE"}, 0, "", {{"camRoll", "15"}, {"camRollSet", "true"}},
         {{"camroll", "15"}}},
        {"view angle takes any word", {"--camfov", "--zoom", "2", "TABLE"}, 0,
         "Invalid parameter 2\n", {{"camFov", "0"}, {"camFovSet", "true"}}, {{"camfov", "0"}}},
        {"view angle", {"--camfov", "30", "TABLE"}, 0, "",
         {{"camFov", "30"}, {"camFovSet", "true"}},
         {{"camfov", "30"}}},
        {"view angle beyond a double", {"--camfov", "1e400", "TABLE"}, -1,
         "Error on --camfov argument: 1e400\n", {}, {}},
        {"view angle missing at the end", {"TABLE", "--camfov"}, -1,
         "Invalid parameter TABLE\nError on --camfov argument: \n", {}, {}},
        {"large clipping", {"--cliplarge", "TABLE"}, 0, "",
         {{"clipRange", "0 1e+13"}, {"clipSet", "true"}}, {{"cliplarge", "yes"}}},
        {"a later range wins over large clipping",
         {"--cliplarge", "--cliprange", "5", "50", "TABLE"}, 0, "",
         {{"clipRange", "5 50"}, {"clipSet", "true"}},
         {{"cliplarge", "yes"}, {"cliprange", "5 50"}}},
        {"later large clipping wins over a range",
         {"--cliprange", "5", "50", "--cliplarge", "TABLE"}, 0, "",
         {{"clipRange", "0 1e+13"}, {"clipSet", "true"}},
         {{"cliplarge", "yes"}, {"cliprange", "5 50"}}},
        {"a range refused whole", {"--cliprange", "--5", "50", "TABLE"}, -1,
         "Error on --cliprange argument: --5 50\n", {}, {}},
        {"a cycle file replaces the default views", {"--cycle", "DIR/path.cyc", "TABLE"}, 0, "",
         {{"cycle", "true"}, {"cycleFile", "DIR/path.cyc"}, {"noDefault", "yes"}},
         {{"cycle", "DIR/path.cyc"}}},
        {"a cycle name that looks like an option", {"--cycle", "-p", "TABLE"}, -1,
         "Error on --cycle argument: -p\n", {}, {}},
    };
    // The cycle file is written once, before the good run, into the one scratch directory that all
    // the cases share.
    quarno_test::runCommandLineCases(cases, cameraFields, writeCycleFile);
}

// Each of these cases expects status 0, even those with unusable values: here a bad value falls
// back to 0 or is ignored instead of stopping the run as many do on the command line.
TEST(CameraOptions, ParameterFile)
{
    // The history can differ from the field. "campos=1 abc 3" stores 1 0 0 but records the text as
    // written, while "camroll=" keeps the old roll and records it as the number 0. kNoEntry says
    // that no zoom entry may be left, though the zoom field itself becomes 0. A clipping range
    // wins here although cliplarge=yes comes after it, unlike on the command line, where the later
    // option wins. 1e999 is beyond the largest double, about 1.8e308, and is the one value here
    // that draws a message.
    const std::vector<GroupCase> cases = {
        {"large clipping alone", {"cliplarge=yes"}, 0, "",
         {{"clipRange", "0 1e+13"}, {"clipSet", "true"}}, {{"cliplarge", "yes"}}},
        {"a range wins over large clipping", {"cliprange=5 50", "cliplarge=yes"}, 0, "",
         {{"clipRange", "5 50"}, {"clipSet", "true"}},
         {{"cliplarge", "yes"}, {"cliprange", "5 50"}}},
        {"large clipping other than yes", {"cliplarge=Yes"}, 0, "", {}, {}},
        {"two numbers of three", {"campos=1 2"}, 0, "",
         {{"camPos", "1 2 0"}, {"camPosSet", "true"}},
         {{"campos", "1 2"}}},
        {"numbers beyond the third are ignored", {"camfp=1 2 3 4"}, 0, "",
         {{"camFocalPoint", "1 2 3"}, {"camFocalPointSet", "true"}}, {{"camfp", "1 2 3 4"}}},
        {"a word sets 0 and ends the numbers", {"campos=1 abc 3"}, 0, "",
         {{"camPos", "1 0 0"}, {"camPosSet", "true"}}, {{"campos", "1 abc 3"}}},
        {"the key alone raises the flag", {"campos="}, 0, "", {{"camPosSet", "true"}},
         {{"campos", ""}}},
        {"angles of 0 are not recorded", {"camazim=0", "camelev=0.0"}, 0, "", {}, {}},
        {"angles", {"camazim=10", "camelev=-20"}, 0, "",
         {{"camAzimuth", "10"}, {"camElevation", "-20"}}, {{"camazim", "10"}, {"camelev", "-20"}}},
        {"a zoom of 0 is not recorded", {"zoom=0"}, 0, "", {{"zoom", "0"}}, {{"zoom", kNoEntry}}},
        {"a zoom that is no number is 0", {"zoom=abc"}, 0, "", {{"zoom", "0"}},
         {{"zoom", kNoEntry}}},
        {"zoom", {"zoom=2"}, 0, "", {{"zoom", "2"}}, {{"zoom", "2"}}},
        {"roll and view angle when present", {"camroll=15", "camfov=30"}, 0, "",
         {{"camRoll", "15"}, {"camRollSet", "true"}, {"camFov", "30"}, {"camFovSet", "true"}},
         {{"camroll", "15"}, {"camfov", "30"}}},
        {"an empty roll is given with its old value", {"camroll="}, 0, "", {{"camRollSet", "true"}},
         {{"camroll", "0"}}},
        {"a roll beyond a double is ignored", {"camroll=1e999"}, 0,
         "Error on camroll argument: 1e999 Ignored.\n", {}, {}},
        {"cycle none is no series", {"cycle=none"}, 0, "", {}, {}},
        {"a cycle file", {"cycle=DIR/path.cyc", "cycleoffset=3"}, 0, "",
         {{"cycle", "true"}, {"cycleFile", "DIR/path.cyc"}, {"noDefault", "yes"},
          {"cycleOffset", "3"}},
         {{"cycle", "DIR/path.cyc"}, {"cycleoffset", "3"}}},
        {"range of entries", {"cycle_skip_from=2", "cycle_skip_to=5"}, 0, "",
         {{"cycleSkipFrom", "2"}, {"cycleSkipTo", "5"}},
         {{"cycle_skip_from", "2"}, {"cycle_skip_to", "5"}}},
    };
    // The keys of a case and those of the good run end up in one file, which is the only argument
    // of the parse. For "zoom=2" it holds that line, then input, x, y and z.
    quarno_test::runParameterFileCases(cases, cameraFields, writeCycleFile);
}

} // namespace
