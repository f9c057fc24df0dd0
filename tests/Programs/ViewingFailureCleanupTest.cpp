// What failed runs of the viewer, the stand-alone ray-tracer and the utility
// program leave behind: inputs missing or malformed, outputs that cannot be
// placed or completed, a renderer that fails. The harness (FailureCases.h)
// runs each case in a directory and a session of its own: every viewer run
// that gets past its parse starts a private X server, which must be gone
// when the run is.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "FailureCases.h"

namespace quarno {}
using namespace quarno;

using quarno_test::FailureCase;
using quarno_test::Inputs;
using quarno_test::namedPipe;
using quarno_test::symbolicLink;
using quarno_test::Report;
using quarno_test::table;
using quarno_test::tableHeader;
using quarno_test::tableValues;
using quarno_test::volume;

namespace {

// Column names in file order. Tables made with this list hold three floats a row, so the 20 rows
// used by most viewer cases come to 3 * 20 * 4 = 240 bytes. The order matters, because the names
// are matched to the columns by position.
const std::vector<std::string> kXYZ = {"X", "Y", "Z"};

// A table of scattered points X, Y, Z with a colour scalar M, whose image
// compresses badly: its PNG is far larger than the few kilobytes that the X
// server of the run writes at its start.
Inputs scatteredPoints(const std::string& name, uint64_t rows)
{
    // The seed is fixed, so the scatter, and with it how badly the image compresses, is the same
    // on each run with the same library. A case that fails can then be repeated as it was.
    std::mt19937 draw(7);
    // Values from 0 up to 1 are finite and far below the 1e+37 bound past which the viewer refuses
    // a row, so the run gets as far as writing its image, which is where this case has to fail.
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Four floats a row, one for each of X, Y, Z and M. The 10000 rows of the only caller give
    // 40000 values, or 160000 bytes. As the four columns are drawn from one distribution, it makes
    // no difference to the scatter whether the file is read by row or by column.
    std::vector<float> values(4 * rows);
    for (float& value : values)
        value = unit(draw);
    // The data must be as long as the header says, four bytes for each value, or the run would
    // stop at the check for a short data file and never reach its image. The string is built from
    // a pointer and a length because the float bytes can hold zeros, which would end a C string
    // early. A name of r gives r.bin and r.bin.head, and the caller passes r.bin to the viewer.
    return {{name + ".bin",
             std::string(reinterpret_cast<const char*>(values.data()), values.size() * 4)},
            {name + ".bin.head", tableHeader({"X", "Y", "Z", "M"}, rows)}};
}

// Three particles of x, y, z and colour, as the binary particle reader
// takes them, with a palette and a camera that sees them.
const Inputs kParticles = {
    {"p.bin", tableValues(4, 3)},
    {"pal.pal", "JASC-PAL 0100\n2\n0 0 255\n255 0 0\n"},
};

// A stand-alone renderer parameter file: the particles above, rendered to
// img0000.tga, with the given lines appended (a later key does not replace
// an earlier one, so the lines add keys the base leaves out).
std::string rendererParameters(const std::string& moreLines,
                               const std::string& particleFile = "p.bin",
                               const std::string& outfile = "img")
{
    // The column numbers 1 to 4 fit the four blocks of kParticles, and the camera stands at y =
    // -10 looking at the origin. Neither xres, fov, pictype nor a scene key is set here, so
    // callers can append them; simtype, yres and palette0 are set and have to be changed in the
    // text itself. To give another outfile a caller must also spell out the particle file, as the
    // defaults fill from the right. The appended text comes last, so its lines need their own line
    // ends.
    return "simtype=0\ninfile=" + particleFile +
           "\nnum_blocks=4\nx=1\ny=2\nz=3\nC1=4\nswap_endian=F\npalette0=pal.pal\n"
           "outfile=" + outfile +
           "\ncamera_x=0\ncamera_y=-10\ncamera_z=0\nlookat_x=0\nlookat_y=0\nlookat_z=0\n"
           "brightness0=5\nyres=48\n" + moreLines;
}

// count float infinities, alternating in sign.
std::string infinities(std::size_t count)
{
    // The count is of values, not of rows: a table of 3 columns and 20 rows needs 60. Since each
    // value is infinite, no row is left with a finite coordinate, however the values are laid out
    // in the file.
    std::vector<float> values(count, std::numeric_limits<float>::infinity());
    // Odd positions turn negative, so the series runs +inf, -inf, +inf and so on. Both signs are
    // present, and a check that looked only for large positive values would not be enough. A count
    // of 0 or 1 skips the loop.
    for (std::size_t i = 1; i < count; i += 2)
        values[i] = -values[i];
    // Sixty values make 240 bytes, just what a header of three columns and 20 rows asks for. The
    // run is therefore refused for its values and not for a data file that is too short.
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * 4);
}

