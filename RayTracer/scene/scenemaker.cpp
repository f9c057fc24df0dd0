// The scene list (scene file, reuse of a particle load, stereo pairs) and
// the hand-out of one scene: overrides, camera, particles, automatic camera,
// periodic wrap, booster selection and the parameter log.

#include "scene/scenemaker.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>

#include "FileIO.h"
#include "support/error_handling.h"
#include "support/input_files.h"
#include "support/math_utils.h"
#include "support/mpi_support.h"
#include "support/string_utils.h"
#include "scene/host_threads.h"
#include "scene/scenemaker_support.h"

namespace quarno {

namespace {

// Position matters here: readSceneFile pairs the n-th word of a data line with the n-th key, so
// these ten names must stay in the column order of a file without header.
const char kHeaderlessKeys[] =
    "camera_x camera_y camera_z lookat_x lookat_y lookat_z sky_x sky_y sky_z fidx";

// True when the line starts with ten numbers: a scene file without header.
bool startsWithTenNumbers(const std::string& line)
{
    // sscanf counts the conversions that succeeded, so a header line stops at its first word and
    // text after the tenth number is not looked at. A line with an eleventh column still passes
    // here and is refused later by the word count.
    double v[10];
    return std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1],
                       &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]) == 10;
}

// Returns the number of lines skipped, fewer than count at the file's end.
int64 skipLines(std::istream& in, int64 count)
{
    // A count of zero or less reads nothing, which is the usual case between scenes when
    // scene_incr is 1.
    std::string ignored;
    int64 skipped = 0;
    while (skipped < count && std::getline(in, ignored))
        ++skipped;
    return skipped;
}

// The prefix goes before the file's own name: a directory part stays where
// the user put the file.
std::string prefixedFileName(const std::string& prefix, const std::string& path)
{
    // For example "left_" and "out/img0003" give "out/left_img0003"; without a slash the insertion
    // point is 0 and the prefix simply leads.
    const std::string::size_type slash = path.rfind('/');
    const std::string::size_type at = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, at) + prefix + path.substr(at);
}

// A component of a scene's vector: the scene's own value, else the set's
// (required when no default is given); the scene then holds it.
double sceneValue(paramfile& scene, paramfile& params, const std::string& key)
{
    // The inner lookup is an argument and so runs first: the set is consulted even when the scene
    // has a value of its own.
    return scene.find<double>(key, params.find<double>(key));
}
double sceneValue(paramfile& scene, paramfile& params, const std::string& key, double deflt)
{
    return scene.find<double>(key, params.find<double>(key, deflt));
}

} // namespace

double my_asinh(double x) { return std::log(x + std::sqrt(1. + x * x)); }

sceneMaker::sceneMaker(paramfile& params_, const SceneViewerLink& viewer_)
    : params(params_), viewerJob(true), viewer(viewer_), normalisation(Normalisation::Host)
{
    // The list is built from the member copy, after all members are initialised. A bad scene file
    // therefore throws out of the constructor, before any scene is handed out.
    buildSceneList(viewer.outputName);
}

sceneMaker::sceneMaker(paramfile& params_, Normalisation normalisation_)
    : params(params_), viewerJob(false), normalisation(normalisation_)
{
    buildSceneList(params.find<std::string>("outfile"));
}

void sceneMaker::buildSceneList(const std::string& base)
{
    // An analysis run looks at the data once: no scene file, no stereo.
    if (params.find<bool>("AnalyzeSimulationOnly", false)) {
        // This returns before interpolation_mode is looked up, so an analysis run keeps its
        // initial value 0.
        scene_list.push_back(scene(base + intToString(0, 4), false, false));
        return;
    }
    const std::string sceneFile = params.find<std::string>("scene_file", std::string());
    // Looked up once for the whole job, before any scene's overrides reach the set.
    interpolation_mode = params.find<int>("interpolation_mode", 0);
    if (sceneFile.empty())
        scene_list.push_back(scene(base + intToString(0, 4), false, false));
    else
        readSceneFile(sceneFile, base);
    applyStereo();
}

