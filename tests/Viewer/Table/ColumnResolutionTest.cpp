/*
 * Checks how resolveColumns turns the column names in a QuarnoServerOptions into column indexes.
 * Each test builds a small table with tableOf, sets the fields a run would set, calls resolve, and
 * compares the returned flag, the message text and the changed options. Unknown axis names and
 * unknown volume fields make the call return false, while unknown vector, scalar and ray-tracer
 * names give a warning and still return true. Names whose switch is off must pass without any
 * message.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Table/ColumnResolution.h"

namespace quarno {}
using namespace quarno;

using quarno::QuarnoServerOptions;

namespace {

// Sets nCols from the same list as columnNames, so the two cannot disagree. The other options keep
// their defaults, and the tests lean on those: an axis name left alone reads "none".
QuarnoServerOptions tableOf(const std::vector<std::string>& names)
{
    QuarnoServerOptions options;
    options.columnNames = names;
    options.nCols = static_cast<int>(names.size());
    return options;
}

// Resolves in place, so options carries the result. The text in errors is replaced on each call,
// which lets a test resolve twice and see only the messages of the second call.
bool resolve(QuarnoServerOptions& options, std::string& errors)
{
    std::ostringstream stream;
    const bool result = quarno::resolveColumns(options, stream);
    errors = stream.str();
    return result;
}

// With no axis named, each axis looks for a column whose name carries one of its marks and
// otherwise takes the column at its own position: 0 for x, 1 for y, 2 for z. For id, px, py, pz
// the marks skip id and give 1, 2, 3; for u, v, w nothing matches and the positions give 0, 1, 2.
TEST(ColumnResolution, AutomaticAxes)
{
    struct Case {
        std::vector<std::string> columns;
        int x, y, z;
        std::string xName, yName, zName;
    };
    const std::vector<Case> cases = {
        {{"RA", "DEC", "MAG"}, 1, 0, 2, "DEC", "RA", "MAG"},
        {{"id", "px", "py", "pz"}, 1, 2, 3, "px", "py", "pz"},
        {{"u", "v", "w"}, 0, 1, 2, "u", "v", "w"},
        {{"Index", "A", "B"}, 0, 1, 2, "Index", "A", "B"},
        // The marks are case-sensitive: dEc carries none of x's marks.
        {{"dEc", "q", "r"}, 0, 1, 2, "dEc", "q", "r"},
        // One column can serve two axes.
        {{"XY", "a", "b"}, 0, 0, 2, "XY", "XY", "b"},
        {{"Vx", "mass", "Mag"}, 0, 1, 2, "Vx", "mass", "Mag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns[0]);
        QuarnoServerOptions options = tableOf(c.columns);
        std::string errors;
        EXPECT_TRUE(resolve(options, errors));
        // Falling back to a position is no error and must stay silent.
        EXPECT_EQ(errors, "");
        EXPECT_EQ(options.xColumn, c.x);
        EXPECT_EQ(options.yColumn, c.y);
        EXPECT_EQ(options.zColumn, c.z);
        // The chosen name is written back to the field, so that name and index speak of the same
        // column afterwards.
        EXPECT_EQ(options.xField, c.xName);
        EXPECT_EQ(options.yField, c.yName);
        EXPECT_EQ(options.zField, c.zName);
    }
}

// The axes are resolved in the order x, y, z, and the first unknown name ends the work. The axes
// after it keep their default indexes: with x "dec" and y "beta", x becomes 1 while y and z stay
// at 1 and 2. In the last row x is given as "mag" and takes column 2, y finds RA at 0, and z still
// gets column 2, because a column in use is not closed to another axis.
TEST(ColumnResolution, ExplicitAxes)
{
    struct Case {
        const char* name;
        std::string x, y, z;
        bool result;
        std::string errors;
        int xColumn, yColumn, zColumn;
    };
    const std::vector<Case> cases = {
        {"case is ignored", "ra", "Dec", "MAG", true, "", 0, 1, 2},
        {"first of two equal names", "mag", "ra", "dec", true, "", 2, 0, 1},
        {"unknown x stops before y and z", "alpha", "nope", "nope", false,
         "Invalid column name in --x option: alpha\n", 0, 1, 2},
        {"unknown y keeps x", "dec", "beta", "nope", false,
         "Invalid column name in --y option: beta\n", 1, 1, 2},
        {"unknown z", "dec", "ra", "gamma", false, "Invalid column name in --z option: gamma\n",
         1, 0, 2},
        {"an explicit axis and automatic ones", "mag", "none", "none", true, "", 2, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // MAG and mag differ only in case, so a lookup that ignores case has two candidates. The
        // row that asks for "mag" expects 2, not 3: the lower index wins.
        QuarnoServerOptions options = tableOf({"RA", "DEC", "MAG", "mag"});
        options.xField = c.x;
        options.yField = c.y;
        options.zField = c.z;
        std::string errors;
        EXPECT_EQ(resolve(options, errors), c.result);
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(options.xColumn, c.xColumn);
        EXPECT_EQ(options.yColumn, c.yColumn);
        EXPECT_EQ(options.zColumn, c.zColumn);
        // An explicit name keeps the spelling it was given in, so "ra" is not rewritten to "RA".
        // The same holds when the lookup fails.
        EXPECT_EQ(options.xField, c.x);
    }
}

// A volume has no axes, so an unknown x name neither fails nor changes, and y is not chosen
// automatically. This lets a volume have only two columns, where the default z index 2 would lie
// outside the table.
TEST(ColumnResolution, VolumeRunsTakeNoAxes)
{
    QuarnoServerOptions options = tableOf({"rho", "T"});
    options.volume = "yes";
    options.xField = "nothing";
    std::string errors;
    EXPECT_TRUE(resolve(options, errors));
    EXPECT_EQ(errors, "");
    EXPECT_EQ(options.xField, "nothing");
    EXPECT_EQ(options.yField, "none");
}

// A header whose names did not match its count leaves no column: automatic
// axes keep "none" and every explicit name is fatal.
TEST(ColumnResolution, TableWithoutColumns)
{
    QuarnoServerOptions options = tableOf({});
    std::string errors;
    EXPECT_TRUE(resolve(options, errors));
    EXPECT_EQ(options.xField, "none");
    // The default index stays although there is no third column. An axis index alone therefore
    // does not show that a column was found.
    EXPECT_EQ(options.zColumn, 2);

    // Starts again from fresh options, so that nothing of the first resolution can influence the
    // second.
    options = tableOf({});
    options.volume = "yes";
    options.vRendering = "yes";
    options.vRenderingField = "rho";
    EXPECT_FALSE(resolve(options, errors));
    EXPECT_EQ(errors, "Error. Invalid volume rendering field name: rho\n");
}

// The warning depends on how many columns match a component, and anything but three gives it. With
// columns vx, vx, vy, x the count is three and no warning comes; with vx, vx, vy, vz it is four
// and one does. When a name occurs in two columns the later one wins, so vx ends at 1, unlike the
// axes, where the first one wins. One column serves one component only: with vx and vy both "p",
// vy gets nothing.
TEST(ColumnResolution, Vectors)
{
    struct Case {
        const char* name;
        std::vector<std::string> columns;
        std::string vx, vy, vz;
        bool warned;
        int vxColumn, vyColumn, vzColumn;
    };
    const std::vector<Case> cases = {
        {"all three", {"x", "y", "z", "vx", "vy", "vz"}, "VX", "vy", "vz", false, 3, 4, 5},
        {"a repeated name leaves the later component", {"p", "s", "q"}, "p", "p", "q", true, 0,
         0, 2},
        {"a missing component", {"x", "y", "z", "vx"}, "vx", "vy", "vz", true, 3, 0, 0},
        {"a doubled column counts twice", {"vx", "vx", "vy", "x"}, "vx", "vy", "vz", false, 1,
         2, 0},
        {"four matches warn too", {"vx", "vx", "vy", "vz"}, "vx", "vy", "vz", true, 1, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuarnoServerOptions options = tableOf(c.columns);
        // Naming the axes after existing columns keeps the automatic choice out of the test, so
        // that only the vector names decide the messages.
        options.xField = c.columns[0];
        options.yField = c.columns[1];
        options.zField = c.columns[2];
        options.vector = "yes";
        options.vxField = c.vx;
        options.vyField = c.vy;
        options.vzField = c.vz;
        std::string errors;
        EXPECT_TRUE(resolve(options, errors));
        EXPECT_EQ(errors, c.warned ? "Severe Warning: One or more invalid vector fields vx=" +
                                         c.vx + " vy=" + c.vy + " vz=" + c.vz + "\n"
                                   : "");
        // A component without a column keeps index 0. In the row with only vx present, vy and vz
        // are 0 although column 0 is x.
        EXPECT_EQ(options.vxColumn, c.vxColumn);
        EXPECT_EQ(options.vyColumn, c.vyColumn);
        EXPECT_EQ(options.vzColumn, c.vzColumn);
    }
}

// Each "bad" name would give a message if its switch were on. With the switch off, the name must
// survive unchanged and unreported.
TEST(ColumnResolution, NamesNotInUseAreNotLookedUp)
{
    QuarnoServerOptions options = tableOf({"x", "y", "z", "m"});
    options.vxField = "bad";
    options.vyField = "bad";
    options.vzField = "bad"; // vector switch off
    options.radiusScalar = "bad";
    options.scaleGlyphs = "yes";
    options.glyphShape = 0; // pixels have no radius
    options.heightScalar = "bad";
    options.colorScalar = "bad"; // color switch off
    options.sliceField = "bad";  // no volume
    options.kaleiroC1Field = "bad"; // not in ray-tracer mode
    std::string errors;
    EXPECT_TRUE(resolve(options, errors));
    EXPECT_EQ(errors, "");
    EXPECT_EQ(options.radiusScalar, "bad");
    EXPECT_EQ(options.kaleiroC1Field, "bad");

    // The first call changed none of the names, so the same options can be used again. Only the
    // shape differs now: the radius is looked up, and "M" finds column 3, while the height name is
    // still passed over.
    options.glyphShape = 1; // a sphere has a radius but no height
    options.radiusScalar = "M";
    EXPECT_TRUE(resolve(options, errors));
    EXPECT_EQ(errors, "");
    EXPECT_EQ(options.radiusScalarColumn, 3);
    EXPECT_EQ(options.heightScalar, "bad");
}

// Shape 2 uses both a radius and a height, so all three scalars are looked up and report in the
// order radius, height, colour. The first two are reset to "none", which turns the scaling by them
// off for later code.
TEST(ColumnResolution, ScalarWarnings)
{
    QuarnoServerOptions options = tableOf({"x", "y", "z", "m"});
    options.scaleGlyphs = "yes";
    options.glyphShape = 2;
    options.radiusScalar = "r";
    options.heightScalar = "h";
    options.color = "yes";
    options.colorScalar = "temp";
    // The table has four columns, so no lookup could yield 7. Finding 7 afterwards proves that a
    // failed colour lookup leaves the index alone.
    options.colorScalarColumn = 7;
    std::string errors;
    EXPECT_TRUE(resolve(options, errors));
    EXPECT_EQ(errors, "Warning. Inavild radius scalar name: r\n"
                      "Warning. Invalid height scalar name: h\n"
                      "Warning. Invalid color field name: temp\n");
    EXPECT_EQ(options.radiusScalar, "none");
    EXPECT_EQ(options.heightScalar, "none");
    // The colour name stays: the preload reports it again.
    EXPECT_EQ(options.colorScalar, "temp");
    EXPECT_EQ(options.colorScalarColumn, 7);
}

// An unknown field is fatal here, but only for a technique that is switched on. The last row gives
// unknown names to volume rendering and isosurface, both off, and must still succeed on the slice
// alone.
TEST(ColumnResolution, VolumeFields)
{
    struct Case {
        const char* name;
        std::string vRendering, slice, isosurface;
        std::string vName, sName, iName;
        bool result;
        std::string errors;
    };
    const std::vector<Case> cases = {
        {"all known", "yes", "yes", "yes", "RHO", "t", "rho", true, ""},
        {"bad volume rendering field", "yes", "none", "none", "p", "none", "none", false,
         "Error. Invalid volume rendering field name: p\n"},
        {"bad slice field", "none", "yes", "none", "none", "p", "none", false,
         "Error. Invalid  slice field name: p\n"},
        {"bad isosurface field", "none", "none", "yes", "none", "none", "p", false,
         "Error. Invalid  isosurface field name: p\n"},
        {"a technique that is off is not looked at", "none", "yes", "none", "p", "T", "q", true,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuarnoServerOptions options = tableOf({"rho", "T"});
        options.volume = "yes";
        options.vRendering = c.vRendering;
        options.slice = c.slice;
        options.isosurface = c.isosurface;
        options.vRenderingField = c.vName;
        options.sliceField = c.sName;
        options.isosurfaceField = c.iName;
        std::string errors;
        EXPECT_EQ(resolve(options, errors), c.result);
        EXPECT_EQ(errors, c.errors);
        // Only the row with every technique on gets here. RHO and rho both lead to column 0, so
        // two techniques may share a column, and t leads to 1.
        if (c.result && c.vRendering == "yes") {
            EXPECT_EQ(options.vRenderingFieldColumn, 0);
            EXPECT_EQ(options.sliceFieldColumn, 1);
            EXPECT_EQ(options.isosurfaceFieldColumn, 0);
        }
    }
}

// Three of the eight names exist and two of them share column 3. The other five each give a
// warning, in a fixed order, and the call still succeeds.
TEST(ColumnResolution, RendererColumns)
{
    QuarnoServerOptions options = tableOf({"x", "y", "z", "hsml", "mass", "temp"});
    options.kaleiroMode = true;
    options.kaleiroHsmlField = "HSML";
    options.kaleiroIntensityField = "lum";
    options.kaleiroSmoothField = "hsml";
    options.kaleiroIField = "I";
    options.kaleiroC1Field = "temp";
    options.kaleiroC2Field = "c2";
    options.kaleiroC3Field = "c3";
    options.kaleiroColorField = "colour";
    std::string errors;
    EXPECT_TRUE(resolve(options, errors));
    EXPECT_EQ(errors, "Warning. Invalid Kaleiro Intensity field name: lum\n"
                      "Warning. Invalid Kaleiro Intensity field name: I\n"
                      "Warning. Invalid Kaleiro Color 2 field name: c2\n"
                      "Warning. Invalid Kaleiro Color 3 field name: c3\n"
                      "Warning. Invalid Kaleiro Color field name: colour\n");
    EXPECT_EQ(options.kaleiroHsmlColumn, 3);
    EXPECT_EQ(options.kaleiroSmoothColumn, 3);
    EXPECT_EQ(options.kaleiroC1Column, 5);
    EXPECT_EQ(options.kaleiroIntensityField, "none");
    // An unresolved ray-tracer column is -1, so it can be told from a real index, which the axis
    // defaults do not allow.
    EXPECT_EQ(options.kaleiroIntensityColumn, -1);
    EXPECT_EQ(options.kaleiroIField, "none");
    EXPECT_EQ(options.kaleiroColorField, "none");
    EXPECT_EQ(options.kaleiroHsmlField, "HSML");
}

} // namespace
