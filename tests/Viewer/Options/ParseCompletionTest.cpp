// The completion of a parse: its steps walked in order with option sets
// from the command line and from parameter files, each compared with the
// record it must leave; and the reading of the three-number texts.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>

#include "OptionGroupTestSupport.h"
#include "Options/ParseCompletion.h"

namespace quarno {}
using namespace quarno;

using quarno::numberText;
using quarno::QuarnoServerOptions;
using quarno_test::Fields;
using quarno_test::flagText;
using quarno_test::GroupScratch;
using quarno_test::numbersText;
using quarno_test::parseArguments;
using quarno_test::ParseOutcome;

namespace {

// The fields that the completion reconciles or derives.
Fields completionFields(const QuarnoServerOptions& o)
{
    const double dims[3] = {double(o.vtkImDims[0]), double(o.vtkImDims[1]),
                            double(o.vtkImDims[2])};
    // Flags, counts and vectors all become text, so one map comparison checks the whole set. A
    // field missing from this list is checked by no case, and a case that names it fails in
    // expectCompletion.
    return {
        {"inputFile", o.inputFile},
        {"scale", o.scale},
        {"kaleiroMode", flagText(o.kaleiroMode)},
        {"volume", o.volume},
        {"vRendering", o.vRendering},
        {"isosurface", o.isosurface},
        {"slice", o.slice},
        {"stereo", flagText(o.stereo)},
        {"noDefault", o.noDefault},
        {"slicePlane", o.slicePlane},
        {"orthoSlice", flagText(o.orthoSlice)},
        {"slicePlaneAxis", std::to_string(o.slicePlaneAxis)},
        {"slicePlaneNormal", o.slicePlaneNormal},
        {"slicePlanePoint", o.slicePlanePoint},
        {"slicePlaneNormalXyz", numbersText(o.slicePlaneNormalXyz.data(), 3)},
        {"slicePlanePointXyz", numbersText(o.slicePlanePointXyz.data(), 3)},
        {"vtkImDims", numbersText(dims, 3)},
        {"colorRangeFromSet", flagText(o.colorRangeFromSet)},
        {"colorRangeToSet", flagText(o.colorRangeToSet)},
        {"cycle", flagText(o.cycle)},
        {"imageCount", std::to_string(o.imageCount)},
    };
}

// One run, described by its difference from a good one. The status, errors and notices are
// compared whole, while changed is laid over the fields of the good run, so a field left out of it
// asserts that the completion kept the good value. The refused runs therefore name imageCount with
// 0 themselves.
struct CompletionCase {
    const char* name;
    std::vector<std::string> input; // arguments, or parameter-file lines
    int status;
    // Compared to the last character, so it also fixes the order of the messages and which of them
    // end without a line break.
    std::string errors;
    Fields changed; // from a good run on the points table with its axes named
    std::string notices = "";
};

// STEM is the points table without ".bin"; DIR/d.bin/t a points table whose
// name holds ".bin" only in its directory; DIR/nohead.bin a data file
// without a header; DIR/kal.par a renderer parameter file naming nothing;
// DIR/path.cyc a camera path of two frames.
class CompletionScratch : public GroupScratch {
public:
    // Makes the files once for all cases of a test. The checks are EXPECT because the ASSERT
    // macros of gtest cannot be used in a constructor.
    CompletionScratch()
    {
        EXPECT_EQ(mkdir(dir().file("d.bin").c_str(), 0700), 0);
        QSTable table;
        table.setLocator(dir().file("d.bin/t"));
        table.setType("float");
        table.setEndiannes("little");
        table.setNumberOfRows(1);
        float values[3] = {1, 2, 3};
        // One pointer for each column, in the order in which the names are added below. With a
        // single row each column is one float, so the pointers go straight to the elements of
        // values.
        std::vector<float*> data = {&values[0], &values[1], &values[2]};
        for (const char* name : {"x", "y", "z"})
            table.addCol(name);
        EXPECT_TRUE(table.writeTable(data.data()));
        // Twelve bytes are what one row of three 4-byte floats takes, so the file could hold a
        // row, and it is the absent header that the parse must stop at.
        quarno_test::writeFile(dir().file("nohead.bin"), std::string(12, '\0'));
        quarno_test::writeFile(dir().file("kal.par"), "# the renderer's defaults\n");
        quarno_test::writeFile(dir().file("path.cyc"), "30 45 1.5\n60 45 1.5\n");
    }

