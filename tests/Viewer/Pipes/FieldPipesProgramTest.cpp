// The vector, smoothed-points and image-data pipelines run by the viewer
// program end to end, with DISPLAY unset.

#include <gtest/gtest.h>

#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkXMLImageDataReader.h>

#include <sys/stat.h>

#include <limits>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ViewerImageSupport.h"

namespace {

using quarno_test::ScratchDir;

// A table "f.bin" of a few thousand rows: a cloud X, Y, Z with vectors.
struct FieldDir {
    ScratchDir dir;
    FieldDir()
    {
        std::vector<std::vector<float>> columns = quarno_test::cloudColumns(3000);
        // The vector columns are the coordinates shifted by one: VX repeats Y, VY repeats Z and VZ
        // repeats X. The index stays within the first three columns while the vector grows, and
        // push_back may copy an element of its own vector even when it reallocates.
        for (int a = 0; a < 3; ++a)
            columns.push_back(columns[(a + 1) % 3]);
        quarno_test::writeViewerTable(dir.file("f.bin"), {"X", "Y", "Z", "VX", "VY", "VZ"},
                                      columns);
    }
    // Lists what a run left behind by taking the input files out of the directory. Tests compare
    // the whole list, so a stray intermediate file fails them too; they also count on the entries
    // coming in name order.
    std::vector<std::string> written() const
    {
        std::vector<std::string> names;
        for (const std::string& name : dir.entries()) {
            if (name != "f.bin" && name != "f.bin.head" && name != "f.par")
                names.push_back(name);
        }
        return names;
    }
};

// Rows whose coordinates (or, for vectors, components) cannot be drawn are
// left out of every view, with one warning for the run; the other rows are
// drawn as they would be without them.
TEST(FieldPipesProgram, RowsThatCannotBeDrawnAreLeftOutWithOneWarning)
{
    ScratchDir dir;
    std::vector<std::vector<float>> columns = quarno_test::cloudColumns(3000);
    // The vectors are copied before the coordinates are spoiled, so the bad values below do not
    // spread into them and row 41 is the only one with a bad component.
    for (int a = 0; a < 3; ++a)
        columns.push_back(columns[(a + 1) % 3]);
    const float inf = std::numeric_limits<float>::infinity();
    columns[0][5] = inf;
    columns[1][17] = -inf;
    columns[2][23] = std::numeric_limits<float>::quiet_NaN();
    columns[0][40] = 3.0e38f; // finite, but beyond what the renderer can transform
    columns[3][41] = inf;     // a vector component only
    quarno_test::writeViewerTable(dir.file("f.bin"), {"X", "Y", "Z", "VX", "VY", "VZ"}, columns);
    // Rows 5, 17, 23 and 40 make the 4. Row 41 has good coordinates and counts only when vectors
    // are drawn, which makes 5 in the vector case.
    const std::string coordinates =
        "Warning: 4 of the 3000 rows of f.bin are left out: their coordinates are not all finite "
        "and within 1e+37\n";
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> images;
        std::string errors;
    };
    const std::vector<Case> cases = {
        {"points, a stereo pair of two pipes", {"--stereo", "CrystalEyes", "--out", "p"},
         {"p_l.png", "p_r.png"}, coordinates},
        {"smoothed points", {"--mode", "smooth", "--out", "s"}, {"s.png"}, coordinates},
        {"vectors",
         {"--vector", "--vx", "VX", "--vy", "VY", "--vz", "VZ", "--vectorscalefactor", "0.05",
          "--imagesize", "large", "--out", "v"},
         {"v.png"},
         "Warning: 5 of the 3000 rows of f.bin are left out: their coordinates or vector "
         "components are not all finite and within 1e+37\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's own options follow these, so the vector case gives --imagesize twice, with
        // large last. The table comes at the end and is named without a directory because the
        // program runs inside the scratch one; the warnings quote it in that form.
        std::vector<std::string> arguments = {"--x", "X", "--y", "Y", "--z", "Z", "--nodefault",
                                              "--imagesize", "small"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("f.bin");
        const quarno_test::ProgramRun run =
            quarno_test::runViewerProgram(arguments, dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        // An exact match, so a warning repeated by the second pipe of the stereo pair would fail.
        EXPECT_EQ(run.err, c.errors);
        for (const std::string& image : c.images) {
            SCOPED_TRACE(image);
            // A run can succeed and still save an empty picture; some foreground shows that the
            // remaining rows were drawn.
            EXPECT_GT(quarno_test::foreground(quarno_test::readPicture(dir.file(image))).pixels,
                      100);
        }
    }
    // Image data is asked for through a parameter file and needs its own run. It has no vectors,
    // so the warning is again the one for 4 rows.
    quarno_test::writeFile(dir.file("f.par"),
                           "input=f.bin\nx=X\ny=Y\nz=Z\nvtkimage=yes\nvtkimsize=8 8 8\n"
                           "out=cube\n");
    const quarno_test::ProgramRun run = quarno_test::runViewerProgram({"f.par"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, coordinates);
    EXPECT_TRUE(quarno_test::fileExists(dir.file("cube.vti")));
}

TEST(FieldPipesProgram, VectorsAreDrawnInTheLargeWindow)
{
    FieldDir field;
    const quarno_test::ProgramRun run = quarno_test::runViewerProgram(
        {"--x", "X", "--y", "Y", "--z", "Z", "--vector", "--vx", "VX", "--vy", "VY", "--vz", "VZ",
         "--vectorscalefactor", "0.05", "--imagesize", "small", "--out", "field", "f.bin"},
        field.dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    // Without --nodefault one run saves four numbered pictures under the --out name, where the
    // vector case above saves a single v.png.
    ASSERT_EQ(field.written(), (std::vector<std::string>{"field0.png", "field1.png",
                                                         "field2.png", "field3.png"}));
    for (const std::string& name : field.written()) {
        SCOPED_TRACE(name);
        // The size is 1024 by 731 although --imagesize small was given: vectors do not follow that
        // option here.
        EXPECT_EQ(quarno_test::pngSize(field.dir.file(name)), (std::array<int, 2>{1024, 731}));
        EXPECT_GT(quarno_test::foreground(quarno_test::readPicture(field.dir.file(name))).pixels,
                  100);
    }
}

TEST(FieldPipesProgram, SmoothedPointsLeaveOnlyTheirImages)
{
    FieldDir field;
    const quarno_test::ProgramRun run = quarno_test::runViewerProgram(
        {"--x", "X", "--y", "Y", "--z", "Z", "--mode", "smooth", "--imagesize", "small", "f.bin"},
        field.dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    // With no --out the pictures take the QuarnoServerImage name. Nothing else may remain, so any
    // working file of the smoothing has to be gone by the end of the run.
    EXPECT_EQ(field.written(),
              (std::vector<std::string>{"QuarnoServerImage0.png", "QuarnoServerImage1.png",
                                        "QuarnoServerImage2.png", "QuarnoServerImage3.png"}));
}

TEST(FieldPipesProgram, ImageDataIsWrittenOrTheRunFails)
{
    FieldDir field;
    quarno_test::writeFile(field.dir.file("f.par"),
                           "input=f.bin\nx=X\ny=Y\nz=Z\nvtkimage=yes\nvtkimsize=32 32 32\nout=cube\n");
    quarno_test::ProgramRun run = quarno_test::runViewerProgram({"f.par"}, field.dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    // An image-data run writes the .vti file alone, with no pictures beside it.
    ASSERT_EQ(field.written(), (std::vector<std::string>{"cube.vti"}));
    vtkNew<vtkXMLImageDataReader> reader;
    reader->SetFileName(field.dir.file("cube.vti").c_str());
    // The reader loads nothing until Update is called, so the dimensions can be asked for only
    // afterwards. Reading the file back shows that it is valid and has the 32 points a side that
    // vtkimsize asked for.
    reader->Update();
    int dims[3];
    reader->GetOutput()->GetDimensions(dims);
    EXPECT_EQ((std::array<int, 3>{dims[0], dims[1], dims[2]}), (std::array<int, 3>{32, 32, 32}));

    quarno_test::writeFile(field.dir.file("f.par"),
                           "input=f.bin\nx=X\ny=Y\nz=Z\nvtkimage=yes\nvtkimsize=8 8 8\n"
                           "out=taken\n");
    // A directory stands where the file would go.
    ASSERT_EQ(::mkdir(field.dir.file("taken.vti").c_str(), 0755), 0);
    // The first run's cube.vti is still in the directory, so this run is judged by its exit status
    // and by an error naming the blocked file, not by the list of files.
    run = quarno_test::runViewerProgram({"f.par"}, field.dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("taken.vti"), std::string::npos) << run.err;
}

} // namespace
