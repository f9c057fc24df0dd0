// The image, stereo, glyph and display options, from the command line and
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

// The counterpart of columnFields for the image group: values of different types become text under
// the names that the cases use. A new image option needs a row here before a case can check it.
Fields imageFields(const QuarnoServerOptions& o)
{
    // stereo and stereoMode are separate because an unknown mode is still stored as text while the
    // flag is left alone. glyphs and glyphShape are listed together since one word sets both:
    // sphere gives shape 1, cone 2 and cube 4.
    return {
        {"imageSize", o.imageSize},
        {"backColor", o.backColor},
        {"oneColor", o.oneColor},
        {"showBox", flagText(o.showBox)},
        {"showLut", flagText(o.showLut)},
        {"showAxes", flagText(o.showAxes)},
        {"wireframe", flagText(o.wireframe)},
        {"stereo", flagText(o.stereo)},
        {"stereoMode", o.stereoMode},
        {"anaglyphMask", o.anaglyphMask},
        {"anaglyphSaturation", numberText(o.anaglyphSaturation)},
        {"glyphs", o.glyphs},
        {"glyphShape", std::to_string(o.glyphShape)},
        {"scaleGlyphs", o.scaleGlyphs},
        {"radius", numberText(o.radius)},
        {"height", numberText(o.height)},
        {"radiusScalar", o.radiusScalar},
        {"heightScalar", o.heightScalar},
    };
}

// Shows which refusals end the parse and which do not. A refused size, colour or stereo mode is
// ignored and its word is read next, so --stereo --showbox still switches the box on. A refused
// mask, saturation, height, glyph or scaling column returns -1.
TEST(ImageOptions, CommandLine)
{
    // After RedBlue, the unknown mode Blue replaces the mode text, but the flag and the recorded
    // RedBlue stay. The mask takes two words, and its message repeats both, "4 -3", or only the
    // one that was there. A saturation is held to the range of a float, so 4e38 is too large,
    // while a height fails only beyond a double, as 1e309 does. The message for --onecolor has no
    // blank and no full stop around "Ignored", unlike the others.
    const std::vector<GroupCase> cases = {
        {"size and colours", {"--imagesize", "large", "--backcolor", "white", "--onecolor", "red",
                              "TABLE"},
         0, "", {{"imageSize", "large"}, {"backColor", "white"}, {"oneColor", "red"}},
         {{"imagesize", "large"}, {"backcolor", "white"}, {"onecolor", "red"}}},
        {"one colour refused with its own suffix", {"--onecolor", "-red", "TABLE"}, 0,
         "Error on --onecolor argument: -redIgnored\nInvalid parameter -red\n", {}, {}},
        {"size refused", {"--imagesize", "-big", "TABLE"}, 0,
         "Error on --imagesize argument: -big Ignored.\nInvalid parameter -big\n", {}, {}},
        {"a stereo mode in other letters", {"--stereo", "redblue", "TABLE"}, 0,
         "Invalid stereo option redblue\n", {{"stereoMode", "redblue"}}, {}},
        {"an unknown mode keeps stereo and its entry",
         {"--stereo", "RedBlue", "--stereo", "Blue", "TABLE"}, 0, "Invalid stereo option Blue\n",
         {{"stereo", "true"}, {"stereoMode", "Blue"}}, {{"stereo", "RedBlue"}}},
        {"stereo refused, the option word read next", {"--stereo", "--showbox", "TABLE"}, 0,
         "Error on --stereo argument: --showbox Ignored.\n", {{"showBox", "true"}},
         {{"showbox", "yes"}}},
        {"anaglyph settings",
         {"--stereo", "Anaglyph", "--anaglyphmask", "2", "5", "--anaglyphsat", "0.3", "TABLE"}, 0,
         "",
         {{"stereo", "true"}, {"stereoMode", "Anaglyph"}, {"anaglyphMask", "2 5"},
          {"anaglyphSaturation", "0.3"}},
         {{"stereo", "Anaglyph"}, {"anaglyphmask", "2 5"}, {"anaglyphsat", "0.3"}}},
        {"a mask refused names both words", {"--anaglyphmask", "4", "-3", "TABLE"}, -1,
         "Error on --anaglyphmask argument: 4 -3\n", {}, {}},
        {"a negative saturation is refused", {"--anaglyphsat", "-0.3", "TABLE"}, -1,
         "Error on --anaglyphsat argument: -0.3\n", {}, {}},
        {"a saturation beyond a float is refused", {"--anaglyphsat", "4e38", "TABLE"}, -1,
         "Error on --anaglyphsat argument: 4e38\n", {}, {}},
        {"a radius that is no number", {"--radius", "abc", "TABLE"}, 0, "", {{"radius", "0"}},
         {{"radius", "0"}}},
        {"a minus inside a radius passes", {"--radius", "2e-1", "--height", "3", "TABLE"}, 0, "",
         {{"radius", "0.2"}, {"height", "3"}}, {{"radius", "0.2"}, {"height", "3"}}},
        {"a height beyond a double", {"--height", "1e309", "TABLE"}, -1,
         "Error on --height argument: 1e309\n", {}, {}},
        {"the later glyph wins", {"--glyphs", "cone", "--glyphs", "cube", "TABLE"}, 0, "",
         {{"glyphs", "cube"}, {"glyphShape", "4"}}, {{"glyphs", "cube"}}},
        {"glyph refused", {"--glyphs", "-cube", "TABLE"}, -1, "Error on --glyphs argument: -cube\n",
         {}, {}},
        {"scaled glyphs and display switches",
         {"--scaleglyphs", "--glyphs", "cone", "--radiusscalar", "x", "--heightscalar", "y",
          "--showlut", "--showaxes", "--wireframe", "TABLE"},
         0, "",
         {{"scaleGlyphs", "yes"}, {"glyphs", "cone"}, {"glyphShape", "2"}, {"radiusScalar", "x"},
          {"heightScalar", "y"}, {"showLut", "true"}, {"showAxes", "true"},
          {"wireframe", "true"}},
         {{"scaleglyphs", "yes"}, {"glyphs", "cone"}, {"radiusscalar", "x"},
          {"heightscalar", "y"}, {"showlut", "yes"}, {"showaxes", "yes"}, {"wireframe", "yes"}}},
        {"a scaling column refused", {"--heightscalar", "-h", "TABLE"}, -1,
         "Error on --heightscalar argument: -h\n", {}, {}},
        {"a mask missing its second word", {"TABLE", "--anaglyphmask", "4"}, -1,
         "Invalid parameter TABLE\nError on --anaglyphmask argument: 4\n", {}, {}},
    };
    // Most of these lists end in TABLE because the last word is taken as the input. The last case
    // puts it first on purpose, where it is reported as an unknown word.
    quarno_test::runCommandLineCases(cases, imageFields);
}

