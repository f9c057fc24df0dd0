// The parameter-file keys read by the viewer's number rule, and the option
// table joined from every group.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Options/OptionGroupSupport.h"
#include "Options/OptionTable.h"
#include "ViewerTestSupport.h"

namespace quarno {}
using namespace quarno;

namespace {

// The splatting keys of the parameter file read their numbers by the same
// rule: a dangling exponent does not spoil the number, and a number beyond
// a float is reported and ignored.
TEST(OptionNumbers, SplattingKeys)
{
    quarno_test::ViewerScratch scratch;
    const quarno_test::ParseOutcome outcome = quarno_test::parseArguments({scratch.parameterFile(
        "input=TABLE\nx=x\ny=y\nz=z\nvtkscale=2e\nvtkecc=1e39\nvtkgausexp=-0x10\n")});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.errors, "Error on vtkecc argument: 1e39 Ignored.\n");
    EXPECT_EQ(outcome.options.vtkScale, 2.0f);
    EXPECT_EQ(outcome.options.vtkEcc, 1.0f);
    EXPECT_EQ(outcome.options.vtkGausExp, -0.0f);
}

const std::vector<const std::vector<quarno::CommandLineOption>*> kGroups = {
    &quarno::runCommandLineOptions(),    &quarno::columnCommandLineOptions(),
    &quarno::volumeCommandLineOptions(), &quarno::cameraCommandLineOptions(),
    &quarno::imageCommandLineOptions(),
};

const std::vector<const std::vector<quarno::ParameterKey>*> kKeyGroups = {
    &quarno::runParameterKeys(),    &quarno::columnParameterKeys(),
    &quarno::volumeParameterKeys(), &quarno::cameraParameterKeys(),
    &quarno::imageParameterKeys(),
};

// Every option word of the viewer reaches its own row, once.
TEST(OptionTable, EveryWordOfEveryGroup)
{
    const std::vector<std::string> words = {
        "x", "y", "z", "vx", "vy", "vz", "scale", "vector", "volume", "kaleiro", "vrendering",
        "shadow", "vrenderingfield", "slice", "slicefield", "sliceplane", "sliceposition",
        "sliceplanenormal", "sliceplanepoint", "isosurface", "isosurfacefield", "onecolor",
        "showbox", "showlut", "showaxes", "wireframe", "vectorline", "backcolor", "imagesize",
        "stereo", "anaglyphmask", "anaglyphsat", "isosmooth", "isosurfacevalue", "color",
        "colorrangeto", "colorrangefrom", "out", "lfnout", "VO", "se", "cycle", "cycleoffset",
        "cycle_skip_from", "cycle_skip_to", "camfov", "camazim", "camelev", "zoom", "campos",
        "camfp", "camroll", "opacity", "colorscalar", "colortable", "logscale", "glyphs",
        "scaleglyphs", "radiusscalar", "radius", "height", "heightscalar", "vectorscalefactor",
        "vectorscale", "nodefault", "largeimage", "savepar", "loadpar", "mode", "scenario",
        "opacityTF", "cliplarge", "cliprange", "history", "historyfile", "file",
    };
    const std::set<std::string> singleDash = {"x", "y", "z", "vx", "vy", "vz"};
    std::multiset<std::string> rows;
    for (const auto* group : kGroups)
        for (const quarno::CommandLineOption& option : *group) {
            SCOPED_TRACE(option.name);
            rows.insert(option.name);
            EXPECT_EQ(quarno::findCommandLineOption(std::string("--") + option.name), &option);
            EXPECT_EQ(quarno::findCommandLineOption(std::string("-") + option.name) == &option,
                      singleDash.count(option.name) == 1);
        }
    EXPECT_EQ(rows, std::multiset<std::string>(words.begin(), words.end()));
}

// Every key of the reading order has one reader, and every reader a place.
TEST(OptionTable, EveryKeyReadOnceInOrder)
{
    const auto& order = quarno::parameterKeyOrder();
    for (const std::string& key : order) {
        SCOPED_TRACE(key);
        EXPECT_EQ(std::count(order.begin(), order.end(), key), 1);
        ASSERT_NE(quarno::findParameterKey(key), nullptr);
    }
    for (const auto* group : kKeyGroups)
        for (const quarno::ParameterKey& key : *group) {
            SCOPED_TRACE(key.key);
            EXPECT_EQ(std::count(order.begin(), order.end(), key.key), 1);
            EXPECT_EQ(quarno::findParameterKey(key.key), &key);
        }
}

} // namespace
