#include "scene/scene_loop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "FileIO.h"
#include "FileIdentity.h"
#include "support/error_handling.h"
#include "support/exptable.h"
#include "support/input_files.h"
#include "support/ls_image.h"
#include "support/mpi_support.h"
#include "support/string_utils.h"
#include "support/walltimer.h"
#include "scene/host_threads.h"
#include "scene/kaleiroutils.h"
#include "scene/timing_report.h"

namespace quarno {

namespace {

const char kUnit[] = "kaleiro/kaleiro";
const char kStopFileName[] = "stop";

int readImageSize(paramfile& params, const char* key, int deflt)
{
    const int size = params.find<int>(key, deflt);
    if (size < 1)
        VELMAR_FAIL(kUnit, std::string(key) + " must be at least 1 (" + dataToString(size) + ")");
    return size;
}

// The image file's extension for pictype; "" for a type the writer refuses.
std::string imageExtension(int pictype)
{
    if (pictype == 0 || pictype == 3)
        return ".tga";
    return pictype == 2 ? ".ppm" : "";
}

// An output goes only into a directory that is there: found now rather than
// after the scene was rendered.
void checkOutputDirectory(const std::string& output)
{
    const std::string::size_type slash = output.rfind('/');
    const std::string dir =
        slash == std::string::npos ? std::string(".") : output.substr(0, slash == 0 ? 1 : slash);
    struct stat st;
    int error = 0;
    if (stat(dir.c_str(), &st) != 0)
        error = errno;
    else if (!S_ISDIR(st.st_mode))
        error = ENOTDIR;
    else if (access(dir.c_str(), W_OK | X_OK) != 0)
        error = errno;
    if (error != 0)
        VELMAR_FAIL(kUnit, "could not create file '" + output + "': " + std::strerror(error));
}

void refuseReplacing(const std::string& output, const std::string& input)
{
    if (!input.empty())
        VELMAR_FAIL(kUnit, "The output " + output + " would replace the input " + input);
}

// Absorption equals emission: the accumulated optical depth becomes the
// intensity 1 - e^v.
// Image columns per worker below which another worker costs more than it
// saves.
const tsize kMinColumnShare = 32;

// body(x) for every column x of pic, in contiguous shares on the host
// threads: each pixel is its own, so the picture does not depend on the
// count. A fresh picture is touched here first, so its page faults are
// spread over the threads too.
template <typename Body> void forEachColumn(tsize columns, const Body& body)
{
    runInShares(columns, kMinColumnShare, 0, [&](unsigned, tsize lo, tsize hi) {
        for (tsize x = lo; x < hi; ++x)
            body(x);
    });
}

void toIntensities(arr2<COLOUR>& pic)
{
    const exptable<float32> xexp(-20.0f);
    forEachColumn(pic.size1(), [&](tsize x) {
        for (tsize y = 0; y < pic.size2(); ++y) {
            COLOUR& c = pic[x][y];
            c.r = -xexp.expm1(c.r);
            c.g = -xexp.expm1(c.g);
            c.b = -xexp.expm1(c.b);
        }
    });
}

// The pixel type is checked before the 8-bit image is filled, so that a
// refused type writes nothing.
std::string writeImage(paramfile& params, const arr2<COLOUR>& pic, const std::string& stem,
                       const ReadFiles& read)
{
    const int pictype = params.find<int>("pictype", 0);
    if (pictype == 1)
        VELMAR_FAIL(kUnit, "ASCII PPM no longer supported");
    if (pictype != 0 && pictype != 2 && pictype != 3)
        VELMAR_FAIL(kUnit, "No valid image file type given ...");
    LS_Image image(int(pic.size1()), int(pic.size2()));
    forEachColumn(pic.size1(), [&](tsize x) {
        for (tsize y = 0; y < pic.size2(); ++y) {
            const COLOUR& c = pic[x][y];
            image.put_pixel(x, y, Colour(c.r, c.g, c.b));
        }
    });
    const std::string name = stem + imageExtension(pictype);
    refuseReplacing(name, read.sameAs(name));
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
                  std::vector<std::string>& written, std::vector<std::string>& logs,
                  const ReadFiles& read)
{
    std::vector<particle_sim> particles, boosted;
    vec3 campos, lookat, sky;
    std::string stem;
    while (scenes.getNextScene(particles, boosted, campos, lookat, sky, stem)) {
        const bool a_eq_e = params.find<bool>("a_eq_e", true);
        const int xres = readImageSize(params, "xres", 800);
        const int yres = readImageSize(params, "yres", xres);
        arr2<COLOUR> pic{tsize(xres), tsize(yres)};
        forEachColumn(pic.size1(), [&](tsize x) {
            COLOUR* column = pic[x];
            for (tsize y = 0; y < pic.size2(); ++y)
                column[y] = COLOUR(0, 0, 0);
        });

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
            written.push_back(writeImage(params, pic, stem, read));
        }
        // The log replaces an older one only once its image is in place.
        refuseReplacing(stem + ".log", read.sameAs(stem + ".log"));
        const std::string log = scenes.saveLog();
        if (!log.empty())
            logs.push_back(log);
        tstack_pop("Output");
        timeReport();
        mpiMgr.barrier();
        if (stop.requested()) {
            std::cout << "\nThe file \"stop\" ends the run." << std::endl;
            break;
        }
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

void checkScenes(const paramfile& params, const sceneMaker& scenes,
                 const std::vector<std::string>& inputs)
{
    paramfile view(params);
    view.setVerbosity(false);
    std::vector<std::string> read = inputs;
    const auto addInput = [&read](const paramfile& from, const std::string& key) {
        if (from.param_present(key))
            read.push_back(from.find<std::string>(key));
    };
    addInput(view, "scene_file");
    const int ptypes = view.find<int>("ptypes", 1);
    for (int t = 0; t < ptypes; ++t)
        addInput(view, "palette" + dataToString(t));
    addInput(view, "infile");
    for (const sceneMaker::scene& s : scenes.scenes())
        addInput(s.overrides, "infile");

    for (const sceneMaker::scene& s : scenes.scenes()) {
        // A key a scene sets stays set for the scenes after it.
        for (const auto& entry : s.overrides.getParams())
            view.setParamString(entry.first, entry.second);
        const int simtype = view.find<int>("simtype");
        if (simtype < 0 || simtype > 13)
            VELMAR_FAIL(kUnit, "unknown simtype " + dataToString(simtype));
        const double fov = view.find<double>("fov", 45.0);
        if (!(fov > 0.0 && fov < 180.0))
            VELMAR_FAIL(kUnit,
                        "fov must lie between 0 and 180 degrees (" + dataToString(fov) + ")");
        const int xres = readImageSize(view, "xres", 800);
        readImageSize(view, "yres", xres);

        std::vector<std::string> outputs(1, s.image_name + ".log");
        const std::string extension = imageExtension(view.find<int>("pictype", 0));
        if (!view.find<bool>("AnalyzeSimulationOnly", false) && !extension.empty())
            outputs.insert(outputs.begin(), s.image_name + extension);
        for (const std::string& output : outputs) {
            checkOutputDirectory(output);
            for (const std::string& input : read)
                if (sameFile(output, input))
                    refuseReplacing(output, input);
        }
    }
}

void runSceneLoop(paramfile& params, sceneMaker& scenes, std::vector<COLOURMAP>& maps,
                  const SceneRenderer& render, const StopFile& stop,
                  std::vector<std::string>& written, const std::vector<std::string>& inputs)
{
    checkScenes(params, scenes, inputs);
    // A job that fails leaves none of its files: the images and parameter
    // logs of its earlier scenes go with the one that failed.
    const std::size_t listedBefore = written.size();
    std::vector<std::string> logs;
    // The data files the scenes open, which no output may replace either.
    const ReadFiles read;
    // One set of threads serves every host phase of every scene.
    const KeptThreadsScope threads(hostThreadCount(0));
    try {
        renderScenes(params, scenes, maps, render, stop, written, logs, read);
    } catch (...) {
        // What the outputs' links led to; a device stays.
        for (std::size_t i = listedBefore; i < written.size(); ++i)
            removeOutput(written[i]);
        written.resize(listedBefore);
        for (const std::string& log : logs)
            removeOutput(log);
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
