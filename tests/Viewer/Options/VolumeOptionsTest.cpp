// The volume, slice and isosurface options, from the command line and from
// a parameter file. Which technique finally wins is the completion's
// business (ParseCompletionTest); here the records show what the options
// themselves set, after a good completion.

#include <gtest/gtest.h>

#include "OptionGroupTestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno::numberText;
using quarno::QuarnoServerOptions;
using quarno_test::Fields;
using quarno_test::flagText;
using quarno_test::GroupCase;
using quarno_test::numbersText;

namespace {

// Turns the volume, slice and isosurface members of an options record into pairs of name and text,
// so that a parse can be compared with a table of expected strings. Both table-driven tests pass
// this function to a shared runner along with their cases; a case holds the input words or lines,
// the expected status and error text, then the expected fields and history. The last test goes
// round the runners and compares the parsed numbers themselves, because there the two modes must
// differ.
Fields volumeFields(const QuarnoServerOptions& o)
{
    // The three coefficients are gathered in one double array because numbersText takes a pointer
    // and a count, as it does for the plane vectors below.
    const double opacityTF[3] = {o.opacityTF[0], o.opacityTF[1], o.opacityTF[2]};
    // Switches go through flagText, integers through std::to_string and fractions through
    // numberText, which gives 0.11 where std::to_string would give 0.110000. The names must match
    // those in the case tables letter for letter.
    return {
        {"volume", o.volume},
        {"vRendering", o.vRendering},
        {"vRenderingField", o.vRenderingField},
        {"shadow", flagText(o.shadow)},
        {"slice", o.slice},
        {"sliceField", o.sliceField},
        {"slicePlane", o.slicePlane},
        {"slicePosition", std::to_string(o.slicePosition)},
        {"slicePlaneNormal", o.slicePlaneNormal},
        {"slicePlanePoint", o.slicePlanePoint},
        {"slicePlaneNormalXyz", numbersText(o.slicePlaneNormalXyz.data(), 3)},
        {"slicePlanePointXyz", numbersText(o.slicePlanePointXyz.data(), 3)},
        {"isosurface", o.isosurface},
        {"isosurfaceField", o.isosurfaceField},
        {"isosurfaceValue", numberText(o.isosurfaceValue)},
        {"isoSmooth", o.isoSmooth},
        {"opacity", numberText(o.opacity)},
        {"opacityTF", numbersText(opacityTF, 3)},
        {"noDefault", o.noDefault},
        {"orthoSlice", flagText(o.orthoSlice)},
        {"slicePlaneAxis", std::to_string(o.slicePlaneAxis)},
    };
}

// The order of the words counts: --volume turns volume rendering on and a later --slice takes it
// back, so the slice case lists no vRendering. A bad level, position or plane ends the parse with
// -1. A bad --opacity or --isosmooth value is only reported; the word is not consumed, comes up
// again as the next argument and gives the Invalid parameter line.
TEST(VolumeOptions, CommandLine)
{
    // The opacity curve is filled number by number over its defaults, whose last two are 3 and
    // 2.5. With 1 2 --shadow the third stays 2.5 and --shadow is still read as an option; with 1
    // 1e39 the second stays 3, as 1e39 is beyond a float, and the word is reported. Neither short
    // curve enters the history, which takes only a full three. A slice position is an int: 12.9
    // gives 12, while 3000000000 exceeds 2147483647 and is refused. Planes are read as three words
    // at once, so the error quotes all three.
    const std::vector<GroupCase> cases = {
        {"volume selects volume rendering, with no entry of its own",
         {"--volume", "--vrenderingfield", "rho", "VOLUME"}, 0, "",
         {{"volume", "yes"}, {"vRendering", "yes"}, {"vRenderingField", "rho"}},
         {{"volume", "yes"}, {"vrenderingfield", "rho"}}},
        {"a slice after the volume deselects volume rendering",
         {"--volume", "--slice", "--sliceplane", "x", "--slicefield", "temp", "--sliceposition",
          "1", "VOLUME"},
         0, "",
         {{"volume", "yes"}, {"slice", "yes"}, {"slicePlane", "x"}, {"sliceField", "temp"},
          {"slicePosition", "1"}, {"noDefault", "yes"}, {"orthoSlice", "true"},
          {"slicePlaneAxis", "0"}},
         {{"volume", "yes"}, {"slice", "yes"}, {"sliceplane", "x"}, {"slicefield", "temp"},
          {"sliceposition", "1"}}},
        {"an isosurface with its level and smoothing",
         {"--volume", "--isosurface", "--isosurfacefield", "pres", "--isosurfacevalue", "100",
          "--isosmooth", "high", "--shadow", "VOLUME"},
         0, "",
         {{"volume", "yes"}, {"isosurface", "yes"}, {"isosurfaceField", "pres"},
          {"isosurfaceValue", "100"}, {"isoSmooth", "high"}, {"shadow", "true"}},
         {{"volume", "yes"}, {"isosurface", "yes"}, {"isosurfacefield", "pres"},
          {"isosurfacevalue", "100"}, {"isosmooth", "high"}, {"shadow", "yes"}}},
        {"vrendering alone", {"--vrendering", "TABLE"}, 0, "", {{"vRendering", "yes"}},
         {{"vrendering", "yes"}}},
        {"a negative level is refused", {"--isosurfacevalue", "-3", "TABLE"}, -1,
         "Error on --isosurfacevalue argument: -3\n", {}, {}},
        {"a small level is recorded in exponent form", {"--isosurfacevalue", "0.000012", "TABLE"},
         0, "", {{"isosurfaceValue", "1.2e-05"}}, {{"isosurfacevalue", "1.2e-05"}}},
        {"a negative slice position passes", {"--sliceposition", "-3", "TABLE"}, 0, "",
         {{"slicePosition", "-3"}}, {{"sliceposition", "-3"}}},
        {"a slice position ends at the point", {"--sliceposition", "12.9", "TABLE"}, 0, "",
         {{"slicePosition", "12"}}, {{"sliceposition", "12"}}},
        {"a slice position beyond an int", {"--sliceposition", "3000000000", "TABLE"}, -1,
         "Error on --sliceposition argument: 3000000000\n", {}, {}},
        {"an option word is no slice position", {"--sliceposition", "--volume", "TABLE"}, -1,
         "Error on --sliceposition argument: --volume\n", {}, {}},
        {"an option word is no slice field", {"--slicefield", "--volume", "TABLE"}, -1,
         "Error on --slicefield argument: --volume\n", {}, {}},
        {"opacity refused without a suffix, read next", {"--opacity", "-0.5", "TABLE"}, 0,
         "Error on --opacity argument: -0.5\nInvalid parameter -0.5\n", {}, {}},
        {"opacity", {"--opacity", "0.5", "TABLE"}, 0, "", {{"opacity", "0.5"}},
         {{"opacity", "0.5"}}},
        {"isosmooth refused", {"--isosmooth", "-q", "TABLE"}, 0,
         "Error on --isosmooth argument: -q Ignored.\nInvalid parameter -q\n", {}, {}},
        {"opacity curve cut short by an option word",
         {"--opacityTF", "1", "2", "--shadow", "TABLE"},
         0, "", {{"opacityTF", "1 2 2.5"}, {"shadow", "true"}}, {{"shadow", "yes"}}},
        {"opacity curve", {"--opacityTF", "1", "2", "3", "TABLE"}, 0, "",
         {{"opacityTF", "1 2 3"}}, {{"opacityTF", "1 2 3"}}},
        {"opacity curve stops at a number beyond a float",
         {"--opacityTF", "1", "1e39", "TABLE"}, 0, "Invalid parameter 1e39\n",
         {{"opacityTF", "1 3 2.5"}}, {}},
        {"plane normal refused whole", {"--sliceplanenormal", "0", "0", "--1", "TABLE"}, -1,
         "Error on --sliceplanenormal argument: 0 0 --1\n", {}, {}},
        {"plane normal and point", {"--sliceplanenormal", "0", "-1", "0", "--sliceplanepoint", "1",
                                    "2", "3", "TABLE"},
         0, "",
         {{"slicePlaneNormal", "0 -1 0"}, {"slicePlanePoint", "1 2 3"},
          {"slicePlaneNormalXyz", "0 -1 0"}, {"slicePlanePointXyz", "1 2 3"}},
         {{"sliceplanenormal", "0 -1 0"}, {"sliceplanepoint", "1 2 3"}}},
        {"plane point beyond a double", {"--sliceplanepoint", "1", "1e999", "3", "TABLE"}, -1,
         "Error on --sliceplanepoint argument: 1 1e999 3\n", {}, {}},
        {"an axis plane drops the normal and point",
         {"--sliceplanepoint", "1", "2", "3", "--sliceplane", "y", "TABLE"}, 0, "",
         {{"slicePlane", "y"}, {"orthoSlice", "true"}, {"slicePlaneAxis", "1"}},
         {{"sliceplanepoint", "1 2 3"}, {"sliceplane", "y"}}},
    };
    quarno_test::runCommandLineCases(cases, volumeFields);
}

// Here the order of the lines does not matter: slice=yes wins over vrendering=yes whichever comes
// first. Unlike --volume, volume=yes selects no technique, so alone it ends in an error, and it
// leaves no history entry while vrendering does. A level that cannot be held is ignored with
// status 0.
TEST(VolumeOptions, ParameterFile)
{
    // The history keeps the text of opacityTF as written, even when it is short or partly
    // unreadable. For 4 x 9 the record becomes 4 0 2.5: x gives 0 and ends the reading, so 9 is
    // never reached and the third coefficient keeps its default. An opacity equal to the file's
    // default of 0.66 is not recorded, while 0.7 is. An isosurfacevalue with nothing after the
    // equals sign is not the same as a missing one: it leaves the record's 0.11 and is recorded.
    const std::vector<GroupCase> cases = {
        {"a slice always deselects volume rendering",
         {"slice=yes", "vrendering=yes", "sliceplane=z"}, 0, "",
         {{"slice", "yes"}, {"slicePlane", "z"}, {"noDefault", "yes"}, {"orthoSlice", "true"},
          {"slicePlaneAxis", "2"}},
         {{"slice", "yes"}, {"vrendering", "yes"}, {"sliceplane", "z"}}},
        {"the same in the other order", {"sliceplane=z", "vrendering=yes", "slice=yes"}, 0, "",
         {{"slice", "yes"}, {"slicePlane", "z"}, {"noDefault", "yes"}, {"orthoSlice", "true"},
          {"slicePlaneAxis", "2"}},
         {{"slice", "yes"}, {"vrendering", "yes"}, {"sliceplane", "z"}}},
        {"vrendering is stored as written and recorded as yes", {"vrendering=no"}, 0, "",
         {{"vRendering", "no"}}, {{"vrendering", "yes"}}},
        {"a volume with volume rendering",
         {"input=VOLUME", "volume=yes", "vrendering=yes", "vrenderingfield=rho"}, 0, "",
         {{"volume", "yes"}, {"vRendering", "yes"}, {"vRenderingField", "rho"}},
         {{"vrendering", "yes"}, {"vrenderingfield", "rho"}}},
        {"volume=yes alone selects no technique", {"input=VOLUME", "volume=yes"}, -1,
         "Error: no volume visualisation tecnique is specified\n", {{"volume", "yes"}}, {}},
        {"the file's own level and factor", {"opacity=0.66"}, 0, "", {}, {}},
        {"a factor other than the file's default is recorded", {"opacity=0.7"}, 0, "",
         {{"opacity", "0.7"}}, {{"opacity", "0.7"}}},
        {"level and position", {"isosurfacevalue=100", "sliceposition=-4"}, 0, "",
         {{"isosurfaceValue", "100"}, {"slicePosition", "-4"}},
         {{"isosurfacevalue", "100"}, {"sliceposition", "-4"}}},
        {"an empty level keeps the record's value", {"isosurfacevalue="}, 0, "",
         {{"isosurfaceValue", "0.11"}}, {{"isosurfacevalue", "0.11"}}},
        {"a level beyond a double is ignored", {"isosurfacevalue=-1e999"}, 0,
         "Error on isosurfacevalue argument: -1e999 Ignored.\n", {}, {}},
        {"shadow other than yes", {"shadow=no"}, 0, "", {}, {}},
        {"shadow", {"shadow=yes"}, 0, "", {{"shadow", "true"}}, {{"shadow", "yes"}}},
        {"isosmooth none is not recorded", {"isosmooth=none"}, 0, "", {}, {}},
        {"isosmooth", {"isosmooth=medium"}, 0, "", {{"isoSmooth", "medium"}},
         {{"isosmooth", "medium"}}},
        {"two coefficients", {"opacityTF=1 2"}, 0, "", {{"opacityTF", "1 2 2.5"}},
         {{"opacityTF", "1 2"}}},
        {"a word stops the coefficients at 0", {"opacityTF=4 x 9"}, 0, "",
         {{"opacityTF", "4 0 2.5"}}, {{"opacityTF", "4 x 9"}}},
        {"plane texts", {"sliceplanenormal=1 0 0", "sliceplanepoint=none"}, 0, "",
         {{"slicePlaneNormal", "1 0 0"}, {"slicePlaneNormalXyz", "1 0 0"}},
         {{"sliceplanenormal", "1 0 0"}}},
        {"field names are recorded when present",
         {"vrenderingfield=a", "slicefield=b", "isosurfacefield=c"}, 0, "",
         {{"vRenderingField", "a"}, {"sliceField", "b"}, {"isosurfaceField", "c"}},
         {{"vrenderingfield", "a"}, {"slicefield", "b"}, {"isosurfacefield", "c"}}},
    };
    quarno_test::runParameterFileCases(cases, volumeFields);
}

// A parameter-file run without the level and the factor uses the file's
// defaults, a command-line run the record's.
TEST(VolumeOptions, DefaultsDifferByMode)
{
    quarno_test::GroupScratch scratch;
    // Both runs name the same table and axes, so the mode is the only thing that can make their
    // level and factor differ.
    const auto fromFile =
        quarno_test::parseArguments({scratch.parameterFile("input=TABLE\nx=x\ny=y\nz=z\n")});
    const auto fromLine =
        quarno_test::parseArguments({"--x", "x", "--y", "y", "--z", "z", scratch.table()});
    // The comparisons are exact, with no tolerance, since 0.66 and 0.666 are close enough for a
    // loose one to confuse the modes.
    EXPECT_EQ(fromFile.options.isosurfaceValue, 127.5);
    EXPECT_EQ(fromFile.options.opacity, 0.66);
    EXPECT_EQ(fromLine.options.isosurfaceValue, 0.11);
    EXPECT_EQ(fromLine.options.opacity, 0.666);
    // Defaults filled in for a file run must not look like choices of the user, so neither key may
    // appear in the history.
    EXPECT_EQ(fromFile.history.count("opacity"), 0u);
    EXPECT_EQ(fromFile.history.count("isosurfacevalue"), 0u);
}

} // namespace