void sceneMaker::readSceneFile(const std::string& path, const std::string& base)
{
    // Checked before the open, because opening a pipe for reading would block until something
    // writes to it.
    const std::string kind = unreadableInputKind(path);
    if (!kind.empty())
        VELMAR_FAIL(kSceneUnit, "could not open scene file '" + path + "': it is " + kind);
    std::ifstream in(path.c_str());
    if (!in)
        VELMAR_FAIL(kSceneUnit, "could not open scene file '" + path + "'");
    const int scene_start = params.find<int>("scene_start", 0);
    const int scene_incr = params.find<int>("scene_incr", 1);
    // Each scene needs a line of its own: a step of 0 or less would give
    // every scene one name, each image replacing the one before.
    if (scene_incr < 1)
        VELMAR_FAIL(kSceneUnit, "scene_incr must be at least 1 (" + dataToString(scene_incr) + ")");

    std::string line;
    std::getline(in, line);
    std::vector<std::string> keys;
    // Without a header the line just read is already the first scene, so the stream goes back to
    // the start to read it again as data. A one-line file without a final newline has set the
    // end-of-file flag by then, hence the clear.
    if (startsWithTenNumbers(line)) {
        split(kHeaderlessKeys, keys);
        in.clear();
        in.seekg(0);
    } else {
        split(line, keys);
    }
    if (mpiMgr.master()) {
        std::cout << "\nThe following parameters are dynamically modified by the scene file: \n";
        for (const std::string& key : keys)
            std::cout << key << " ";
        std::cout << std::endl;
    }

    const int64 skipped = skipLines(in, scene_start);
    int64 number = scene_start;
    while (std::getline(in, line)) {
        std::vector<std::string> words;
        split(line, words);
        // Keys and words are paired by index below, so the counts must agree. Lines that are
        // stepped over are not checked.
        if (words.size() != keys.size())
            VELMAR_FAIL(kSceneUnit, "ERROR in scene file detected, please check!  Quitting.");
        paramfile overrides;
        for (tsize i = 0; i < keys.size(); ++i)
            overrides.setParamString(keys[i], words[i]);

        // Only the snapshot index decides whether the particles of the scene
        // before can be taken over.
        bool reuse = false;
        const double fidx = overrides.find<double>("fidx", params.find<double>("fidx", 0.0));
        if (!scene_list.empty()) {
            // The scene before learns only now that its particles are needed again, so its flag is
            // set afterwards. For fidx 3, 3, 4 the first scene stores, the second reuses and the
            // third loads anew. The reference must not be used after the push_back below, which
            // may move the list.
            scene& last = scene_list.back();
            const double previous =
                last.overrides.find<double>("fidx", params.find<double>("fidx", 0.0));
            if (approx(fidx, previous, 1e-5)) {
                last.store_particles = true;
                reuse = true;
            }
        }
        scene_list.push_back(scene(overrides, base + intToString(number, 4), false, reuse));
        number += scene_incr;
        skipLines(in, int64(scene_incr) - 1);
    }
    // A job that would render nothing is refused rather than ending quietly.
    if (scene_list.empty() && skipped > 0)
        VELMAR_FAIL(kSceneUnit, "scene_start (" + dataToString(scene_start) +
                                    ") lies beyond the last scene of scene file '" + path + "'");
    if (scene_list.empty())
        VELMAR_FAIL(kSceneUnit, "scene file '" + path + "' holds no scene");
}

