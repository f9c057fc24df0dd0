// The ray-tracer inside the viewer: a table rendered from the loaded columns
// and from its data file, the keys the viewer decides, refusals and the
// timing report of successive calls.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../RayTracer/ImageDecoders.h"
#include "../../RayTracer/KaleiroTestSupport.h"
#include "TestSupport.h"
#include "RayTracerLink/kaleiro.h"

using namespace quarno;
using kaleiro_test::captureStreams;
using quarno_test::readFile;

namespace {

// Fifty particles along a helix, as a QBT data file of X, Y, Z, Rho, and the
// record of a viewer run in ray-tracer mode that looks at them.
struct ViewerRun {
    // The directory belongs to the run, so two runs in one test cannot overwrite each other's
    // images, and their files go when the run does.
    quarno_test::ScratchDir dir;
    std::vector<std::vector<float>> columns;
    QuarnoServerOptions options;

    explicit ViewerRun(const std::string& parameters)
    {
        const int n = 50;
        columns.assign(4, std::vector<float>(n));
        for (int i = 0; i < n; ++i) {
            // The helix has radius 1 and climbs from z = -1 to 0.04 * 49 - 1 = 0.96, so it
            // surrounds the origin, which the camera looks at from z = 6. Rho is simply the row
            // number, 0 to 49.
            columns[0][size_t(i)] = std::cos(0.3f * i);
            columns[1][size_t(i)] = std::sin(0.3f * i);
            columns[2][size_t(i)] = 0.04f * i - 1;
            columns[3][size_t(i)] = float(i);
        }
        // The file holds one whole column after another: 4 columns of 50 floats, 800 bytes. Rho is
        // the fourth, which is why its column number below is 3.
        std::string bytes;
        for (const auto& c : columns)
            bytes.append(reinterpret_cast<const char*>(c.data()), c.size() * 4);
        quarno_test::writeFile(dir.file("t.bin"), bytes);
        quarno_test::writeFile(dir.file("k.par"), parameters);

        options.kaleiroMode = true;
        options.kaleiroParameterFile = dir.file("k.par");
        options.inputFile = dir.file("t.bin");
        options.nRows = n;
        options.xField = "X";
        options.yField = "Y";
        options.zField = "Z";
        options.kaleiroC1Field = "Rho";
        options.kaleiroC1Column = 3;
        options.outputName = dir.file("view");
        options.kaleiroCamPosition = {0, 0, 6};
        options.kaleiroCamLookAt = {0, 0, 0};
        options.kaleiroCamSky = {0, 1, 0};
        options.camFov = 45;
    }

    // The preload of the axes; the colour column stays on disk, so both
    // sources give every particle the fixed colour.
    void loadAxes()
    {
        options.dataInMemory = true;
        options.memoryColumns = std::make_shared<ColumnMemory>();
        const char* names[] = {"X", "Y", "Z"};
        for (int c = 0; c < 3; ++c)
            options.memoryColumnIndex[names[c]] = options.memoryColumns->addOwned(columns[size_t(c)]);
    }

    // Runs the entry; the viewer's colour table is a ramp from blue to red.
    std::vector<std::string> run(std::string* out = nullptr)
    {
        // The call runs with its output captured, and a result other than 0 fails the test from in
        // here. The return value is the list of image paths reported by the entry; the captured
        // standard output is handed over only if asked for.
        std::vector<std::string> written;
        const kaleiro_test::Streams s = captureStreams([&] {
            EXPECT_EQ(kaleiroMain(options,
                                  [](QuarnoServerOptions& o) {
                                      // The three lists are read across: the first colour is (0,
                                      // 0, 1), blue, and the second (1, 0, 0), red. They need
                                      // equal lengths.
                                      o.paletteR.insert(o.paletteR.end(), {0, 1});
                                      o.paletteG.insert(o.paletteG.end(), {0, 0});
                                      o.paletteB.insert(o.paletteB.end(), {1, 0});
                                  },
                                  &written),
                      0);
        });
        if (out)
            *out = s.out;
        return written;
    }
};

// A small image of 40 by 30 with a fixed particle radius. The text ends with a newline so that
// tests can append further keys to it.
const char kParameters[] = "xres = 40\nyres = 30\nbrightness0 = 3\nsize_fix0 = 0.3\n";

} // namespace

TEST(KaleiroMain, RendersTheTableFromMemoryAndFromItsFileAlike)
{
    ViewerRun fromFile(kParameters);
    std::string out;
    const std::vector<std::string> written = fromFile.run(&out);
    ASSERT_EQ(written, std::vector<std::string>{fromFile.dir.file("view0000.tga")});
    // The reader prints this line when it takes the table from the data file, so it shows which
    // source was used.
    EXPECT_NE(out.find("QUARNO BINARY FILE\n"), std::string::npos);
    const std::string fileImage = readFile(written[0]);
    const kaleiro_test::DecodedImage image = kaleiro_test::decodeTga(fileImage);
    EXPECT_EQ(image.width, 40);
    EXPECT_EQ(image.height, 30);
    // A pixel counts as lit if any of its channels is not zero. More than 20 of the 1200 must be,
    // or two black images would pass as alike below.
    int lit = 0;
    for (const kaleiro_test::Rgb& p : image.pixels)
        lit += (p.r | p.g | p.b) != 0;
    EXPECT_GT(lit, 20);

    ViewerRun fromMemory(kParameters);
    fromMemory.loadAxes();
    fromMemory.options.inputFile = fromMemory.dir.file("not-there.bin"); // never opened
    const std::vector<std::string> again = fromMemory.run();
    ASSERT_EQ(again.size(), 1u);
    // The images have to match byte for byte. EXPECT_TRUE keeps a mismatch from printing both
    // binary files into the test log.
    EXPECT_TRUE(readFile(again[0]) == fileImage);
}

