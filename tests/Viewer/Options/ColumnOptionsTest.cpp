// The column, vector and colour-scalar options, from the command line and
// from a parameter file.

#include <gtest/gtest.h>

#include "OptionGroupTestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno::numberText;
using quarno::QuarnoServerOptions;
using quarno_test::Fields;
using quarno_test::flagText;
using quarno_test::GroupCase;

namespace {

// The warnings of options that the run will not use.
std::string unused(const std::string& option)
{
    // The option comes with its dashes, also for a value read from a parameter file, so
    // unused("--logscale") is the line expected for logscale=yes without color. The line break at
    // the end lets a case join several of these in the order in which they are reported.
    return "Warning: " + option + " is not used without --color\n";
}
// Expected wherever the vector view is switched on, by --vector or by vector=yes. Neither of those
// cases names an image size. The text is compared as it stands, so the sizes in it have to follow
// the viewer's.
const std::string kVectorWindow =
    "Warning: the vector view is drawn at the large size 1024 x 731, not at the medium size\n";

// Turns the options into pairs of name and text, so that strings, whole numbers, flags and
// floating-point values can be listed in one way in the cases. The names on the left are the ones
// the cases use, and a new column option needs a row here before a case can name it. numberText
// writes six significant digits, so a smaller difference between two numbers does not show.
Fields columnFields(const QuarnoServerOptions& o)
{
    // The flags that tell whether a range end was given have rows of their own, because the number
    // alone cannot show it: an empty --colorrangeto leaves the number as it was and still sets
    // colorRangeToSet. scale, color, vector and logScale are texts, so "no" stays visible in them,
    // while vectorLine is a flag and reads "true" once it is set.
    return {
        {"xField", o.xField},
        {"yField", o.yField},
        {"zField", o.zField},
        {"vxField", o.vxField},
        {"vyField", o.vyField},
        {"vzField", o.vzField},
        {"vector", o.vector},
        {"vectorLine", flagText(o.vectorLine)},
        {"vectorScale", std::to_string(o.vectorScale)},
        {"vectorScaleFactor", numberText(o.vectorScaleFactor)},
        {"scale", o.scale},
        {"color", o.color},
        {"colorScalar", o.colorScalar},
        {"colorTable", o.colorTable},
        {"colorRangeFrom", numberText(o.colorRangeFrom)},
        {"colorRangeTo", numberText(o.colorRangeTo)},
        {"colorRangeFromSet", flagText(o.colorRangeFromSet)},
        {"colorRangeToSet", flagText(o.colorRangeToSet)},
        {"logScale", o.logScale},
    };
}

// Covers the two ways a value can be refused. For an axis, a vector scale or a scale factor the
// parse ends with -1. For a colour option it goes on with status 0, the message ends in
// "Ignored.", and the refused word is read again as the next option: after --colorscalar -rho
// comes "Invalid parameter -rho" as well.
TEST(ColumnOptions, CommandLine)
{
    // Reported at completion, after the warnings about unused options, when both ends were given
    // and the first is above the second, as with 5 and 1. A lone --colorrangefrom 2 does not bring
    // it up. The numbers stay in their fields, but the case no longer lists the two flags as set.
    // The uneven blanks belong to the expected text.
    const std::string reversed = "Invalid parameters colorrangeto and  colorrangefrom \n";
    // A row holds the name, the words, the status, the messages, the fields and the recorded
    // entries, in this order. Numbers are read as far as they go: "1.9" gives the vector scale 1,
    // "abc" gives 0 and "0x10" stops at the x with 0. Limits follow the type of the field:
    // 2147483648 is one more than a 32-bit int holds, 1e39 is beyond a float and 1e400 beyond a
    // double. A scale factor of -2 is refused, but -1e-3 passes, because its last minus is not the
    // leading one.
    const std::vector<GroupCase> cases = {
        {"axes by either form, names kept as given", {"-x", "Y", "--y", "z", "-z", "X", "TABLE"},
         0, "", {{"xField", "Y"}, {"yField", "z"}, {"zField", "X"}},
         {{"x", "Y"}, {"y", "z"}, {"z", "X"}}},
        {"a later axis wins", {"--x", "y", "-x", "z", "TABLE"}, 0, "", {{"xField", "z"}},
         {{"x", "z"}}},
        {"an axis refused", {"--x", "-ra", "TABLE"}, -1, "Error on --x argument: -ra\n", {}, {}},
        {"a single-dash axis refused with the two-dash message", {"-vx", "--vy", "TABLE"}, -1,
         "Error on --vx argument: --vy\n", {}, {}},
        {"vector options",
         {"--vector", "--vectorline", "-vx", "x", "--vy", "y", "-vz", "z", "TABLE"},
         0, kVectorWindow,
         {{"vector", "yes"}, {"vectorLine", "true"}, {"vxField", "x"}, {"vyField", "y"},
          {"vzField", "z"}},
         {{"vector", "yes"}, {"vectorline", "yes"}, {"vx", "x"}, {"vy", "y"}, {"vz", "z"}}},
        {"switches", {"--scale", "--color", "--logscale", "TABLE"}, 0, "",
         {{"scale", "yes"}, {"color", "yes"}, {"logScale", "yes"}},
         {{"scale", "yes"}, {"color", "yes"}, {"logscale", "yes"}}},
        {"colour scalar and table", {"--colorscalar", "x", "--colortable", "temperature", "TABLE"},
         0,
         "Warning: --colorscalar is given without --color: no colour table or range is set up "
         "for it\n" +
             unused("--colortable"), {{"colorScalar", "x"}, {"colorTable", "temperature"}},
         {{"colorscalar", "x"}, {"colortable", "temperature"}}},
        {"colour scalar refused and read next", {"--colorscalar", "-rho", "TABLE"}, 0,
         "Error on --colorscalar argument: -rho Ignored.\nInvalid parameter -rho\n", {}, {}},
        {"colour table refused keeps the earlier one",
         {"--colortable", "gray", "--colortable", "-pal", "TABLE"}, 0,
         "Error on --colortable argument: -pal Ignored.\nInvalid parameter -pal\n" +
             unused("--colortable"),
         {{"colorTable", "gray"}}, {{"colortable", "gray"}}},
        {"negative range ends pass", {"--colorrangefrom", "-1", "--colorrangeto", "5", "TABLE"}, 0,
         unused("--colorrangefrom") + unused("--colorrangeto"),
         {{"colorRangeFrom", "-1"}, {"colorRangeTo", "5"}, {"colorRangeFromSet", "true"},
          {"colorRangeToSet", "true"}},
         {{"colorrangefrom", "-1"}, {"colorrangeto", "5"}}},
        {"a range end refused is read next",
         {"--colorrangeto", "--colorrangefrom", "2", "TABLE"}, 0,
         "Error on --colorrangeto argument: --colorrangefrom Ignored.\n" +
             unused("--colorrangefrom"),
         {{"colorRangeFrom", "2"}, {"colorRangeFromSet", "true"}}, {{"colorrangefrom", "2"}}},
        {"a range end without a number is 0, and given", {"--colorrangeto", "abc", "TABLE"}, 0,
         unused("--colorrangeto"), {{"colorRangeTo", "0"}, {"colorRangeToSet", "true"}}, {{"colorrangeto", "0"}}},
        {"an empty range end keeps the value, and is given", {"--colorrangeto", "", "TABLE"}, 0,
         unused("--colorrangeto"), {{"colorRangeToSet", "true"}}, {{"colorrangeto", "-1"}}},
        {"a range end beyond a float is refused", {"--colorrangeto", "1e39", "TABLE"}, 0,
         "Error on --colorrangeto argument: 1e39 Ignored.\nInvalid parameter 1e39\n", {}, {}},
        {"a reversed range is dropped at completion",
         {"--colorrangefrom", "5", "--colorrangeto", "1", "TABLE"}, 0,
         unused("--colorrangefrom") + unused("--colorrangeto") + reversed,
         {{"colorRangeFrom", "5"}, {"colorRangeTo", "1"}},
         {{"colorrangefrom", "5"}, {"colorrangeto", "1"}}},
        {"vector scale 1", {"--vectorscale", "1", "TABLE"}, 0, "", {{"vectorScale", "1"}},
         {{"vectorscale", "1"}}},
        {"vector scale 2 means none", {"--vectorscale", "2", "TABLE"}, 0, "",
         {{"vectorScale", "-1"}}, {{"vectorscale", "-1"}}},
        {"vector scale without a number", {"--vectorscale", "abc", "TABLE"}, 0, "",
         {{"vectorScale", "0"}}, {{"vectorscale", "0"}}},
        {"vector scale ends at the point", {"--vectorscale", "1.9", "TABLE"}, 0, "",
         {{"vectorScale", "1"}}, {{"vectorscale", "1"}}},
        {"vector scale negative", {"--vectorscale", "-1", "TABLE"}, -1,
         "Error on --vectorscale argument: -1\n", {}, {}},
        {"vector scale beyond an int", {"--vectorscale", "2147483648", "TABLE"}, -1,
         "Error on --vectorscale argument: 2147483648\n", {}, {}},
        {"scale factor negative", {"--vectorscalefactor", "-2", "TABLE"}, -1,
         "Error on --vectorscalefactor argument: -2\n", {}, {}},
        {"scale factor with a minus in its exponent", {"--vectorscalefactor", "-1e-3", "TABLE"}, 0,
         "", {{"vectorScaleFactor", "-0.001"}}, {{"vectorscalefactor", "-0.001"}}},
        {"scale factor", {"--vectorscalefactor", "0.5", "TABLE"}, 0, "",
         {{"vectorScaleFactor", "0.5"}}, {{"vectorscalefactor", "0.5"}}},
        {"scale factor beyond a double", {"--vectorscalefactor", "1e400", "TABLE"}, -1,
         "Error on --vectorscalefactor argument: 1e400\n", {}, {}},
        {"words that are no decimal number give 0",
         {"--vectorscalefactor", "inf", "--colorrangefrom", "nan", "--colorrangeto", "0x10",
          "TABLE"},
         0, unused("--colorrangefrom") + unused("--colorrangeto"),
         {{"vectorScaleFactor", "0"}, {"colorRangeFrom", "0"}, {"colorRangeTo", "0"},
          {"colorRangeFromSet", "true"}, {"colorRangeToSet", "true"}},
         {{"vectorscalefactor", "0"}, {"colorrangefrom", "0"}, {"colorrangeto", "0"}}},
        {"a fatal refusal leaves the earlier options", {"--color", "--vectorscale", "-1", "TABLE"},
         -1, "Error on --vectorscale argument: -1\n", {{"color", "yes"}}, {{"color", "yes"}}},
    };
    // The function itself is handed over, not its result, because the fields have to be taken from
    // the options that a case's own parse leaves behind.
    quarno_test::runCommandLineCases(cases, columnFields);
}

// The file follows other rules than the command line. The first of two equal keys wins, where the
// later of two options does, and signs are not checked, so vectorscalefactor=-2 is taken. A number
// out of range is reported under the key without dashes and ignored, and the parse still returns
// 0.
TEST(ColumnOptions, ParameterFile)
{
    // The recorded entry can differ from the field: scale=no keeps "no" in the field and is
    // recorded as "yes", and vx=VX fills the field without leaving an entry. An empty or blank
    // number keeps the old value, records it as -1 and, for a range end, still counts as given.
    // vectorscale=7 stays 7, although --vectorscale 2 becomes -1. An axis is checked against the
    // columns of the table only after it has been stored, so z=nothere fails with its field and
    // entry already in place.
    const std::vector<GroupCase> cases = {
        {"the coordinate name wins over the short one", {"x=Y", "x_coordinate=z"}, 0, "",
         {{"xField", "z"}}, {{"x", "z"}}},
        {"a coordinate name alone", {"y_coordinate=x"}, 0, "", {{"yField", "x"}}, {{"y", "x"}}},
        {"a vector name in capitals of its own key is not recorded",
         {"vx=VX", "vy_coordinate=VY", "vz=vel_z"}, 0, "",
         {{"vxField", "VX"}, {"vyField", "VY"}, {"vzField", "vel_z"}}, {{"vz", "vel_z"}}},
        {"switch texts are stored as written", {"scale=no", "color=no", "vector=yes"}, 0,
         kVectorWindow,
         {{"scale", "no"}, {"color", "no"}, {"vector", "yes"}},
         {{"scale", "yes"}, {"color", "yes"}}},
        {"logscale and vectorline other than yes", {"logscale=no", "vectorline=no"}, 0, "",
         {{"logScale", "no"}}, {}},
        {"logscale and vectorline yes", {"logscale=yes", "vectorline=yes"}, 0,
         unused("--logscale"),
         {{"logScale", "yes"}, {"vectorLine", "true"}},
         {{"logscale", "yes"}, {"vectorline", "yes"}}},
        {"colour keys", {"color=yes", "colorscalar=x", "colortable=temperature"}, 0, "",
         {{"color", "yes"}, {"colorScalar", "x"}, {"colorTable", "temperature"}},
         {{"color", "yes"}, {"colorscalar", "x"}, {"colortable", "temperature"}}},
        {"none is not recorded", {"colorscalar=none", "colortable=none", "color=none"}, 0, "", {},
         {}},
        {"vector settings are taken as they are", {"vectorscale=7", "vectorscalefactor=-2"}, 0, "",
         {{"vectorScale", "7"}, {"vectorScaleFactor", "-2"}},
         {{"vectorscale", "7"}, {"vectorscalefactor", "-2"}}},
        {"an empty number keeps the field and is recorded", {"vectorscale=", "colorrangeto= "}, 0,
         unused("--colorrangeto"), {{"colorRangeToSet", "true"}}, {{"vectorscale", "-1"}, {"colorrangeto", "-1"}}},
        {"one range end only", {"colorrangeto=0.5"}, 0, unused("--colorrangeto"),
         {{"colorRangeTo", "0.5"}, {"colorRangeToSet", "true"}}, {{"colorrangeto", "0.5"}}},
        {"negative range ends", {"colorrangefrom=-3", "colorrangeto=-1"}, 0,
         unused("--colorrangefrom") + unused("--colorrangeto"),
         {{"colorRangeFrom", "-3"}, {"colorRangeTo", "-1"}, {"colorRangeFromSet", "true"},
          {"colorRangeToSet", "true"}},
         {{"colorrangefrom", "-3"}, {"colorrangeto", "-1"}}},
        {"a range end beyond a float is ignored", {"colorrangefrom=1e39"}, 0,
         "Error on colorrangefrom argument: 1e39 Ignored.\n", {}, {}},
        {"a scale beyond an int is ignored", {"vectorscale=-99999999999"}, 0,
         "Error on vectorscale argument: -99999999999 Ignored.\n", {}, {}},
        {"keys in any order, first occurrence wins",
         {"colortable=a", "vectorscale=1", "colortable=b"}, 0, unused("--colortable"),
         {{"colorTable", "a"}, {"vectorScale", "1"}}, {{"colortable", "a"}, {"vectorscale", "1"}}},
        {"an axis that names no column ends the parse", {"z=nothere"}, -1,
         "Invalid column name in --z option: nothere\n", {{"zField", "nothere"}},
         {{"z", "nothere"}}},
    };
    // Uses the same field list as the command-line cases, so a result from the file can be
    // compared directly with one from the words.
    quarno_test::runParameterFileCases(cases, columnFields);
}

} // namespace
