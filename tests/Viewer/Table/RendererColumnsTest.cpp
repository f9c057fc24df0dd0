/*
 * Checks how readRendererColumns takes column names and the automatic camera switch from a
 * renderer parameter file into the viewer's options. The helper readRenderer writes the given text
 * to a scratch file, runs the reader on it and returns the changed options with the messages. The
 * colour scalar is tied to this step: C1_col fills it, but only while it is still "none".
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Table/RendererColumns.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno::QuarnoServerOptions;
using quarno_test::ScratchDir;
using quarno_test::writeFile;

namespace {

struct RendererOutcome {
    QuarnoServerOptions options;
    std::string errors;
};

// Pass a colorScalar to act as a run in which the user has already chosen a colour.
RendererOutcome readRenderer(const std::string& content, const std::string& colorScalar = "none")
{
    ScratchDir dir;
    RendererOutcome outcome;
    outcome.options.kaleiroMode = true;
    outcome.options.colorScalar = colorScalar;
    // The blank in the file name is deliberate, so a path with blanks has to work too.
    outcome.options.kaleiroParameterFile = dir.file("render parameters.par");
    writeFile(outcome.options.kaleiroParameterFile, content);
    std::ostringstream errors;
    quarno::readRendererColumns(outcome.options, errors);
    outcome.errors = errors.str();
    return outcome;
}

TEST(RendererColumns, KeysFillTheNameFields)
{
    // The value of r_col ends in a blank and a tab, and both must go: the field is expected to be
    // "hsml".
    const RendererOutcome outcome =
        readRenderer("label_intensity=lum\nlabel_color=col\nlabel_hsml=h\nr_col=hsml \t\n"
                     "I_col=I\nC1_col=mass\nC2_col=c2\nC3_col=c3\nautocalc_cam=true\n");
    const QuarnoServerOptions& o = outcome.options;
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(o.kaleiroIntensityField, "lum");
    EXPECT_EQ(o.kaleiroColorField, "col");
    EXPECT_EQ(o.kaleiroHsmlField, "h");
    EXPECT_EQ(o.kaleiroSmoothField, "hsml");
    EXPECT_EQ(o.kaleiroIField, "I");
    EXPECT_EQ(o.kaleiroC1Field, "mass");
    EXPECT_EQ(o.kaleiroC2Field, "c2");
    EXPECT_EQ(o.kaleiroC3Field, "c3");
    EXPECT_TRUE(o.autocalcCam);
    EXPECT_EQ(o.colorScalar, "mass");
}

// The renderer's grammar: blanks around "=" and comments do not count, and
// the last definition of a key wins.
TEST(RendererColumns, RendererGrammar)
{
    // C1_col is first mass, then temp. The later one wins without its carriage return, and the
    // colour scalar follows it.
    const RendererOutcome outcome =
        readRenderer("# columns\nr_col = hsml\nC1_col = mass # the colour\nC1_col=temp\r\n");
    EXPECT_EQ(outcome.options.kaleiroSmoothField, "hsml");
    EXPECT_EQ(outcome.options.kaleiroC1Field, "temp");
    EXPECT_EQ(outcome.options.colorScalar, "temp");
}

TEST(RendererColumns, ColourScalarAndMissingKeys)
{
    // A colour chosen beforehand beats C1_col.
    EXPECT_EQ(readRenderer("C1_col=mass\n", "temp").options.colorScalar, "temp");
    const RendererOutcome outcome = readRenderer("r_col=hsml\n");
    EXPECT_EQ(outcome.options.colorScalar, "none");
    EXPECT_EQ(outcome.options.kaleiroC1Field, "none");
    EXPECT_EQ(outcome.options.kaleiroSmoothField, "hsml");
}

// Only spellings of the word true switch the camera on. 1, yes and a missing key leave it off.
TEST(RendererColumns, AutomaticCameraWords)
{
    struct Case {
        std::string content;
        bool on;
    };
    const std::vector<Case> cases = {
        {"autocalc_cam=true\n", true},  {"autocalc_cam = T\n", true},
        {"autocalc_cam=.TRUE.\n", true}, {"autocalc_cam=false\n", false},
        {"autocalc_cam=1\n", false},     {"autocalc_cam=yes\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(readRenderer(c.content).options.autocalcCam, c.on);
    }
}

TEST(RendererColumns, MissingFileChangesNothing)
{
    QuarnoServerOptions options;
    options.kaleiroMode = true;
    options.kaleiroParameterFile = "/nonexistent/render.par";
    // Neither value is a default, so a reader that reset the fields before opening the file would
    // be noticed.
    options.kaleiroC1Field = "kept";
    options.colorScalar = "temp";
    std::ostringstream errors;
    quarno::readRendererColumns(options, errors);
    EXPECT_EQ(errors.str(), "Invalid Kaleiro parameter file\n");
    EXPECT_EQ(options.kaleiroC1Field, "kept");
    EXPECT_EQ(options.colorScalar, "temp");
}

} // namespace