// Builds the viewer's cases anew on each call, so two tests can use them without sharing anything.
// An entry gives the case name, the files laid out beforehand, the program, its arguments, a
// number, the text expected in the report and the kind of report. The number is nonzero only where
// an output cannot be completed. The groups follow how far a run gets: refused by the parse,
// refused because an output is also an input, failed while drawing or writing, and failed on the
// history record.
std::vector<FailureCase> viewerCases()
{
    const std::string V = QUARNO_VIEWER_PATH;
    // The sound table that most cases start from. It is const, and t + Inputs{...} makes a new
    // list, so a file added for one case does not turn up in another.
    const Inputs t = table("t", kXYZ, 20);
    // The table t under another header.
    const auto withHeader = [](const std::string& header) {
        // The data stays right for three columns of 20 rows, so the header is the only thing
        // wrong. In "float\n3\n-20\nlittle\nX\nY\nZ\n" the column count is on the second line, the
        // row count on the third and the names come from the fifth on; each caller spoils one of
        // these.
        return Inputs{{"t.bin", tableValues(3, 20)}, {"t.bin.head", header}};
    };
    // With --nodefault the run draws one image under the name given by --out, so a case can tell
    // which file would be written. Cases that need the numbered default views, such as the one
    // whose palette is called v1.png, spell out their arguments without this list.
    const std::vector<std::string> oneView = {"--x", "X", "--y", "Y", "--z", "Z", "--nodefault",
                                              "--imagesize", "small"};
    // Holds oneView by reference, so it must not be used after this function returns. The cases
    // are not affected, because they keep the finished argument lists and not the lambda.
    const auto view = [&oneView](std::vector<std::string> more) {
        // A copy, so that what one case appends is not carried into the next.
        std::vector<std::string> arguments = oneView;
        // The extra arguments go to the end, which keeps the table name last on the command line.
        // For example, view({"--out", "img", "t.bin"}) adds three to the nine common arguments and
        // gives twelve, ending in t.bin.
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    };
    // Several inputs are chosen so that one check alone can catch them. The volume header with
    // cell counts -4 -4 4 has 64 rows, and (-4) * (-4) * 4 is also 64, so comparing the product
    // with the row count finds nothing and the signs must be looked at. For the stereo case, the
    // out name e.png.bin.head becomes e_r.png.bin.head for one eye, which is the header of the
    // table e_r.png.bin. In the camera path case the first line is a good frame and only the
    // second has position and focal point both at 2 2 2, so an image already exists when the run
    // fails.
    return {
        // Refused by the parse: no X server is started.
        {"table missing", {}, V, view({"--out", "img", "none.bin"}), 0,
         "the path is incorrect, please try again  or --help for help : none.bin",
         Report::ParseRefusal},
        // Inputs that are no files: refused at once, never waited on.
        {"table that is a directory", Inputs{{"t.bin/", ""}, {"t.bin.head", tableHeader(kXYZ, 20)}},
         V, view({"--out", "img", "t.bin"}), 0, "Cannot read the table t.bin: it is a directory",
         Report::ParseRefusal},
        {"table that is a named pipe", Inputs{namedPipe("t.bin"), {"t.bin.head", tableHeader(kXYZ, 20)}},
         V, view({"--out", "img", "t.bin"}), 0, "Cannot read the table t.bin: it is a named pipe",
         Report::ParseRefusal},
        {"header that is a named pipe", Inputs{{"t.bin", tableValues(3, 20)}, namedPipe("t.bin.head")},
         V, view({"--out", "img", "t.bin"}), 0,
         "Cannot read the table header t.bin.head: it is a named pipe", Report::ParseRefusal},
        {"cycle file that is a named pipe", t + Inputs{namedPipe("path.txt")}, V,
         view({"--cycle", "path.txt", "--out", "img", "t.bin"}), 0,
         "Cannot read the cycle file path.txt: it is a named pipe", Report::ParseRefusal},
        {"cycle file that is a directory", t + Inputs{{"path/", ""}}, V,
         view({"--cycle", "path", "--out", "img", "t.bin"}), 0,
         "Cannot read the cycle file path: it is a directory", Report::ParseRefusal},
        {"parameter file that is a named pipe", t + Inputs{namedPipe("view.par")}, V, {"view.par"},
         0, "Cannot read the parameter file view.par: it is a named pipe", Report::ParseRefusal},
        {"ray-tracer parameters in a named pipe", t + Inputs{namedPipe("k.par")}, V,
         {"--x", "X", "--y", "Y", "--z", "Z", "--kaleiro", "k.par", "--out", "img", "t.bin"}, 0,
         "Cannot read the ray-tracer parameter file k.par: it is a named pipe",
         Report::ParseRefusal},
        {"header with no column count", Inputs{{"t.bin", tableValues(3, 20)},
                                              {"t.bin.head", "float\nthree\n20\nlittle\nX\nY\nZ\n"}},
         V, view({"--out", "img", "t.bin"}), 0, "No 3D table is given", Report::ParseRefusal},
        {"column missing", t, V, {"--x", "Q", "--y", "Y", "--z", "Z", "--out", "img", "t.bin"}, 0,
         "Invalid column name in --x option: Q", Report::ParseRefusal},
        {"option value refused", t, V, view({"--cliprange", "1", "--out", "img", "t.bin"}), 0,
         "Error on --cliprange argument: ", Report::ParseRefusal},
        {"parameter file missing", t, V, {"none.par"}, 0, "Invalid  parameter filename",
         Report::ParseRefusal},
        {"header with a negative row count", withHeader("float\n3\n-20\nlittle\nX\nY\nZ\n"), V,
         view({"--out", "img", "t.bin"}), 0,
         "Invalid table header t.bin.head: the row count -20 is negative", Report::ParseRefusal},
        {"header with a row count that is no number",
         withHeader("float\n3\ntwenty\nlittle\nX\nY\nZ\n"), V, view({"--out", "img", "t.bin"}),
         0, "Invalid table header t.bin.head: the row count on its third line is not a number",
         Report::ParseRefusal},
        {"header without rows", withHeader("float\n3\n0\nlittle\nX\nY\nZ\n"), V,
         view({"--out", "img", "t.bin"}), 0,
         "Invalid table header t.bin.head: the row count 0 leaves nothing to draw",
         Report::ParseRefusal},
        {"header counting more columns than it names", withHeader("float\n3\n20\nlittle\nX\nY\n"),
         V, view({"--out", "img", "t.bin"}), 0,
         "Invalid table header t.bin.head: it counts 3 columns but names 2", Report::ParseRefusal},
        {"volume header with negative cell counts",
         Inputs{{"v.bin", tableValues(1, 64)}, {"v.bin.head", tableHeader({"rho"}, 64,
                                                                          " -4 -4 4 1 1 1")}},
         V, {"--volume", "--vrenderingfield", "rho", "--out", "img", "v.bin"}, 0,
         "Invalid table header v.bin.head: the cell counts -4 -4 4 of the volume are not all "
         "positive",
         Report::ParseRefusal},
        {"camera on its focal point", t, V,
         view({"--campos", "1", "1", "1", "--camfp", "1", "1", "1", "--out", "img", "t.bin"}), 0,
         "Invalid camera position 1 1 1: the camera cannot stand on its focal point",
         Report::ParseRefusal},
        {"clipping range reversed", t, V,
         view({"--cliprange", "50", "5", "--out", "img", "t.bin"}), 0,
         "Invalid value for cliprange 50 5: the near plane must be nearer than the far one",
         Report::ParseRefusal},
        {"image data size that is no number",
         t + Inputs{{"i.par", "input=t.bin\nx=X\ny=Y\nz=Z\nvtkimage=yes\nvtkimsize=8 x 8\n"
                              "out=img\n"}},
         V, {"i.par"}, 0,
         "Invalid field vtkimsize 8 x 8: the image data needs three positive whole numbers",
         Report::ParseRefusal},
        {"output directory missing", t, V, view({"--out", "nodir/img", "t.bin"}), 0,
         "Invalid output filename or directory", Report::OneLine},

        // An output over an input: refused before anything is drawn or
        // written, the history record included, whatever name leads there.
        {"image over its table", table("run.png", kXYZ, 20), V,
         view({"--out", "run.png.bin", "--history", "run.png.bin"}), 0,
         "Invalid output filename ./run.png.bin: it is the table run.png.bin. Viewer aborted",
         Report::OneLine},
        {"image through a link to its table", t + Inputs{symbolicLink("l.png", "t.bin")}, V,
         view({"--out", "l.png", "t.bin"}), 0,
         "Invalid output filename ./l.png: it is the table t.bin. Viewer aborted",
         Report::OneLine},
        {"stereo eye over the header", table("e_r.png", kXYZ, 20), V,
         view({"--stereo", "CrystalEyes", "--out", "e.png.bin.head", "e_r.png.bin"}), 0,
         "Invalid output filename ./e_r.png.bin.head: it is the table header e_r.png.bin.head.",
         Report::OneLine},
        {"a default view over the palette",
         t + Inputs{{"v1.png", "0 0 0\n1 1 1\n"}}, V,
         {"--x", "X", "--y", "Y", "--z", "Z", "--imagesize", "small", "--color", "--colortable",
          "v1.png", "--out", "v", "t.bin"},
         0, "Invalid output filename ./v1.png: it is the palette file v1.png.", Report::OneLine},
        {"a frame over the cycle file", t + Inputs{{"f0000001.png", "0 0 1\n30 0 1\n"}}, V,
         view({"--cycle", "f0000001.png", "--out", "f", "t.bin"}), 0,
         "Invalid output filename ./f0000001.png: it is the cycle file f0000001.png.",
         Report::OneLine},
        {"the cycle list over the cycle file", t + Inputs{{"QSCycleImage0.txt", "0 0 1\n"}}, V,
         view({"--cycle", "QSCycleImage0.txt", "--out", "f", "t.bin"}), 0,
         "Invalid output filename QSCycleImage0.txt: it is the cycle file QSCycleImage0.txt.",
         Report::OneLine},
        {"image over the parameter file",
         t + Inputs{{"v.png", "input=t.bin\nx=X\ny=Y\nz=Z\nnodefault=yes\nout=v.png\n"}}, V,
         {"v.png"}, 0, "Invalid output filename ./v.png: it is the parameter file v.png.",
         Report::OneLine},
        {"history over the table", t, V, view({"--out", "img", "--historyfile", "t.bin", "t.bin"}),
         0, "Invalid output filename t.bin: it is the table t.bin.", Report::OneLine},
        {"history over the ray-tracer parameters", t + Inputs{{"k.par", "xres=16\n"}}, V,
         {"--x", "X", "--y", "Y", "--z", "Z", "--kaleiro", "k.par", "--out", "img",
          "--historyfile", "k.par", "t.bin"},
         0, "Invalid output filename k.par: it is the ray-tracer parameter file k.par.",
         Report::OneLine},
        {"image over the history it reads",
         t + Inputs{{"h.png", "<?xml version=\"1.0\" ?>\n<history>\n</history>\n"}}, V,
         view({"--out", "h.png", "--historyfile", "h.png", "t.bin"}), 0,
         "Invalid output filename ./h.png: it is the history file h.png.", Report::OneLine},

        // Rendered, then failed.
        {"no row that can be drawn",
         Inputs{{"t.bin", infinities(60)}, {"t.bin.head", tableHeader(kXYZ, 20)}}, V,
         view({"--out", "img", "t.bin"}), 0,
         "No row of t.bin can be drawn: no row has coordinates that are all finite and within "
         "1e+37",
         Report::OneLine},
        // The second frame of the path stands on its focal point; the first
        // image goes with the run.
        {"camera path frame on its focal point",
         t + Inputs{{"path.txt", "1 0 0 50 0 0 0 0\n1 2 2 2 2 2 2 0\n"}}, V,
         {"--x", "X", "--y", "Y", "--z", "Z", "--imagesize", "small", "--cycle", "path.txt",
          "--out", "img", "t.bin"},
         0, "Invalid camera position 2 2 2: the camera cannot stand on its focal point",
         Report::OneLine},
        {"slice position outside the volume", volume("v", 4), V,
         {"--volume", "--slice", "--slicefield", "rho", "--sliceplane", "x", "--sliceposition", "9",
          "--out", "img", "v.bin"},
         0, "Invalid slice position 9: the volume has 4 cells along x, at positions 0 to 3",
         Report::OneLine},
        {"slice plane without a direction", volume("v", 4), V,
         {"--volume", "--slice", "--slicefield", "rho", "--sliceplanenormal", "0", "0", "0",
          "--camazim", "10", "--out", "img", "v.bin"},
         0, "Invalid slice plane normal 0 0 0: a plane needs a direction", Report::OneLine},
        {"data file shorter than its header", table("t", kXYZ, 20, 120), V,
         view({"--out", "img", "t.bin"}), 0,
         "Error: binary data t.bin is shorter than its header says", Report::OneLine},
        {"image cannot be completed", scatteredPoints("r", 10000), V,
         view({"--color", "--colorscalar", "M", "--out", "img", "r.bin"}), 32,
         "Cannot write image ./img.png: File too large",
         Report::OneLine},
        // The renderer's report is the one report of its failure.
        {"renderer refuses its picture type", t + Inputs{{"k.par", "xres=16\npictype=7\n"}}, V,
         {"--x", "X", "--y", "Y", "--z", "Z", "--kaleiro", "k.par", "--out", "img", "t.bin"}, 0,
         "No valid image file type given ...", Report::RendererReport},
        // Refused rather than rendered from an empty parameter set (the
        // option parse reports it as well).
        {"renderer parameter file is a directory", t + Inputs{{"k.par/", ""}}, V,
         {"--x", "X", "--y", "Y", "--z", "Z", "--kaleiro", "k.par", "--out", "img", "t.bin"}, 0,
         "Cannot read the ray-tracer parameter file k.par: it is a directory",
         Report::ParseRefusal},

        // The history is an output of the run: the images of a run whose
        // record could not be written go with it, and so do the list of a
        // camera path and the ray-tracer's logs.
        {"history of a camera path is no history",
         t + Inputs{{"hist.xml", "not a history\n"}, {"path.txt", "0 0 1\n30 0 1\n"}}, V,
         {"--x", "X", "--y", "Y", "--z", "Z", "--imagesize", "small", "--cycle", "path.txt",
          "--out", "img", "--history", "t.bin"},
         0, "Invalid history file hist.xml", Report::OneLine},
        {"history of a ray-tracer image is no history",
         t + Inputs{{"hist.xml", "not a history\n"}, {"k.par", "xres=16\n"}}, V,
         {"--x", "X", "--y", "Y", "--z", "Z", "--kaleiro", "k.par", "--out", "img", "--history",
          "t.bin"},
         0, "Invalid history file hist.xml", Report::OneLine},
        {"history directory missing", t, V,
         view({"--out", "img", "--historyfile", "nodir/h.xml", "t.bin"}), 0,
         "Cannot lock history file nodir/h.xml: No such file or directory",
         Report::OneLine},
    };
}

