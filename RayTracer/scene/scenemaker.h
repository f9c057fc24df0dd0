#ifndef QUARNO_KALEIRO_SCENEMAKER_H
#define QUARNO_KALEIRO_SCENEMAKER_H

// The scene maker turns the renderer's parameter set and an optional scene
// file into the list of scenes of one job and hands them out one at a time:
// for each scene its parameter overrides are applied to the set, its
// particles are loaded (or taken over from the scene before), interpolated
// between two snapshots, normalised and possibly boosted, and its camera and
// output name are filled in.
//
// Scene file: one scene per used data line. A first line that starts with
// ten numbers is data (the keys are then camera_x camera_y camera_z
// lookat_x lookat_y lookat_z sky_x sky_y sky_z fidx); any other first line
// is a header naming the keys. scene_start data lines are skipped, then
// every scene_incr-th line is used; the scene number (base + four digits) is
// scene_start + k scene_incr. A scene file that yields no scene, a
// scene_incr below 1 and a scene file that is a directory, pipe or socket
// are refused. Consecutive scenes with the same fidx share one
// particle load. A non-zero EyeSeparation (degrees) turns every scene into
// a left and a right view ("left_" / "right_" before the file's name, after
// its directory).
//
// Keys written: every default a lookup used, the overrides of each scene,
// time (snapshot time), color_min<t> and color_max<t> (the first scene's
// colour range, kept by the scenes after it).
//
// Every failure is reported (velmar_failure__) and thrown as VelmarError.

#include <functional>
#include <string>
#include <vector>

#include "booster/booster.h"
#include "support/datatypes.h"
#include "support/paramfile.h"
#include "support/vec3.h"
#include "readers/particle_sim.h"

namespace quarno {

// What the viewer decides for the scenes of a job it hands over. The
// stand-alone program has none: its base name is the key outfile, it places
// no camera automatically and simtype 10 reads nothing.
struct SceneViewerLink {
    std::string outputName; // base of every scene's output name
    // The viewer's colour range, in the transformed scale (a logarithm under
    // color_log); a bound that is set replaces the data's for every type.
    bool colorRangeFromSet = false;
    bool colorRangeToSet = false;
    float32 colorRangeFrom = -1.0f;
    float32 colorRangeTo = -1.0f;
    // simtype 10: fills the particles from the viewer's table; false (after
    // its own message) when the table's data file cannot be opened.
    std::function<bool(paramfile&, std::vector<particle_sim>&)> readTable;
};

// How the loaded particles are brought to scale. Host: transformed, ranged
// and mapped into [0, 1], as the host rendering pass takes them. Device: the
// ranges are found and written into the parameter set (intensity_min<t> ...
// color_max<t>, cuda_doLogs) and the values left for the device pass to
// scale; the ranging is skipped when every type has all four keys.
enum class Normalisation { Host, Device };

class sceneMaker {
public:
    struct scene {
        paramfile overrides;    // silent; values as text
        std::string image_name; // output name without extension
        bool store_particles;   // keep a copy of the loaded particles
        bool use_stored_particles;

        scene(const std::string& name, bool store, bool use)
            : image_name(name), store_particles(store), use_stored_particles(use)
        {
        }
        scene(const paramfile& over, const std::string& name, bool store, bool use)
            : overrides(over), image_name(name), store_particles(store),
              use_stored_particles(use)
        {
        }
    };

    // The viewer's job. params must outlive the scene maker.
    sceneMaker(paramfile& params, const SceneViewerLink& viewer);
    // The stand-alone program's job: outfile is required.
    sceneMaker(paramfile& params, Normalisation normalisation);
    sceneMaker(const sceneMaker&) = delete;
    sceneMaker& operator=(const sceneMaker&) = delete;

    // False when no scene is left (nothing is touched then). Otherwise the
    // next scene's overrides are applied to the parameter set and every
    // output filled; boosted is touched only when the key boost is true.
    bool getNextScene(std::vector<particle_sim>& particles, std::vector<particle_sim>& boosted,
                      vec3& campos, vec3& lookat, vec3& sky, std::string& outfile);

    const std::vector<scene>& scenes() const { return scene_list; }
    // Writes the parameter log of the scene last handed out (the parameter
    // set as getNextScene left it) under its output name + ".log". The
    // caller writes it once the scene's image is complete, so that a scene
    // that fails leaves an older log of that name as it was. Returns the
    // name written; "" when there is none or it cannot be written (the log
    // is a note for the user, not an output the job depends on).
    std::string saveLog();

    // The steps of getNextScene, open for the tests.
    void fetchFiles(std::vector<particle_sim>& particles, double fidx);
    void particle_normalize(std::vector<particle_sim>& p, bool verbose) const;
    void particle_interpolate(std::vector<particle_sim>& p, double frac) const;
    // The exchange of snapshot partners between tasks; with one task (this
    // build's facade) both return at once.
    void MpiFetchRemoteParticles();
    void MpiStripRemoteParticles();

    // Camera from the particles' bounding box (integer bounds, looking along
    // -y); an empty set leaves the three vectors as they are.
    static void autoCamera(const std::vector<particle_sim>& p, float32 fovDegrees, vec3& campos,
                           vec3& lookat, vec3& sky);
    // Positions more than half a box from the look-at point move by a box.
    static void periodicWrap(std::vector<particle_sim>& p, double boxsize, const vec3& lookat);

    // Snapshot state, carried from scene to scene (open for the tests).
    int interpolation_mode = 0;
    double boxsize = 0;
    std::vector<particle_sim> p1, p2;
    std::vector<uint32> id1, id2, idx1, idx2;
    int file1 = -1, file2 = -1;
    double time1 = 0, time2 = 0;
    std::vector<vec3f> vel1, vel2;
    std::vector<particle_sim> stored_particles;

private:
    void buildSceneList(const std::string& base);
    void readSceneFile(const std::string& path, const std::string& base);
    void applyStereo();
    void readCamera(paramfile& from, vec3& campos, vec3& lookat, vec3& sky);
    void readSnapshots(int first, int second, double frac);
    void loadSnapshot(std::vector<particle_sim>& p, std::vector<uint32>& id,
                      std::vector<uint32>& idx, std::vector<vec3f>& vel, int snapshot,
                      double& time, int& held);
    bool rangingNeeded() const;
    void normalizeForHost(std::vector<particle_sim>& p, bool verbose) const;
    void normalizeForDevice(std::vector<particle_sim>& p, bool verbose) const;

    std::vector<scene> scene_list;
    int current_scene = -1;
    std::string log_name, log_text;
    paramfile& params;
    bool viewerJob;
    SceneViewerLink viewer;
    Normalisation normalisation;
    // The booster's mesh of the last boosted load and the run's generator.
    BoosterMesh mesh;
    BoosterRandom rng;
};

// ln(x + sqrt(1 + x x)) in double.
double my_asinh(double x);

} // namespace quarno

#endif