    // Expands STEM here and leaves DIR, TABLE and VOLUME to fill(). Arguments, parameter-file
    // lines, expected fields and expected errors all pass through it, so both sides of a
    // comparison name the same paths.
    std::string fillAll(std::string text) const
    {
        // The table's name ends in the four characters ".bin": a path /tmp/s/points.bin gives
        // /tmp/s/points, from which the parse has to rebuild the full name.
        const std::string stem = table().substr(0, table().size() - 4);
        // The search goes on behind the inserted stem, so a stem that itself holds the word STEM
        // is not expanded again without end.
        for (std::size_t at = text.find("STEM"); at != std::string::npos;
             at = text.find("STEM", at + stem.size()))
            text.replace(at, 4, stem);
        return fill(text);
    }
};

// Lays the case's changes over a copy of the good fields and compares everything with what the
// parse returned. The good fields come from a real parse and already hold full paths, so only the
// changed values need filling in.
void expectCompletion(const CompletionScratch& scratch, const CompletionCase& c,
                      const Fields& good, const ParseOutcome& outcome)
{
    Fields expected = good;
    for (const auto& [field, value] : c.changed) {
        // Indexing would quietly add a misspelt name to the map and the comparison would fail
        // without saying why; the count reports the name first.
        EXPECT_EQ(expected.count(field), 1u) << "no such field " << field;
        expected[field] = scratch.fillAll(value);
    }
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.errors, scratch.fillAll(c.errors));
    EXPECT_EQ(outcome.notices, c.notices);
    // The record is compared after a refused parse too: what the steps wrote before the stop has
    // to be there, such as the appended ".bin" of DIR/missing.
    EXPECT_EQ(completionFields(outcome.options), expected);
}

// Followed in the output by the path as the parse tried it, with the extension added: DIR/missing
// is reported as DIR/missing.bin.
const std::string kPathMessage = "the path is incorrect, please try again  or --help for help : ";