// Builds the cases of the stand-alone renderer, which takes one parameter file as its argument and
// whose failures are all expected as the renderer's own report. Output names are made from
// outfile, a four-digit scene number and an extension: img gives img0000.tga by default,
// img0000.ppm with pictype=2, and img0000.log for the parameter log. The cases on replaced inputs
// give an input just such a name, so a change to the naming must be followed here or they would no
// longer collide.
std::vector<FailureCase> kaleiroCases()
{
    const std::string K = KALEIRO_PROGRAM_PATH;
    const auto withParameters = [](const std::string& text) {
        // Adds the particles and the palette that the base parameters name, so that a case fails
        // on its parameter text and not on a file that is absent. The text is stored as k.par, the
        // name the cases must then pass to the program.
        return kParticles + Inputs{{"k.par", text}};
    };
    // For settings the base text leaves out, which can simply be appended. A key that the base
    // already holds would keep its first value, so such cases go through replaced instead: an
    // appended yres=0 would leave yres=48 in force. The argument more brings further files, mostly
    // scene files, and is empty by default. The lambda uses K and withParameters by reference and
    // so is good only inside this function.
    const auto refused = [&](const char* name, const std::string& lines, const std::string& message,
                             const Inputs& more = {}) {
        // For the scene step of 0 this lays out p.bin, pal.pal, k.par and s.txt, and runs the
        // program on k.par. The number is fixed at 0, so cases whose output is to be cut short
        // cannot be written with this helper.
        return FailureCase(name, withParameters(rendererParameters(lines)) + more, K, {"k.par"}, 0,
                           message, Report::RendererReport);
    };
    // Text that is neither an image nor a parameter log, so a file that was replaced, emptied or
    // partly written can be told from the one that was there before. The same text serves for both
    // the image and the log.
    const std::string older = "an older file of the same name";
    // The base parameters with one of their texts replaced.
    const auto replaced = [](const std::string& from, const std::string& to) {
        // xres is given here, so the parameters are complete apart from the text being replaced.
        std::string text = rendererParameters("xres=64\n");
        // Only the first match is replaced, and from must occur in the base text: if it does not,
        // find returns npos and replace throws std::out_of_range. "pal.pal" is found once, after
        // palette0=, since the key itself has no such run of letters. replace returns a reference
        // to the local string, but the lambda returns by value, so the caller gets a copy of its
        // own.
        return text.replace(text.find(from), from.size(), to);
    };
    // The limits are tried from the refused side: fov=0 and fov=180 are both outside the open
    // range, and 0 is the largest refused value for xres, yres and scene_incr. In the case of a
    // later scene, the first scene has a valid fov of 40 and the second one has 200, so a check of
    // the first scene alone would let the run start drawing. With the scenes counted from 0, a
    // file of two scenes ends at 1, which makes scene_start=2 the first value past the end.
    return {
        {"parameter file missing", kParticles, K, {"none.par"}, 0,
         "Could not open parameter file 'none.par'.", Report::RendererReport},
        {"parameter that is no number", withParameters(rendererParameters("xres=6x4\n")), K,
         {"k.par"}, 0, "conversion error in stringToData<int>(\"6x4\")", Report::RendererReport},
        {"particle file missing", withParameters(rendererParameters("xres=64\n", "none.bin")), K,
         {"k.par"}, 0, "could not open input file 'none.bin'", Report::RendererReport},
        {"output directory missing",
         withParameters(rendererParameters("xres=64\n", "p.bin", "nodir/img")), K, {"k.par"}, 0,
         "could not create file 'nodir/img0000.tga': No such file or directory",
         Report::RendererReport},
        {"output directory is a file",
         withParameters(rendererParameters("xres=64\n", "p.bin", "p.bin/img")), K, {"k.par"}, 0,
         "could not create file 'p.bin/img0000.tga': Not a directory", Report::RendererReport},

        // Settings that cannot give an image, refused before anything is read.
        {"unknown simtype", withParameters(replaced("simtype=0", "simtype=14")), K, {"k.par"}, 0,
         "unknown simtype 14", Report::RendererReport},
        {"negative simtype", withParameters(replaced("simtype=0", "simtype=-1")), K, {"k.par"}, 0,
         "unknown simtype -1", Report::RendererReport},
        refused("field of view of 0", "fov=0\n", "fov must lie between 0 and 180 degrees (0)"),
        refused("field of view of 180", "fov=180\n",
                "fov must lie between 0 and 180 degrees (180)"),
        refused("image width of 0", "xres=0\n", "xres must be at least 1 (0)"),
        {"image height of 0", withParameters(replaced("yres=48", "yres=0")), K, {"k.par"}, 0,
         "yres must be at least 1 (0)", Report::RendererReport},
        refused("field of view of a later scene", "scene_file=s.txt\n",
                "fov must lie between 0 and 180 degrees (200)",
                {{"s.txt", "fov camera_x\n40 0\n200 0\n"}}),
        refused("empty scene file", "scene_file=s.txt\n", "scene file 's.txt' holds no scene",
                {{"s.txt", ""}}),
        refused("scene file with only its header", "scene_file=s.txt\n",
                "scene file 's.txt' holds no scene", {{"s.txt", "camera_x fidx\n"}}),
        refused("scene file is a directory", "scene_file=s.txt\n",
                "could not open scene file 's.txt': it is a directory", {{"s.txt/", ""}}),
        refused("scene start past the end", "scene_file=s.txt\nscene_start=2\n",
                "scene_start (2) lies beyond the last scene of scene file 's.txt'",
                {{"s.txt", "camera_x\n0\n1\n"}}),
        refused("scene step of 0", "scene_file=s.txt\nscene_incr=0\n",
                "scene_incr must be at least 1 (0)", {{"s.txt", "camera_x\n0\n1\n"}}),

        // Inputs that cannot be read front to back.
        {"parameter file is a directory", kParticles + Inputs{{"k.par/", ""}}, K, {"k.par"}, 0,
         "Could not open parameter file 'k.par': it is a directory.", Report::RendererReport},
        {"particle file is a directory",
         withParameters(rendererParameters("xres=64\n", "pdir")) + Inputs{{"pdir/", ""}}, K,
         {"k.par"}, 0, "could not open input file 'pdir': it is a directory",
         Report::RendererReport},

        // An output never replaces an input: neither the particle file, the
        // parameter file, the scene file nor a palette, whatever extension
        // the output gets.
        {"image would replace the particle file",
         Inputs{{"img0000.tga", tableValues(4, 3)}, {"pal.pal", kParticles[1].bytes},
                {"k.par", rendererParameters("xres=64\n", "img0000.tga")}},
         K, {"k.par"}, 0, "The output img0000.tga would replace the input img0000.tga",
         Report::RendererReport},
        {"parameter log would replace the parameter file",
         kParticles + Inputs{{"img0000.log", rendererParameters("xres=64\n")}}, K,
         {"img0000.log"}, 0, "The output img0000.log would replace the input img0000.log",
         Report::RendererReport},
        refused("image would replace the scene file", "scene_file=img0000.ppm\npictype=2\n",
                "The output img0000.ppm would replace the input img0000.ppm",
                {{"img0000.ppm", "camera_x\n0\n"}}),
        {"image would replace a palette",
         Inputs{{"p.bin", tableValues(4, 3)}, {"img0000.tga", kParticles[1].bytes},
                {"k.par", replaced("pal.pal", "img0000.tga")}},
         K, {"k.par"}, 0, "The output img0000.tga would replace the input img0000.tga",
         Report::RendererReport},
        {"picture type refused", withParameters(rendererParameters("xres=64\npictype=7\n")), K,
         {"k.par"}, 0, "No valid image file type given ...", Report::RendererReport},
        {"image cannot be completed", withParameters(rendererParameters("xres=64\n")), K,
         {"k.par"}, 4, "error writing output file 'img0000.tga'", Report::RendererReport},
        // The older image and log of the same names stay as they were.
        {"image over an older one cannot be completed",
         withParameters(rendererParameters("xres=64\n")) +
             Inputs{{"img0000.tga", older}, {"img0000.log", older}},
         K, {"k.par"}, 4, "error writing output file 'img0000.tga'", Report::RendererReport},
        {"PPM image over an older one cannot be completed",
         withParameters(rendererParameters("xres=64\npictype=2\n")) +
             Inputs{{"img0000.ppm", older}, {"img0000.log", older}},
         K, {"k.par"}, 4, "error writing output file 'img0000.ppm'", Report::RendererReport},
        // The scene's parameter log, written before its image, is cut short
        // as well (a long key makes it longer than the limit).
        {"parameter log and image cannot be completed",
         withParameters(rendererParameters("xres=64\nnote=" + std::string(600, 'n') + "\n")), K,
         {"k.par"}, 1, "error writing output file 'img0000.tga'", Report::RendererReport},
    };
}

