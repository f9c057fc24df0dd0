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
#include "scene/kaleiro_host.h"
#include "scene/kaleiroutils.h"
#include "scene/scene_loop.h"
#include "scene/scenemaker.h"

namespace quarno {

namespace {

const char kUnit[] = "cuda/kaleiro_program";
const char kUsage[] = "Usage: kaleiro <parameter file>";

} // namespace

int chooseDevice(int rank, int deviceCount, int coresNumber)
{
    std::cout << "Configuration supported is 1 gpu for each mpi process" << std::endl;
    if (deviceCount <= 0)
        return -1;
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
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::cout << kUsage << std::endl;
        return 0;
    }
    const StopFile stop;
    const JobTimer job;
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
    const int device = chooseDevice(
        rank, deviceCount, deviceCount > 0 ? params.find<int>("cores_number", 12) : 12);
    if (device >= 0 && params.find<bool>("gpu_info", true))
        print_device_info(rank, device);

    std::vector<COLOURMAP> maps;
    get_colourmaps(params, maps);
    tstack_pop("Setup");

    // The host pass takes normalised particles; the device pass scales them
    // itself from the ranges the scene maker writes.
    sceneMaker scenes(params, device >= 0 ? Normalisation::Device : Normalisation::Host);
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
