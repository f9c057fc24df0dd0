#ifndef QUARNO_KALEIRO_SCENE_LOOP_H
#define QUARNO_KALEIRO_SCENE_LOOP_H

// The scene loop that the viewer's ray-tracer entry and the stand-alone
// program share: for every scene the scene maker hands out, render the
// particles into a float image, turn it into intensities (a_eq_e), draw the
// colour bars, write one image file and print the timing report; a stop file
// ends the loop after the current scene.
//
// Keys read per scene: a_eq_e (T), xres (800), yres (xres), boost (F),
// colorbar (F), AnalyzeSimulationOnly (required; the scene maker stores it),
// pictype (0: TGA, 2: binary PPM, 3: run-length TGA; 1 and any other value
// are refused before a file is written).

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "support/arr.h"
#include "support/colour.h"
#include "support/paramfile.h"
#include "support/vec3.h"
#include "scene/anything_map.h"
#include "scene/scenemaker.h"
#include "readers/particle_sim.h"

namespace quarno {

// The file "stop" in the working directory asks a running job to end after
// the current scene. Only a file written since the job started counts: one
// left over from an earlier job is neither obeyed nor deleted.
class StopFile {
public:
    // The job starts now.
    StopFile();
    // The job started at start (tests).
    explicit StopFile(const struct timespec& start) : start_(start) {}
    bool requested() const;

private:
    // Read from the clock that stamps file times, so that a file written
    // right after the start never looks older than it.
    struct timespec start_;
};

// Renders one scene's particles into pic (cleared by the renderer).
typedef std::function<void(std::vector<particle_sim>& particles, arr2<COLOUR>& pic,
                           const vec3& campos, const vec3& lookat, const vec3& sky,
                           float32 brightness)>
    SceneRenderer;

// Runs every scene; appends the name of every image file written to
// written. Before the first scene is rendered, every scene's settings and
// output names are checked (checkScenes). Failures pass through as
// VelmarError, after the images and parameter logs of this loop were
// removed and their names taken back from written. inputs: the files the
// job reads that the parameter set does not name (its own file, the
// viewer's table).
void runSceneLoop(paramfile& params, sceneMaker& scenes, std::vector<COLOURMAP>& maps,
                  const SceneRenderer& render, const StopFile& stop,
                  std::vector<std::string>& written,
                  const std::vector<std::string>& inputs = std::vector<std::string>());

// Refuses, before anything is rendered, a job that would fail or do harm on
// the way: for every scene, with the overrides of the scenes up to it
// applied to a copy of params, a simtype that names no reader (below 0 or
// above 13), fov outside (0, 180), xres or yres below 1, an output (image
// or parameter log) whose directory is missing, and an output that is the
// same file as one of the job's inputs (inputs, scene_file, palette<t>,
// infile of the set and of every scene). params itself is left unchanged.
void checkScenes(const paramfile& params, const sceneMaker& scenes,
                 const std::vector<std::string>& inputs);

// The parameter log that the loop writes beside one of its images.
std::string sceneLogOf(const std::string& imageName);

// Opens the job's root timer section; the destructor closes it and whatever
// the job left open below it, however the job ends, so that every job's
// report has the same depth.
class JobTimer {
public:
    JobTimer();
    ~JobTimer();
    JobTimer(const JobTimer&) = delete;
    JobTimer& operator=(const JobTimer&) = delete;
};

} // namespace quarno

#endif