// Builds the cases of the utility program, one operation per run, each expected to give a report
// of one line. Where the wording of a message is not the point, the expected text is just the file
// or option at fault, such as c.txt or --azimuth. A run that appends to a cycle file has to put
// back what was there, while one that creates its output has to leave nothing.
std::vector<FailureCase> utilsCases()
{
    const std::string U = QUARNO_UTILS_PATH;
    // A volume of 4 cells a side, which makes slices 0 to 3 its full range. It is used where the
    // output is at fault, so the input must be good. One case passes it as v without the extension
    // and still expects v.bin.head to be recognised as an input.
    const Inputs v = volume("v", 4);
    // Two columns and two rows, so X can be extracted and Q cannot. The cases that ask for X fail
    // on their output alone.
    const Inputs text = {{"a.txt", "X Y\n1 2\n3 4\n"}};
    // One line of 400 digits and a line end, 401 bytes in all, under the name the runs give to
    // --out. The appended lines start at offset 401, and after a failed run the file has to be
    // back at that length with these bytes.
    const Inputs cycle = {{"c.txt", std::string(400, '7') + "\n"}};
    // A well-formed record of one command, so the cases that use it are stopped by where the
    // script would go and not by reading the history. The malformed history has its own text,
    // broken off inside a tag.
    const Inputs history = {
        {"h.xml", "<?xml version=\"1.0\" ?>\n<history>\n<command value=\"QuarnoFilters\">\n"
                  "<input value=\"t.bin\" />\n<param name=\"op\" value=\"swap\" />\n"
                  "</command>\n</history>\n"}};
    // The counts are picked to slip past simple checks. A length of -2 and a rate of -5 multiply
    // to 10, a harmless number of frames, so each has to be tested by itself. The value 2147483647
    // is the largest 32-bit int, and counting positions 0 to 2147483647 as last - first + 1 would
    // overflow that type, so the limit must be tested in a wider one. The volume of 200 * 200 *
    // 200 = 8000000 rows comes with an empty data file: the slices are expected to fail on writing
    // c.txt, so only its header matters.
    return {
        // Inputs missing or malformed.
        {"slices of a missing volume", {}, U,
         {"--op", "orthoslices", "--pos", "0", "3", "--file", "none.bin", "--out", "c.txt"}, 0,
         "none.bin", Report::OneLine},
        {"slices of a volume whose header is malformed",
         Inputs{{"v.bin", tableValues(1, 64)}, {"v.bin.head", "float\n1\nsixty\nlittle\nrho\n"}},
         U, {"--op", "orthoslices", "--pos", "0", "3", "--file", "v.bin", "--out", "c.txt"}, 0,
         "v.bin", Report::OneLine},
        {"camera path with a bound that is no number", {}, U,
         {"--op", "createpath", "--azimuth", "0", "x", "--out", "c.txt"}, 0, "--azimuth",
         Report::OneLine},
        {"generic slices without a point", {}, U,
         {"--op", "genericslices", "--normal", "1", "1", "1", "--step", "3", "--out", "c.txt"}, 0,
         "Error. The point option is not given.", Report::OneLine},
        {"text column of a missing file", {}, U,
         {"--op", "textcol", "--file", "none.txt", "--colname", "X", "--out", "o.txt"}, 0,
         "none.txt", Report::OneLine},
        {"text column that is not in the file", text, U,
         {"--op", "textcol", "--file", "a.txt", "--colname", "Q", "--out", "o.txt"}, 0,
         "Column Q", Report::OneLine},
        {"history missing", {}, U, {"--op", "loadhistory", "--file", "none.xml", "--out", "s.sh"},
         0, "Cannot read history file none.xml", Report::OneLine},
        {"history malformed", Inputs{{"h.xml", "<?xml version=\"1.0\" ?>\n<history>\n<comm"}}, U,
         {"--op", "loadhistory", "--file", "h.xml", "--out", "s.sh"}, 0,
         "Invalid history file h.xml", Report::OneLine},
        {"text column of a directory", Inputs{{"d/", ""}}, U,
         {"--op", "textcol", "--file", "d", "--colname", "X", "--out", "o.txt"}, 0,
         "Cannot open input file d: it is a directory", Report::OneLine},
        {"history that is a directory", Inputs{{"d/", ""}}, U,
         {"--op", "loadhistory", "--file", "d", "--out", "s.sh"}, 0,
         "Cannot read history file d: it is a directory", Report::OneLine},
        {"slices of a volume whose data file is a directory",
         Inputs{{"w.bin/", ""}, {"w.bin.head", tableHeader({"rho"}, 64, " 4 4 4 1 1 1")}}, U,
         {"--op", "orthoslices", "--pos", "0", "3", "--file", "w.bin", "--out", "c.txt"}, 0,
         "Cannot read volume table w.bin: it is a directory", Report::OneLine},

        // Counts that would fill the disk.
        {"camera path past the line limit", {}, U,
         {"--op", "createpath", "--length", "10000000", "--framesec", "1", "--out", "c.txt"}, 0,
         "A path holds at most 10000000 lines", Report::OneLine},
        {"camera path of a negative length and frame rate", {}, U,
         {"--op", "createpath", "--length", "-2", "--framesec", "-5", "--out", "c.txt"}, 0,
         "Wrong parameters: length= -2 Frame for seconds= -5", Report::OneLine},
        {"generic slices past the line limit", {}, U,
         {"--op", "genericslices", "--point", "0", "0", "0", "--normal", "1", "1", "1", "--step",
          "2147483647", "--out", "c.txt"},
         0, "Invalid step value: 2147483647 gives more than 10000000 lines", Report::OneLine},
        {"slices past the line limit", {}, U,
         {"--op", "orthoslices", "--pos", "0", "2147483647", "--out", "c.txt"}, 0,
         "gives more than 10000000 lines", Report::OneLine},

        // Outputs that would replace an input.
        {"text column over its table", text, U,
         {"--op", "textcol", "--file", "a.txt", "--colname", "X", "--out", "a.txt"}, 0,
         "The output a.txt would replace the input a.txt", Report::OneLine},
        {"script over its history", history, U,
         {"--op", "loadhistory", "--file", "h.xml", "--out", "h.xml"}, 0,
         "The output h.xml would replace the input h.xml", Report::OneLine},
        {"slices into the volume's data file", v, U,
         {"--op", "orthoslices", "--pos", "0", "3", "--file", "v.bin", "--out", "v.bin"}, 0,
         "The output v.bin would replace the input v.bin", Report::OneLine},
        {"slices into the volume's header", v, U,
         {"--op", "orthoslices", "--pos", "0", "3", "--file", "v", "--out", "v.bin.head"}, 0,
         "The output v.bin.head would replace the input v.bin.head", Report::OneLine},

        // Outputs that cannot be placed.
        {"slices into a missing directory", v, U,
         {"--op", "orthoslices", "--pos", "0", "3", "--file", "v.bin", "--out", "nodir/c.txt"}, 0,
         "nodir/c.txt", Report::OneLine},
        {"camera path into a missing directory", {}, U,
         {"--op", "createpath", "--length", "2", "--out", "nodir/c.txt"}, 0, "nodir/c.txt",
         Report::OneLine},
        {"generic slices into a missing directory", {}, U,
         {"--op", "genericslices", "--point", "0", "0", "0", "--normal", "1", "1", "1", "--step",
          "3", "--out", "nodir/c.txt"},
         0, "nodir/c.txt", Report::OneLine},
        {"text column into a missing directory", text, U,
         {"--op", "textcol", "--file", "a.txt", "--colname", "X", "--out", "nodir/o.txt"}, 0,
         "nodir/o.txt", Report::OneLine},
        {"script into a missing directory", history, U,
         {"--op", "loadhistory", "--file", "h.xml", "--out", "nodir/s.sh"}, 0, "nodir/s.sh",
         Report::OneLine},

        // Outputs that cannot be completed for lack of space.
        {"camera path cannot be completed", {}, U,
         {"--op", "createpath", "--azimuth", "0", "360", "--length", "100", "--out", "c.txt"}, 1,
         "c.txt", Report::OneLine},
        {"slices cannot be completed",
         Inputs{{"v.bin", ""}, {"v.bin.head", tableHeader({"rho"}, 8000000, " 200 200 200 1 1 1")}},
         U,
         {"--op", "orthoslices", "--pos", "0", "199", "--file", "v.bin", "--out", "c.txt"}, 1,
         "c.txt", Report::OneLine},
        {"generic slices cannot be completed", {}, U,
         {"--op", "genericslices", "--point", "0", "0", "0", "--normal", "1", "1", "1", "--step",
          "100", "--size", "0.001", "--out", "c.txt"},
         1, "c.txt", Report::OneLine},
        // An older cycle file keeps its lines, and only them, when the lines
        // a run appends cannot all be written.
        {"camera path appended to a cycle file cannot be completed", cycle, U,
         {"--op", "createpath", "--azimuth", "0", "360", "--length", "100", "--out", "c.txt"}, 1,
         "c.txt", Report::OneLine},
        {"slices appended to a cycle file cannot be completed", cycle, U,
         {"--op", "orthoslices", "--pos", "0", "1000", "--out", "c.txt"}, 1, "c.txt",
         Report::OneLine},
        {"generic slices appended to a cycle file cannot be completed", cycle, U,
         {"--op", "genericslices", "--point", "0", "0", "0", "--normal", "1", "1", "1", "--step",
          "100", "--size", "0.001", "--out", "c.txt"},
         1, "c.txt", Report::OneLine},
        {"text column cannot be completed",
         Inputs{{"a.txt", "X\n" + std::string(3000, '7') + "\n"}}, U,
         {"--op", "textcol", "--file", "a.txt", "--colname", "X", "--out", "o.txt"}, 2, "o.txt",
         Report::OneLine},
    };
}

} // namespace