void sceneMaker::applyStereo()
{
    // One non-zero value, in the set or in any scene, makes every scene a pair. The loop must not
    // run when the set's value is non-zero: each lookup leaves its default in the scene, and a
    // stored 0 would then hide the set's value from sceneValue below.
    bool stereo = params.find<double>("EyeSeparation", 0.0) != 0.0;
    for (tsize i = 0; !stereo && i < scene_list.size(); ++i)
        stereo = scene_list[i].overrides.find<double>("EyeSeparation", 0.0) != 0.0;
    if (!stereo)
        return;

    std::vector<scene> pairs;
    pairs.reserve(2 * scene_list.size());
    for (const scene& s : scene_list) {
        // The left view loads (or takes over) the particles and keeps them
        // for the right view.
        pairs.push_back(scene(s.overrides, s.image_name, true, s.use_stored_particles));
        // The right view always reuses what the left one kept, and inherits the scene's own store
        // flag, so that a following scene with the same fidx can still take the particles over.
        pairs.push_back(scene(s.overrides, s.image_name, s.store_particles, true));
    }
    // All cameras are shifted here, while the set still holds the unshifted one. Done at hand-out,
    // a scene without camera keys would start from the right eye of the scene before.
    for (tsize i = 0; i < pairs.size(); i += 2) {
        scene& left = pairs[i];
        scene& right = pairs[i + 1];
        // The separation is an angle seen from the look-at point, turned into radians. At 2
        // degrees and a viewing distance of 100, each eye moves by 0.0349 * 100 * 0.5 = 1.745.
        const double eye =
            sceneValue(left.overrides, params, "EyeSeparation", 0.0) * 0.017453292519943295;
        vec3 lookat, campos, sky;
        const bool viewOrder = viewerJob;
        const auto component = [&](const char* prefix, int axis, bool required, double deflt) {
            const std::string key = std::string(prefix) + "xyz"[axis];
            return required ? sceneValue(left.overrides, params, key)
                            : sceneValue(left.overrides, params, key, deflt);
        };
        const auto readVector = [&](const char* prefix, bool required, const vec3& deflt) {
            double v[3] = {deflt.x, deflt.y, deflt.z};
            // The stand-alone program has always looked its components up
            // from z to x, which decides the key a failure names.
            for (int k = 0; k < 3; ++k) {
                const int axis = viewOrder ? k : 2 - k;
                v[axis] = component(prefix, axis, required, v[axis]);
            }
            return vec3(v[0], v[1], v[2]);
        };
        lookat = readVector("lookat_", true, vec3(0, 0, 0));
        campos = readVector("camera_", true, vec3(0, 0, 0));
        sky = readVector("sky_", false, vec3(0, 0, 1));

        const vec3 view = lookat - campos;
        // Perpendicular to both the sky vector and the view direction; its length is zero when the
        // two are parallel.
        const vec3 side = crossprod(sky, view);
        const double halfSeparation = eye * view.Length() * 0.5;
        vec3 offset(0, 0, 0);
        // With no separation, or with the camera at the look-at point, both views keep the same
        // camera and the direction of side is not needed. The negated comparison also catches a
        // NaN length.
        if (halfSeparation != 0.0) {
            if (!(side.Length() > 0.0))
                VELMAR_FAIL(kSceneUnit, "no stereo offset for '" + left.image_name +
                                            "': the sky vector is parallel to the view direction");
            offset = side / side.Length() * halfSeparation;
        }
        const vec3 leftCam = campos - offset, rightCam = campos + offset;
        left.overrides.setParam("camera_x", leftCam.x);
        left.overrides.setParam("camera_y", leftCam.y);
        left.overrides.setParam("camera_z", leftCam.z);
        // Only the camera is written to the right view. Values that sceneValue stored in the left
        // overrides reach it through the parameter set, because the left view is handed out first.
        right.overrides.setParam("camera_x", rightCam.x);
        right.overrides.setParam("camera_y", rightCam.y);
        right.overrides.setParam("camera_z", rightCam.z);
        // Both views start with the same image name; without the prefixes the second image and log
        // would replace the first.
        left.image_name = prefixedFileName("left_", left.image_name);
        right.image_name = prefixedFileName("right_", right.image_name);
    }
    scene_list.swap(pairs);
}

void sceneMaker::readCamera(paramfile& from, vec3& campos, vec3& lookat, vec3& sky)
{
    double c[3], l[3], s[3];
    const char* axes = "xyz";
    for (int k = 0; k < 3; ++k) {
        // The order affects only which missing key is reported first, as in applyStereo; the
        // values land in the same slots.
        const int axis = viewerJob ? k : 2 - k;
        c[axis] = from.find<double>(std::string("camera_") + axes[axis]);
    }
    for (int k = 0; k < 3; ++k) {
        const int axis = viewerJob ? k : 2 - k;
        l[axis] = from.find<double>(std::string("lookat_") + axes[axis]);
    }
    const double skyDefault[3] = {0, 0, 1};
    for (int k = 0; k < 3; ++k) {
        const int axis = viewerJob ? k : 2 - k;
        s[axis] = from.find<double>(std::string("sky_") + axes[axis], skyDefault[axis]);
    }
    campos = vec3(c[0], c[1], c[2]);
    lookat = vec3(l[0], l[1], l[2]);
    sky = vec3(s[0], s[1], s[2]);
}