// Here the values are taken with fewer checks than on the command line: a saturation of -0.3 and a
// height of -1 pass. A saturation of 1e40 is too large for a float and is ignored without ending
// the parse.
TEST(ImageOptions, ParameterFile)
{
    // A display switch is set by "yes" alone: "Yes", "1", "no" and an empty value leave it off,
    // but blanks and tabs after "yes" do no harm. A blank before a stereo mode is kept and makes
    // the mode unknown, hence the two blanks in that message. An empty mask is recorded as the
    // default "4 3". scaleglyphs=no leaves neither a field nor an entry, unlike scale=no among the
    // column options.
    const std::vector<GroupCase> cases = {
        {"size alone", {"imagesize=small"}, 0, "", {{"imageSize", "small"}},
         {{"imagesize", "small"}}},
        {"colours", {"backcolor=white", "onecolor=red"}, 0, "",
         {{"backColor", "white"}, {"oneColor", "red"}},
         {{"backcolor", "white"}, {"onecolor", "red"}}},
        {"stereo yes is no mode", {"stereo=yes"}, 0, "Invalid stereo option yes\n",
         {{"stereoMode", "yes"}}, {}},
        {"a blank before the mode stays", {"stereo= RedBlue"}, 0,
         "Invalid stereo option  RedBlue\n", {{"stereoMode", " RedBlue"}}, {}},
        {"a mode", {"stereo=CrystalEyes"}, 0, "",
         {{"stereo", "true"}, {"stereoMode", "CrystalEyes"}},
         {{"stereo", "CrystalEyes"}}},
        {"an empty mask is the default", {"anaglyphmask="}, 0, "", {}, {{"anaglyphmask", "4 3"}}},
        {"a mask", {"anaglyphmask=1 6"}, 0, "", {{"anaglyphMask", "1 6"}},
         {{"anaglyphmask", "1 6"}}},
        {"a negative saturation is taken", {"anaglyphsat=-0.3"}, 0, "",
         {{"anaglyphSaturation", "-0.3"}}, {{"anaglyphsat", "-0.3"}}},
        {"a saturation beyond a float is ignored", {"anaglyphsat=1e40"}, 0,
         "Error on anaglyphsat argument: 1e40 Ignored.\n", {}, {}},
        {"display switches other than yes",
         {"showbox=no", "showlut=Yes", "showaxes=", "wireframe=1"},
         0, "", {}, {}},
        {"display switches", {"showbox=yes", "showlut=yes", "showaxes=yes", "wireframe=yes \t"}, 0,
         "",
         {{"showBox", "true"}, {"showLut", "true"}, {"showAxes", "true"}, {"wireframe", "true"}},
         {{"showbox", "yes"}, {"showlut", "yes"}, {"showaxes", "yes"}, {"wireframe", "yes"}}},
        {"scaleglyphs other than yes is none", {"scaleglyphs=no"}, 0, "", {}, {}},
        {"glyph keys",
         {"glyphs=sphere", "scaleglyphs=yes", "radius=2", "radiusscalar=x", "height=-1",
          "heightscalar=z"},
         0, "",
         {{"glyphs", "sphere"}, {"glyphShape", "1"}, {"scaleGlyphs", "yes"}, {"radius", "2"},
          {"radiusScalar", "x"}, {"height", "-1"}, {"heightScalar", "z"}},
         {{"glyphs", "sphere"}, {"scaleglyphs", "yes"}, {"radius", "2"}, {"radiusscalar", "x"},
          {"height", "-1"}, {"heightscalar", "z"}}},
    };
    // The fields are read by the same function as for the command line, so both tests name them
    // alike.
    quarno_test::runParameterFileCases(cases, imageFields);
}

} // namespace
