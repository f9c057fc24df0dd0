#include "scene/scene_loop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "support/error_handling.h"
#include "support/exptable.h"
#include "support/ls_image.h"
#include "support/mpi_support.h"
#include "support/string_utils.h"
#include "support/walltimer.h"
#include "scene/kaleiroutils.h"
#include "scene/timing_report.h"

namespace quarno {

namespace {

const char kUnit[] = "kaleiro/kaleiro";
const char kStopFileName[] = "stop";

int readImageSize(paramfile& params, const char* key, int deflt)
{
    const int size = params.find<int>(key, deflt);
    if (size < 0)
        VELMAR_FAIL(kUnit, std::string(key) + " must not be negative (" + dataToString(size) + ")");
    return size;
}

// Absorption equals emission: the accumulated optical depth becomes the
// intensity 1 - e^v.
void toIntensities(arr2<COLOUR>& pic)
{
    const exptable<float32> xexp(-20.0f);
    for (tsize x = 0; x < pic.size1(); ++x)
        for (tsize y = 0; y < pic.size2(); ++y) {
            COLOUR& c = pic[x][y];
            c.r = -xexp.expm1(c.r);
            c.g = -xexp.expm1(c.g);
            c.b = -xexp.expm1(c.b);
        }
}

// The pixel type is checked before the 8-bit image is filled, so that a
// refused type writes nothing.
std::string writeImage(paramfile& params, const arr2<COLOUR>& pic, const std::string& stem)
{
    const int pictype = params.find<int>("pictype", 0);
    if (pictype == 1)
        VELMAR_FAIL(kUnit, "ASCII PPM no longer supported");
    if (pictype != 0 && pictype != 2 && pictype != 3)
        VELMAR_FAIL(kUnit, "No valid image file type given ...");
    LS_Image image(int(pic.size1()), int(pic.size2()));
    for (tsize x = 0; x < pic.size1(); ++x)
        for (tsize y = 0; y < pic.size2(); ++y) {
            const COLOUR& c = pic[x][y];
            image.put_pixel(x, y, Colour(c.r, c.g, c.b));
        }
    const std::string name = stem + (pictype == 2 ? ".ppm" : ".tga");
    if (pictype == 0)
        image.write_TGA(name);
    else if (pictype == 2)
        image.write_PPM(name);
    else
        image.write_TGA_rle(name);
    return name;
}

void renderScenes(paramfile& params, sceneMaker& scenes, std::vector<COLOURMAP>& maps,
                  const SceneRenderer& render, const StopFile& stop,
                  std::vector<std::string>& written, std::vector<std::string>& logs)
{
    std::vector<particle_sim> particles, boosted;
    vec3 campos, lookat, sky;
    std::string stem;
    while (scenes.getNextScene(particles, boosted, campos, lookat, sky, stem)) {
        if (!scenes.lastLog().empty())
            logs.push_back(scenes.lastLog());
        const bool a_eq_e = params.find<bool>("a_eq_e", true);
        const int xres = readImageSize(params, "xres", 800);
        const int yres = readImageSize(params, "yres", xres);
        arr2<COLOUR> pic(tsize(xres), tsize(yres), COLOUR(0, 0, 0));

        const bool boost = params.find<bool>("boost", false);
        const float32 brightness =
            boost ? float32(particles.size()) / float32(boosted.size()) : 1.0f;
        // A scene without particles stays black.
        if (!particles.empty())
            render(boost ? boosted : particles, pic, campos, lookat, sky, brightness);

        tstack_push("Post-processing");
        if (pic.size1() * pic.size2() > 0)
            mpiMgr.allreduceRaw(&pic[0][0].r, 3 * pic.size1() * pic.size2(), MPI_Manager::Sum);
        if (mpiMgr.master() && a_eq_e)
            toIntensities(pic);
        tstack_replace("Post-processing", "Output");

        if (mpiMgr.master() && params.find<bool>("colorbar", false)) {
            std::cout << "\ncreating color bar ..." << std::endl;
            add_colorbar(params, pic, maps);
        }
        if (!params.find<bool>("AnalyzeSimulationOnly") && mpiMgr.master()) {
            std::cout << "\nsaving file ..." << std::endl;
            written.push_back(writeImage(params, pic, stem));
        }
        tstack_pop("Output");
        timeReport();
        mpiMgr.barrier();
        if (stop.requested())
            break;
    }
}

} // namespace

StopFile::StopFile() { clock_gettime(CLOCK_REALTIME_COARSE, &start_); }

bool StopFile::requested() const
{
    struct stat st;
    if (stat(kStopFileName, &st) != 0 || !S_ISREG(st.st_mode) || access(kStopFileName, R_OK) != 0)
        return false;
    if (st.st_mtim.tv_sec != start_.tv_sec)
        return st.st_mtim.tv_sec > start_.tv_sec;
    return st.st_mtim.tv_nsec >= start_.tv_nsec;
}

void runSceneLoop(paramfile& params, sceneMaker& scenes, std::vector<COLOURMAP>& maps,
                  const SceneRenderer& render, const StopFile& stop,
                  std::vector<std::string>& written)
{
    // A job that fails leaves none of its files: the images and parameter
    // logs of its earlier scenes go with the one that failed.
    const std::size_t listedBefore = written.size();
    std::vector<std::string> logs;
    try {
        renderScenes(params, scenes, maps, render, stop, written, logs);
    } catch (...) {
        for (std::size_t i = listedBefore; i < written.size(); ++i)
            std::remove(written[i].c_str());
        written.resize(listedBefore);
        for (const std::string& log : logs)
            std::remove(log.c_str());
        throw;
    }
}

std::string sceneLogOf(const std::string& imageName)
{
    // Every image is the scene's name with a four-character extension.
    return imageName.substr(0, imageName.size() < 4 ? 0 : imageName.size() - 4) + ".log";
}

JobTimer::JobTimer() { tstack_push(kTimerRoot); }

JobTimer::~JobTimer() { tstack_unwind(kTimerRoot); }

} // namespace quarno