// Walks the steps with options from the command line. Cases with two faults fix which step comes
// first: a missing --vrenderingfield stops the parse while the range 5 to 1 still has both its
// flags set, but a table without axes gets its warning and then the message on the range, and the
// flags do not stay set.
TEST(ParseCompletion, CommandLineSteps)
{
    // Volume rendering wins over an isosurface, and that over a slice; the plane of a dropped
    // slice stays in the record, with x, y and z giving the axes 0, 1 and 2. --volume alone
    // chooses volume rendering, yet --volume --slice with the plane w ends without a technique:
    // the letter is refused, the plane goes back to none, and volume rendering does not step in
    // for the dropped slice. Range ends may be equal (2 and 2), clipping planes may not (5 and 5).
    // Image size words are case-sensitive.
    const std::vector<CompletionCase> cases = {
        {"the extension is appended", {"--x", "x", "--y", "y", "--z", "z", "STEM"}, 0, "", {}},
        {"a .bin in a directory name is enough",
         {"--x", "x", "--y", "y", "--z", "z", "DIR/d.bin/t"}, 0, "",
         {{"inputFile", "DIR/d.bin/t"}}},
        {"the ray-tracer does not normalise",
         {"--x", "x", "--y", "y", "--z", "z", "--scale", "--kaleiro", "DIR/kal.par", "TABLE"}, 0,
         "", {{"kaleiroMode", "true"}}},
        {"the ray-tracer does not render volumes",
         {"--kaleiro", "DIR/kal.par", "--volume", "--vrenderingfield", "rho", "VOLUME"}, 0, "",
         {{"inputFile", "VOLUME"}, {"volume", "yes"}, {"vRendering", "yes"}},
         "--kaleiro option cannot be used for volumes.\n"},
        {"volume rendering wins over the other two",
         {"--isosurface", "--isosurfacefield", "rho", "--slice", "--slicefield", "rho",
          "--sliceplane", "x", "--volume", "--vrenderingfield", "rho", "VOLUME"},
         0, "",
         {{"inputFile", "VOLUME"}, {"volume", "yes"}, {"vRendering", "yes"}, {"slicePlane", "x"},
          {"orthoSlice", "true"}, {"slicePlaneAxis", "0"}}},
        {"an isosurface wins over a slice",
         {"--volume", "--vrenderingfield", "rho", "--slice", "--slicefield", "rho", "--sliceplane",
          "x", "--isosurface", "--isosurfacefield", "rho", "VOLUME"},
         0, "",
         {{"inputFile", "VOLUME"}, {"volume", "yes"}, {"isosurface", "yes"}, {"slicePlane", "x"},
          {"orthoSlice", "true"}, {"slicePlaneAxis", "0"}}},
        {"a slice is one still image without stereo, its axis plane wins",
         {"--x", "x", "--y", "y", "--z", "z", "--stereo", "RedBlue", "--slice", "--sliceplane", "z",
          "--sliceplanenormal", "1", "0", "0", "TABLE"},
         0, "",
         {{"slice", "yes"}, {"noDefault", "yes"}, {"slicePlane", "z"}, {"orthoSlice", "true"},
          {"slicePlaneAxis", "2"}, {"imageCount", "0"}}},
        {"a slice on an arbitrary plane",
         {"--x", "x", "--y", "y", "--z", "z", "--slice", "--sliceplanenormal", "0", "1", "0",
          "TABLE"},
         0, "",
         {{"slice", "yes"}, {"noDefault", "yes"}, {"slicePlaneNormal", "0 1 0"},
          {"slicePlaneNormalXyz", "0 1 0"}, {"imageCount", "0"}}},
        {"a bad plane letter, then no plane: the volume has no technique left",
         {"--volume", "--slice", "--slicefield", "rho", "--sliceplane", "w", "VOLUME"}, -1,
         "Invalid value for sliceplane option w Option ignored.\n"
         "Invalid value for sliceplane option none , sliceplanenormal none or sliceplanepoint "
         "none Option ignored.\n"
         "Error: no volume visualisation tecnique is specified\n",
         {{"inputFile", "VOLUME"}, {"volume", "yes"}, {"noDefault", "yes"}, {"imageCount", "0"}}},
        {"the record is reconciled before the input is checked",
         {"--slice", "--sliceplane", "q", "DIR/missing"}, -1,
         "Invalid value for sliceplane option q Option ignored.\n"
         "Invalid value for sliceplane option none , sliceplanenormal none or sliceplanepoint "
         "none Option ignored.\n" +
             kPathMessage + "DIR/missing.bin\n",
         {{"inputFile", "DIR/missing.bin"}, {"noDefault", "yes"}, {"imageCount", "0"}}},
        {"volume rendering without its column",
         {"--volume", "--isosurface", "--isosurfacefield", "rho", "--vrendering", "VOLUME"}, -1,
         "Error: --vrenderingfield field not assigned\n",
         {{"inputFile", "VOLUME"}, {"volume", "yes"}, {"vRendering", "yes"}, {"imageCount", "0"}}},
        {"a slice without its column",
         {"--volume", "--slice", "--sliceplane", "x", "VOLUME"}, -1,
         "Error: --slicefield field not assigned\n",
         {{"inputFile", "VOLUME"}, {"volume", "yes"}, {"slice", "yes"}, {"noDefault", "yes"},
          {"slicePlane", "x"}, {"orthoSlice", "true"}, {"slicePlaneAxis", "0"},
          {"imageCount", "0"}}},
        {"an isosurface without its column", {"--volume", "--isosurface", "VOLUME"}, -1,
         "Error: --isosurfacefield field not assigned\n",
         {{"inputFile", "VOLUME"}, {"volume", "yes"}, {"isosurface", "yes"}, {"imageCount", "0"}}},
        {"a failed volume check comes before the colour range",
         {"--colorrangefrom", "5", "--colorrangeto", "1", "--volume", "VOLUME"}, -1,
         "Error: --vrenderingfield field not assigned\n",
         {{"inputFile", "VOLUME"}, {"volume", "yes"}, {"vRendering", "yes"},
          {"colorRangeFromSet", "true"}, {"colorRangeToSet", "true"}, {"imageCount", "0"}}},
        {"the axes warning comes before the colour range",
         {"--color", "--colorrangefrom", "5", "--colorrangeto", "1", "TABLE"}, 0,
         "Warning x y and z fields not assigned. Unpredictable behavior could occur\n"
         "Invalid parameters colorrangeto and  colorrangefrom \n",
         {}},
        {"equal range ends pass",
         {"--x", "x", "--y", "y", "--z", "z", "--color", "--colorrangefrom", "2", "--colorrangeto",
          "2", "TABLE"},
         0, "", {{"colorRangeFromSet", "true"}, {"colorRangeToSet", "true"}}},
        {"a cycle replaces the default views",
         {"--x", "x", "--y", "y", "--z", "z", "--cycle", "DIR/path.cyc", "TABLE"}, 0, "",
         {{"cycle", "true"}, {"noDefault", "yes"}, {"imageCount", "2"}}},
        {"a header that cannot be read ends the parse",
         {"--x", "x", "--y", "y", "--z", "z", "DIR/nohead.bin"}, -1, "",
         {{"inputFile", "DIR/nohead.bin"}, {"imageCount", "0"}}},
        {"a user camera adds a view", {"--x", "x", "--y", "y", "--z", "z", "--zoom", "2", "TABLE"},
         0, "", {{"imageCount", "4"}}},
        {"a camera on its focal point is refused",
         {"--x", "x", "--y", "y", "--z", "z", "--campos", "1", "2", "3.5", "--camfp", "1", "2",
          "3.5", "TABLE"},
         -1, "Invalid camera position 1 2 3.5: the camera cannot stand on its focal point\n",
         {{"imageCount", "0"}}},
        {"a reversed clipping range is refused",
         {"--x", "x", "--y", "y", "--z", "z", "--cliprange", "50", "5", "TABLE"}, -1,
         "Invalid value for cliprange 50 5: the near plane must be nearer than the far one\n",
         {{"imageCount", "0"}}},
        {"a clipping range of no depth is refused",
         {"--x", "x", "--y", "y", "--z", "z", "--cliprange", "5", "5", "TABLE"}, -1,
         "Invalid value for cliprange 5 5: the near plane must be nearer than the far one\n",
         {{"imageCount", "0"}}},
        {"an image size word the views do not know",
         {"--x", "x", "--y", "y", "--z", "z", "--imagesize", "huge", "TABLE"}, 0,
         "Warning: --imagesize huge is not small, medium or large: the medium size 792 x 566 is "
         "used\n",
         {}},
        {"an image size word the vector view does not know",
         {"--x", "x", "--y", "y", "--z", "z", "--vector", "--vx", "x", "--vy", "y", "--vz", "z",
          "--imagesize", "Large", "TABLE"},
         0,
         "Warning: --imagesize Large is not small, medium or large: the large size 1024 x 731 is "
         "used\n",
         {}},
        {"the vector view enlarges a small image",
         {"--x", "x", "--y", "y", "--z", "z", "--vector", "--vx", "x", "--vy", "y", "--vz", "z",
          "--imagesize", "small", "TABLE"},
         0,
         "Warning: the vector view is drawn at the large size 1024 x 731, not at the small size\n",
         {}},
        {"a large vector view is drawn as asked",
         {"--x", "x", "--y", "y", "--z", "z", "--vector", "--vx", "x", "--vy", "y", "--vz", "z",
          "--imagesize", "large", "TABLE"},
         0, "", {}},
        {"the ray-tracer takes its colours from its parameter file",
         {"--x", "x", "--y", "y", "--z", "z", "--color", "--colorscalar", "x", "--kaleiro",
          "DIR/kal.par", "TABLE"},
         0,
         "Warning: --colorscalar x is not used in ray-tracer mode: the renderer's parameter file "
         "decides the colours\n",
         {{"kaleiroMode", "true"}}},
        {"volume rendering takes a colour range and scale without --color",
         {"--volume", "--vrenderingfield", "rho", "--colorrangefrom", "1", "--colorrangeto", "2",
          "--logscale", "--colortable", "gray", "VOLUME"},
         0, "Warning: --colortable is not used without --color\n",
         {{"inputFile", "VOLUME"}, {"volume", "yes"}, {"vRendering", "yes"},
          {"colorRangeFromSet", "true"}, {"colorRangeToSet", "true"}}},
    };
    CompletionScratch scratch;
    // The baseline comes from a parse of the same table, so the fields hold the real path and the
    // real number of default views. It must succeed, since a bad baseline would make the cases
    // below fail for no reason of their own.
    const ParseOutcome good = parseArguments({"--x", "x", "--y", "y", "--z", "z", scratch.table()});
    ASSERT_EQ(good.status, 0) << good.errors;
    const Fields goodFields = completionFields(good.options);
    for (const CompletionCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments;
        for (const std::string& word : c.input)
            arguments.push_back(scratch.fillAll(word));
        expectCompletion(scratch, c, goodFields, parseArguments(arguments));
    }
}

