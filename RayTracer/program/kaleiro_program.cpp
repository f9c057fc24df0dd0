/*
 * Turns one parameter file into rendered scenes: it picks a CUDA device or the host for this task,
 * loads the colour maps and hands a render callback to the scene loop. The device number is the
 * decision the rest hangs on, since it sets both who normalises the particles and which renderer
 * the callback calls. The order matters: the command line is checked before argv[1] is used, and
 * the parameters must exist before the device choice and the colour maps look up their keys.
 * Failures leave as exceptions, so the only value returned is 0.
 */
#include "program/kaleiro_program.h"

#include <iostream>
#include <string>
#include <vector>

#include "program/device_rendering.h"
#include "support/announce.h"
#include "support/error_handling.h"
#include "support/mpi_support.h"
#include "support/paramfile.h"
#include "support/string_utils.h"
#include "support/walltimer.h"
#include "scene/host_threads.h"
#include "scene/kaleiro_host.h"
#include "scene/kaleiroutils.h"
#include "scene/scene_loop.h"
#include "scene/scenemaker.h"

namespace quarno {

namespace {

const char kUnit[] = "cuda/kaleiro_program";
const char kUsage[] = "Usage: kaleiro <parameter file>";

// What --help adds to the usage line: the keys a first image needs.
const char kHelp[] =
    "\n"
    "The parameter file holds one key = value per line (# starts a comment).\n"
    "Keys a first image needs:\n"
    "  infile        the data file\n"
    "  simtype       its reader: 0 binary rows, 1 binary columns, 2 labelled-block\n"
    "                snapshot, 4 plain snapshot, 6 mesh, 11 TIPSY, 13 RAMSES\n"
    "  x, y, z, C1   simtype 0 and 1: the columns (from 1) of the position and of\n"
    "                the colour value; num_blocks: the values per particle\n"
    "  outfile       base name of the images (a scene number and .tga follow)\n"
    "  xres, yres    image size in pixels (800; yres: xres)\n"
    "  fov           field of view in degrees (45)\n"
    "  camera_x, camera_y, camera_z   the camera position\n"
    "  lookat_x, lookat_y, lookat_z   the point it looks at\n"
    "  sky_x, sky_y, sky_z            its up direction (0 0 1)\n"
    "  palette0      the palette file of the colours\n"
    "  color_log0    T: the logarithm of the colour value is scaled to the\n"
    "                palette (F)\n"
    "  size_fac0     factor of the radius column, used when size_fix0 = 0 (1.0;\n"
    "                simtype 2, 4, 11 and the viewer; 0 and 1 take smooth_factor)\n"
    "Keys that end in 0 belong to the first particle type (1 the second, ...).\n"
    "QuarnoViewer --kaleiro <parameter file> reads the same keys; it names its\n"
    "table's columns with C1_col (colour), I_col (intensity) and r_col (radius)\n"
    "and sets the camera, fov, outfile and simtype itself.\n"
    "Every key, with its default: RayTracer/parameter_keys.txt in the sources.\n"
    "\n"
    "Environment: OMP_NUM_THREADS, a positive whole number, sets how many\n"
    "threads read, range, colour and render the particles, as in OpenMP\n"
    "programs; without it every CPU the process may run on is used.\n";

} // namespace

// Ranks are dealt over coresNumber slots, and the slot number is taken as the device number. With
// 12 slots and 2 devices, rank 13 gets 13 % 12 = 1 and so device 1, while rank 5 gets slot 5 and
// renders on the host.
int chooseDevice(int rank, int deviceCount, int coresNumber)
{
    std::cout << "Configuration supported is 1 gpu for each mpi process" << std::endl;
    // Tested before coresNumber, so a run without devices does not fail over a key it has no use
    // for.
    if (deviceCount <= 0)
        return -1;
    // A zero here would make the remainder below undefined.
    if (coresNumber <= 0)
        VELMAR_FAIL(kUnit, "cores_number must be at least 1 (" + dataToString(coresNumber) + ")");
    const int device = rank % coresNumber;
    if (device < deviceCount)
        return device;
    std::cout << "There isn't a gpu available for process = " << rank
              << " computation will be performed on the host" << std::endl;
    return -1;
}

int kaleiroProgram(int argc, const char** argv)
{
    // Answered before the stop file object, the timer and the MPI rank come into play, so asking
    // for help starts no job.
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::cout << kUsage << "\n" << kHelp << std::flush;
        return 0;
    }
    const StopFile stop;
    const JobTimer job;
    // An odd thread setting is only reported; the job goes on.
    const std::string threadWarning = threadEnvironmentWarning();
    if (!threadWarning.empty())
        std::cerr << threadWarning << std::endl;
    tstack_push("Setup");
    const int rank = mpiMgr.rank();
    try {
        module_startup("kaleiro", argc, argv, 2, "<parameter file>", mpiMgr.master());
    } catch (const VelmarError& usage) {
        // The one failure that has no report where it is found.
        std::cerr << usage.what() << std::endl;
        throw;
    }
    paramfile params(argv[1], false);
    if (params.param_present("geometry_file"))
        VELMAR_FAIL(kUnit, "Creating of animations has been changed, use \"scene_file\" instead "
                           "of \"geometry_file\" ... ");

    const int deviceCount = check_device(rank);
    // The key cores_number is looked up only when there are devices. Otherwise 12 is a mere
    // filler, because chooseDevice returns before it reads the value.
    const int device = chooseDevice(
        rank, deviceCount, deviceCount > 0 ? params.find<int>("cores_number", 12) : 12);
    if (device >= 0 && params.find<bool>("gpu_info", true))
        print_device_info(rank, device);

    std::vector<COLOURMAP> maps;
    // Filled once for the whole job; the callback below holds a reference to it, so it has to
    // outlive the scene loop.
    get_colourmaps(params, maps);
    tstack_pop("Setup");

    // The host pass takes normalised particles; the device pass scales them
    // itself from the ranges the scene maker writes.
    sceneMaker scenes(params, device >= 0 ? Normalisation::Device : Normalisation::Host);
    // The test on device must stay the same as the one that chose the normalisation above; if the
    // two disagreed, particles would be scaled twice or not at all. Captures by reference are
    // valid because runSceneLoop returns before params and maps go out of scope.
    const SceneRenderer render = [&params, &maps, device](
                                     std::vector<particle_sim>& particles, arr2<COLOUR>& pic,
                                     const vec3& campos, const vec3& lookat, const vec3& sky,
                                     float32 brightness) {
        if (device >= 0)
            device_rendering(device, params, particles, pic, campos, lookat, sky, maps,
                             brightness);
        else
            host_rendering(params, particles, pic, campos, lookat, sky, maps, brightness);
    };
    std::vector<std::string> written;
    runSceneLoop(params, scenes, maps, render, stop, written, {argv[1]});
    return 0;
}

} // namespace quarno