TEST(KaleiroMain, TheViewerDecidesCameraOutputAndReader)
{
    // Each appended key contradicts what the viewer sets, so a value from the parameter file that
    // got through would show up in the log or in the file name.
    ViewerRun run(std::string(kParameters) +
                  "outfile = elsewhere\ncamera_x = 99\nsky_y = 5\nsimtype = 0\nptypes = 3\n"
                  "colorbar = T\ninterpolation_mode = 2\nfov = 10\n");
    // This differs both from the fixture's 45 and from the 10 in the parameter file, so fov=30 in
    // the log can only come from the viewer's record.
    run.options.camFov = 30;
    const std::vector<std::string> written = run.run();
    ASSERT_EQ(written, std::vector<std::string>{run.dir.file("view0000.tga")});
    // The log has the image's name with another ending and lists the parameters in force. The
    // viewer's sky of (0, 1, 0) appears there as sky_y=-1: the direction is handed over with its
    // sign turned.
    const std::string log = readFile(run.dir.file("view0000.log"));
    for (const char* line :
         {"camera_x=0\n", "camera_z=6\n", "sky_y=-1\n", "simtype=10\n", "ptypes=1\n",
          "colorbar=F\n", "interpolation_mode=0\n", "fov=30\n", "autocalc_cam=F\n"}) {
        // The newline in front anchors the key at the start of a line, and the one at the end
        // closes the value, so "fov=30" matches neither a longer key ending in fov nor a value
        // such as 300.
        EXPECT_NE(log.find("\n" + std::string(line)), std::string::npos) << line << log;
    }
    EXPECT_NE(log.find("\noutfile=" + run.dir.file("view") + "\n"), std::string::npos);
}

TEST(KaleiroMain, StereoNamesAreTheFilesWritten)
{
    ViewerRun run(std::string(kParameters) + "EyeSeparation = 2\n");
    ASSERT_EQ(mkdir(run.dir.file("sub").c_str(), 0755), 0);
    // The output name has a directory part to show where the eye prefix goes: in front of the file
    // name, giving sub/left_view0000.tga, and not in front of the whole path.
    run.options.outputName = run.dir.file("sub/view");
    const std::vector<std::string> expected = {run.dir.file("sub/left_view0000.tga"),
                                               run.dir.file("sub/right_view0000.tga")};
    EXPECT_EQ(run.run(), expected);
    for (const std::string& image : expected)
        EXPECT_EQ(kaleiro_test::decodeTga(readFile(image)).width, 40) << image;
    // The directory may hold nothing but an image and a log per eye, so a plain view0000.tga
    // beside them would fail.
    EXPECT_EQ(quarno_test::directoryEntries(run.dir.file("sub")),
              (std::vector<std::string>{"left_view0000.log", "left_view0000.tga",
                                        "right_view0000.log", "right_view0000.tga"}));
}

TEST(KaleiroMain, RefusesAMissingParameterFile)
{
    ViewerRun run(kParameters);
    run.options.kaleiroParameterFile.clear();
    // The colour table callback is null in these calls; the refusal has to come with its own
    // message all the same.
    kaleiro_test::expectFailure([&] { kaleiroMain(run.options, nullptr); },
                                "usage: --kaleiro <parameter file>", "kaleiro/kaleiro");
    run.options.kaleiroParameterFile = run.dir.file("none.par");
    kaleiro_test::expectFailure([&] { kaleiroMain(run.options, nullptr); },
                                "Could not open parameter file '" + run.dir.file("none.par") +
                                    "'.",
                                "cxxsupport/string_utils");
    // Neither refusal may leave anything behind: just the two files made by the fixture are there.
    EXPECT_EQ(run.dir.entries(), (std::vector<std::string>{"k.par", "t.bin"}));

    // The viewer's table is an input like the renderer's own files.
    run.options.kaleiroParameterFile = run.dir.file("k.par");
    // The output name "t" leads to t0000.tga, and the table is renamed to exactly that path, so
    // rendering would write over its own input. The call has to stop before it does, and the
    // listing at the end shows that no log or other file was started either.
    run.options.outputName = run.dir.file("t");
    ASSERT_EQ(rename(run.dir.file("t.bin").c_str(), run.dir.file("t0000.tga").c_str()), 0);
    run.options.inputFile = run.dir.file("t0000.tga");
    kaleiro_test::expectFailure([&] { kaleiroMain(run.options, nullptr); },
                                "The output " + run.dir.file("t0000.tga") +
                                    " would replace the input " + run.dir.file("t0000.tga"),
                                "kaleiro/kaleiro");
    EXPECT_EQ(run.dir.entries(), (std::vector<std::string>{"k.par", "t0000.tga"}));
}

TEST(KaleiroMain, SuccessiveCallsReportAtTheSameDepth)
{
    // A fresh thread: its timer stack holds only these calls' sections.
    std::thread([] {
        ViewerRun run(kParameters);
        std::string first, second;
        run.run(&first);
        run.run(&second);
        // Setup has to stand directly below the total in both reports. Had the first call left its
        // section open on the thread's timer stack, the second report would show Kaleiro as a
        // nested entry.
        for (const std::string* report : {&first, &second}) {
            EXPECT_NE(report->find("\nTotal wall clock time for 'Kaleiro': "), std::string::npos);
            EXPECT_NE(report->find("\n+- Setup"), std::string::npos) << *report;
            EXPECT_EQ(report->find("+- Kaleiro"), std::string::npos) << *report;
        }
    }).join();
}