// Here a three-number option is one text, which can hold too few, too many or unusable numbers; on
// the command line the plane's normal takes three separate words.
TEST(ParseCompletion, ParameterFileSteps)
{
    // Each number missing from vtkimsize draws one warning and its place stays 128: "64 32" gives
    // one, "64" two. A size that is zero, negative or no number at all, as in "a 5", ends the
    // parse. "1.5 2 3" reads 1, then meets ".5", which is no int, so the second size becomes 0,
    // the third stays 128 and the text is refused. The gaps of the normal stay 1, those of the
    // point 0. A slice in the file resets nodefault, and only a slice that survives the technique
    // choice sets it to yes again.
    const std::vector<CompletionCase> cases = {
        {"a short normal warns without ending its line",
         {"sliceplanenormal=0 0", "sliceplanepoint=1"}, 0,
         "Invalid field sliceplanenormal 0 0 Invalid field sliceplanepoint 1\n"
         "Invalid field sliceplanepoint 1\n",
         {{"slicePlaneNormal", "0 0"}, {"slicePlanePoint", "1"}, {"slicePlaneNormalXyz", "0 0 1"},
          {"slicePlanePointXyz", "1 0 0"}}},
        {"a splatted image of two dimensions", {"vtkimage=yes", "vtkimsize=64 32"}, 0,
         "Warning: Invalid field vtkimsize 64 32 \n", {{"vtkImDims", "64 32 128"}}},
        {"a splatted image of one dimension", {"vtkimage=yes", "vtkimsize=64"}, 0,
         "Warning: Invalid field vtkimsize 64 \nWarning: Invalid field vtkimsize 64 \n",
         {{"vtkImDims", "64 128 128"}}},
        {"a size that is no number is refused", {"vtkimage=yes", "vtkimsize=a 5"}, -1,
         "Invalid field vtkimsize a 5: the image data needs three positive whole numbers\n",
         {{"vtkImDims", "0 128 128"}, {"imageCount", "0"}}},
        {"a size of no samples is refused", {"vtkimage=yes", "vtkimsize=64 0 64"}, -1,
         "Invalid field vtkimsize 64 0 64: the image data needs three positive whole numbers\n",
         {{"vtkImDims", "64 0 64"}, {"imageCount", "0"}}},
        {"a negative size is refused", {"vtkimage=yes", "vtkimsize=8-1 2"}, -1,
         "Invalid field vtkimsize 8-1 2: the image data needs three positive whole numbers\n",
         {{"vtkImDims", "8 -1 2"}, {"imageCount", "0"}}},
        {"a size that is no whole number is refused", {"vtkimage=yes", "vtkimsize=1.5 2 3"}, -1,
         "Invalid field vtkimsize 1.5 2 3: the image data needs three positive whole numbers\n",
         {{"vtkImDims", "1 0 128"}, {"imageCount", "0"}}},
        {"a fourth number is not used", {"vtkimage=yes", "vtkimsize=8 8 8 8"}, 0,
         "Warning: Invalid field vtkimsize 8 8 8 8: the numbers after the third are not used\n",
         {{"vtkImDims", "8 8 8"}}},
        {"any vtkimage other than none reads the size", {"vtkimage=no", "vtkimsize=1 2 3"}, 0, "",
         {{"vtkImDims", "1 2 3"}}},
        {"without a splatted image the size is not read", {"vtkimsize=1 2 3"}, 0, "", {}},
        {"an isosurface drops the slice that reset nodefault",
         {"nodefault=yes", "slice=yes", "isosurface=yes", "sliceplane=x"}, 0, "",
         {{"isosurface", "yes"}, {"slicePlane", "x"}, {"orthoSlice", "true"},
          {"slicePlaneAxis", "0"}}},
        {"a slice from the file", {"nodefault=yes", "slice=yes", "sliceplane=y"}, 0, "",
         {{"slice", "yes"}, {"noDefault", "yes"}, {"slicePlane", "y"}, {"orthoSlice", "true"},
          {"slicePlaneAxis", "1"}, {"imageCount", "0"}}},
        {"the parameter file as the renderer's", {"kaleiro=yes", "scale=yes"}, 0, "",
         {{"kaleiroMode", "true"}}},
    };
    CompletionScratch scratch;
    const std::string goodLines = "input=TABLE\nx=x\ny=y\nz=z\n";
    // A parse given one path alone takes it as a parameter file, not as a table.
    const ParseOutcome good = parseArguments({scratch.parameterFile(goodLines, "good.par")});
    ASSERT_EQ(good.status, 0) << good.errors;
    const Fields goodFields = completionFields(good.options);
    for (const CompletionCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string content;
        for (const std::string& line : c.input)
            content += scratch.fillAll(line) + "\n";
        // The good lines supply the input and the axes to each case. The case's own lines come
        // first, and as the first occurrence of a key wins in a parameter file, a case could
        // replace one of them.
        const std::string path = scratch.parameterFile(content + goodLines);
        expectCompletion(scratch, c, goodFields, parseArguments({path}));
    }
}