bool sceneMaker::getNextScene(std::vector<particle_sim>& particles,
                              std::vector<particle_sim>& boosted, vec3& campos, vec3& lookat,
                              vec3& sky, std::string& outfile)
{
    // The index starts at -1 and stops at the largest int, so calls after the last scene keep
    // returning false without overflowing.
    if (current_scene < std::numeric_limits<int>::max())
        ++current_scene;
    if (tsize(current_scene) >= scene_list.size())
        return false;
    const scene& current = scene_list[tsize(current_scene)];
    // The overrides stay in the set for later scenes, and must be there before the camera, fidx
    // and the switches below are read.
    for (const auto& entry : current.overrides.getParams())
        params.setParamString(entry.first, entry.second);

    readCamera(params, campos, lookat, sky);
    outfile = current.image_name;
    fetchFiles(particles, params.find<double>("fidx", 0.0));

    // Needs the loaded particles, and must precede the wrap, which centres the box on the look-at
    // point chosen here.
    if (viewerJob && params.find<bool>("autocalc_cam", false))
        autoCamera(particles, params.find<float>("fov", 45.0f), campos, lookat, sky);
    if (params.find<bool>("periodic", true)) {
        if (mpiMgr.master())
            std::cout << " doing parallel box wrap " << boxsize << std::endl;
        periodicWrap(particles, boxsize, lookat);
    }
    if (params.find<bool>("boost", false)) {
        std::cout << "Boost!!!" << std::endl;
        // Runs after the wrap, so the selection sees the particles at their final positions.
        m_rotation(params, mesh, campos, lookat, sky);
        p_selector(particles, mesh, boosted);
    }
    // The text is taken now, so later changes to the set do not enter this scene's log. On tasks
    // other than the master the name stays empty and saveLog writes nothing.
    log_name.clear();
    log_text.clear();
    if (mpiMgr.master()) {
        log_name = outfile + ".log";
        for (const auto& entry : params.getParams())
            log_text += entry.first + "=" + entry.second + "\n";
    }
    return true;
}

void sceneMaker::autoCamera(const std::vector<particle_sim>& p, float32 fovDegrees, vec3& campos,
                            vec3& lookat, vec3& sky)
{
    if (p.empty())
        return;
    // Integer bounds, each truncated toward zero, as the camera has always
    // been placed.
    int lo[3], hi[3];
    const auto coord = [](const particle_sim& q, int axis) {
        return axis == 0 ? q.x : (axis == 1 ? q.y : q.z);
    };
    for (int axis = 0; axis < 3; ++axis)
        lo[axis] = hi[axis] = truncatedInt(coord(p[0], axis));
    for (const particle_sim& q : p)
        for (int axis = 0; axis < 3; ++axis) {
            const float32 v = coord(q, axis);
            // Each value is compared with the already truncated bound. For x values 2.7 and -3.9
            // the bounds become 2 and -3, the centre -1 / 2 = 0 and the half width 5 / 2 = 2.
            hi[axis] = truncatedInt(v > float32(hi[axis]) ? v : float32(hi[axis]));
            lo[axis] = truncatedInt(float32(lo[axis]) > v ? v : float32(lo[axis]));
        }
    // The sum is formed in 64 bits, since two large int bounds could overflow.
    const auto centre = [&](int axis) { return double((int64(hi[axis]) + lo[axis]) / 2); };
    lookat = vec3(centre(0), centre(1), centre(2));
    const int64 half = (int64(hi[0]) - lo[0]) / 2;
    const double t = std::tan(double(fovDegrees / 2.0f) * 0.0174532925);
    // The distance at which half the x extent fills half the field of view, measured from the
    // largest y. With half 100, fov 90 and hi[1] 50, the tangent is about 1 and the camera sits
    // near y = 150. The maximum below keeps it from falling under hi[1].
    const float32 d1 = float32(double(half) / t + double(hi[1]));
    const float32 d2 = float32(double(hi[1]));
    campos = vec3(lookat.x, double(d1 > d2 ? d1 : d2), lookat.z);
    sky = vec3(0, 0, 1);
}

void sceneMaker::periodicWrap(std::vector<particle_sim>& p, double boxsize, const vec3& lookat)
{
    const double half = boxsize / 2;
    // With a box of 100 and centre 10, 75 lies 65 away and moves to -25, while 60 is exactly half
    // a box away and stays. A coordinate more than one and a half boxes off remains outside after
    // its single move.
    const auto wrap = [&](float32& v, double centre) {
        if (double(v) - centre > half)
            v = float32(double(v) - boxsize);
        if (centre - double(v) > half)
            v = float32(double(v) + boxsize);
    };
    // Every particle on its own: contiguous shares on the threads.
    runInShares(p.size(), 65536, 0, [&](unsigned, tsize lo, tsize hi) {
        for (tsize k = lo; k < hi; ++k) {
            wrap(p[k].x, lookat.x);
            wrap(p[k].y, lookat.y);
            wrap(p[k].z, lookat.z);
        }
    });
}

std::string sceneMaker::saveLog()
{
    std::string name;
    // Swapping empties the members, so a second call before the next scene returns "" and writes
    // nothing, even if this write fails.
    name.swap(log_name);
    std::string text;
    text.swap(log_text);
    // Written whole beside the image or not at all: one cut short goes.
    if (name.empty() || !writeTextFile(name, text))
        return std::string();
    return name;
}

} // namespace quarno
