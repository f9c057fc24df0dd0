/*
 * Runs the kaleiro renderer inside the viewer, from a parameter file and the viewer's options.
 * kaleiroMain loads the file, lays the viewer's own settings over it, builds the colour maps and
 * then gives runSceneLoop a scene source and a render callback. The callbacks refer to the local
 * options, params and maps, so these have to outlive the loop.
 */
#include "RayTracerLink/kaleiro.h"

#include "support/error_handling.h"
#include "support/paramfile.h"
#include "support/walltimer.h"
#include "scene/kaleiro_host.h"
#include "scene/kaleiroutils.h"
#include "scene/scene_loop.h"
#include "scene/scenemaker.h"
#include "RayTracerLink/quarno_reader.h"

namespace quarno {

namespace {

const char kUnit[] = "kaleiro/kaleiro";

// The keys the viewer decides, whatever the parameter file says.
void overrideViewerKeys(paramfile& params, const QuarnoServerOptions& options)
{
    params.setParam("camera_x", options.kaleiroCamPosition[0]);
    params.setParam("camera_y", options.kaleiroCamPosition[1]);
    params.setParam("camera_z", options.kaleiroCamPosition[2]);
    params.setParam("lookat_x", options.kaleiroCamLookAt[0]);
    params.setParam("lookat_y", options.kaleiroCamLookAt[1]);
    params.setParam("lookat_z", options.kaleiroCamLookAt[2]);
    // The renderer's image rows run the other way up.
    params.setParam("sky_x", options.kaleiroCamSky[0]);
    params.setParam("sky_y", -options.kaleiroCamSky[1]);
    params.setParam("sky_z", options.kaleiroCamSky[2]);
    params.setParam("colorbar", options.showLut);
    params.setParam("autocalc_cam", options.autocalcCam);
    params.setParam("outfile", options.outputName);
    params.setParam("interpolation_mode", 0);
    params.setParam("simtype", 10);
    params.setParam("fov", options.camFov);
    params.setParam("ptypes", 1);
}

} // namespace

// options is the function's own copy, so changes made to it during the run do not reach the
// caller. imagesWritten may be null.
int kaleiroMain(QuarnoServerOptions options, const AppendColourTable& appendColourTable,
                std::vector<std::string>* imagesWritten)
{
    const StopFile stop;
    const JobTimer job;
    tstack_push("Setup");
    if (options.kaleiroParameterFile.empty())
        VELMAR_FAIL(kUnit, "usage: --kaleiro <parameter file>");
    paramfile params(options.kaleiroParameterFile, false);
    // This has to follow the loading of the file and precede the first use of params, or the
    // file's values would be used for these keys.
    overrideViewerKeys(params, options);

    std::vector<COLOURMAP> maps;
    // appendColourTable runs before the palette is copied, so entries it puts into options reach
    // the returned table. An empty function is skipped and the palette is taken as it stands.
    get_colourmaps(params, maps, [&options, &appendColourTable]() {
        if (appendColourTable)
            appendColourTable(options);
        ColourTableEntries table;
        table.red = options.paletteR;
        table.green = options.paletteG;
        table.blue = options.paletteB;
        return table;
    });
    tstack_pop("Setup");

    SceneViewerLink link;
    link.outputName = options.outputName;
    link.colorRangeFromSet = options.colorRangeFromSet;
    link.colorRangeToSet = options.colorRangeToSet;
    link.colorRangeFrom = options.colorRangeFrom;
    link.colorRangeTo = options.colorRangeTo;
    // The reader works on this function's options by reference, whereas the range and output name
    // above are copies taken at this point.
    link.readTable = [&options](paramfile& p, std::vector<particle_sim>& particles) {
        return quarno_reader(p, particles, options);
    };
    sceneMaker scenes(params, link);

    // The loop supplies the particles, picture, camera and brightness; the parameters and colour
    // maps are bound here, which keeps them the same objects for the scenes it renders.
    const SceneRenderer render = [&params, &maps](std::vector<particle_sim>& particles,
                                                  arr2<COLOUR>& pic, const vec3& campos,
                                                  const vec3& lookat, const vec3& sky,
                                                  float32 brightness) {
        host_rendering(params, particles, pic, campos, lookat, sky, maps, brightness);
    };
    // Names go to the caller as each file is written, so that a later scene
    // that fails leaves the caller knowing what is on disk.
    std::vector<std::string> unlisted;
    // Without a list from the caller the names go into a local one that is dropped on return, so
    // the loop has a list to write to in both cases.
    runSceneLoop(params, scenes, maps, render, stop, imagesWritten ? *imagesWritten : unlisted,
                 {options.kaleiroParameterFile, options.inputFile, options.inputFile + ".head"});
    return 0;
}

} // namespace quarno