// The three-number texts, read straight from a record.
TEST(ParseCompletion, ThreeNumberTexts)
{
    // Expected vectors and messages when readOptionNumbers runs alone. It reports only numbers
    // that are missing: a fourth number or the size 1 0 128 draws no message here, while the whole
    // parse in the parameter-file cases above warns about the one and refuses the other.
    struct Case {
        const char* name;
        std::string normal; // the text of the normal; the point is "none"
        std::string vtkImSize;
        std::string normalXyz;
        std::string dims;
        std::string errors;
    };
    // A message is given for each number that the text runs out of: "1 2 " lacks one, the empty
    // text all three. The trailing blank is part of the quoted text, hence the two blanks after "1
    // 2" in the expected message. A number too large for its type, 1e400 or 99999999999, ends the
    // reading without a message, and its place and those behind it keep 1 or 128; ".5" read as an
    // int leaves 0 instead. The messages on the size come before those on the normal.
    const std::vector<Case> cases = {
        {"three numbers", "1 2 3", "8 16 32", "1 2 3", "8 16 32", ""},
        {"no blank needed between numbers", "1-2+3", "8-1 2", "1 -2 3", "8 -1 2", ""},
        {"numbers past the third are ignored", "1 2 3 4", "1 2 3 4", "1 2 3", "1 2 3", ""},
        {"a trailing blank is no number", "1 2 ", "1 2 ", "1 2 1", "1 2 128",
         "Warning: Invalid field vtkimsize 1 2  \nInvalid field sliceplanenormal 1 2  "},
        {"an int stops at a point", "0.5 0.5 0.5", "1.5 2 3", "0.5 0.5 0.5", "1 0 128", ""},
        {"a number beyond the type stops the reading", "1e400 2 3", "99999999999 2 3",
         "1 1 1", "128 128 128", ""},
        {"an empty text", "", "", "1 1 1", "128 128 128",
         "Warning: Invalid field vtkimsize  \nWarning: Invalid field vtkimsize  \n"
         "Warning: Invalid field vtkimsize  \n"
         "Invalid field sliceplanenormal  Invalid field sliceplanenormal  "
         "Invalid field sliceplanenormal  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuarnoServerOptions options;
        // With vtkImage at none the size text would not be read at all.
        options.vtkImage = "yes";
        options.vtkImSize = c.vtkImSize;
        options.slicePlaneNormal = c.normal;
        std::ostringstream errors;
        quarno::readOptionNumbers(options, errors);
        const double dims[3] = {double(options.vtkImDims[0]), double(options.vtkImDims[1]),
                                double(options.vtkImDims[2])};
        EXPECT_EQ(numbersText(options.slicePlaneNormalXyz.data(), 3), c.normalXyz);
        EXPECT_EQ(numbersText(dims, 3), c.dims);
        EXPECT_EQ(errors.str(), c.errors);
    }
}

} // namespace