TEST(FailureCleanup, ViewerLeavesOnlyItsInputs)
{
    // A failed ASSERT leaves the test here, so a program that was not built or cannot be executed
    // is reported once with its path, and not as a failure of each case below.
    ASSERT_EQ(access(QUARNO_VIEWER_PATH, X_OK), 0) << QUARNO_VIEWER_PATH;
    quarno_test::runFailureCases(viewerCases());
}

TEST(FailureCleanup, KaleiroLeavesOnlyItsInputs)
{
    // The path tested is the one kaleiroCases puts in its entries, so the check and the runs
    // cannot disagree about which program is meant.
    ASSERT_EQ(access(KALEIRO_PROGRAM_PATH, X_OK), 0) << KALEIRO_PROGRAM_PATH;
    quarno_test::runFailureCases(kaleiroCases());
}

TEST(FailureCleanup, UtilsLeaveOnlyTheirInputs)
{
    // X_OK asks for permission to execute, not just for a file of that name.
    ASSERT_EQ(access(QUARNO_UTILS_PATH, X_OK), 0) << QUARNO_UTILS_PATH;
    quarno_test::runFailureCases(utilsCases());
}

// The runs that fail for lack of space, with the file size signal left as a
// shell leaves it: each program handles it itself.
TEST(FailureCleanup, ViewingProgramsHandleTheFileSizeSignalThemselves)
{
    // By default the file size signal ends the process, which would leave no chance to remove a
    // partial output or report it. When it is ignored or handled, the write fails with EFBIG,
    // whose text "File too large" the viewer's case expects. The three lists are built before the
    // first pass and live until the loop ends.
    for (const auto& cases : {viewerCases(), kaleiroCases(), utilsCases()}) {
        // A list of its own; the cases it is made from are const and stay as they are.
        const std::vector<FailureCase> limited = quarno_test::withSignalAtDefault(cases);
        // Without this check a program with no such case would pass with nothing run. The lists
        // above hold one case with a nonzero number for the viewer, four for the renderer and
        // seven for the utility program. It is an EXPECT, so an empty list for one program is
        // reported and the others are still tried.
        EXPECT_FALSE(limited.empty());
        // The same cases are held to the same messages and leftovers as in the three tests above;
        // only the state of the signal at the start differs.
        quarno_test::runFailureCases(limited);
    }
}
