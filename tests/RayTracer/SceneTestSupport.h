#ifndef QUARNO_KALEIRO_SCENE_TEST_SUPPORT_H
#define QUARNO_KALEIRO_SCENE_TEST_SUPPORT_H

// Helpers of the scene tests: particle files for the row-wise binary reader,
// parameter sets of entries, and the outputs of a scene.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "KaleiroTestSupport.h"
#include "ReaderFixtures.h"
#include "TestSupport.h"
#include "support/paramfile.h"
#include "scene/scenemaker.h"

namespace quarno {}
using namespace quarno;

namespace scene_test {

typedef std::map<std::string, std::string> Entries;

struct Point {
    float x, y, z, c;
};

// A row-wise binary particle file (simtype 0) of x, y, z, C1 in the host's
// byte order, and the keys that read it.
inline Entries binaryParticles(const std::string& path, const std::vector<Point>& points)
{
    std::string bytes;
    for (const Point& p : points) {
        const float row[4] = {p.x, p.y, p.z, p.c};
        bytes.append(reinterpret_cast<const char*>(row), sizeof row);
    }
    quarno_test::writeFile(path, bytes);
    return {{"simtype", "0"}, {"infile", path}, {"num_blocks", "4"}, {"x", "1"},
            {"y", "2"},       {"z", "3"},       {"C1", "4"},         {"swap_endian", "F"}};
}

// One particle of a snapshot.
struct Body {
    quarno::uint32 id;
    float x;
    float c = 0.5f; // colour, radius and intensity in the interpolation tests
};

// A one-file labelled-block snapshot (simtype 2) of gas particles at
// (x, 0, 0) with ids, in a box of 1000.
inline void writeSnapshot(const std::string& path, double time, const std::vector<Body>& bodies)
{
    reader_test::GadgetHeader h;
    h.npart[0] = h.nall[0] = quarno::uint32(bodies.size());
    h.time = time;
    h.boxsize = 1000;
    h.omega = 0.3;
    h.lambda = 0.7;
    h.hubble = 0.7;
    reader_test::Bytes file, pos, id;
    for (const Body& b : bodies) {
        pos.put(b.x).put(0.0f).put(0.0f);
        id.put(b.id);
    }
    reader_test::labelledBlock(file, "HEAD", h.bytes(false));
    reader_test::labelledBlock(file, "POS", pos.data);
    reader_test::labelledBlock(file, "ID", id.data);
    quarno_test::writeFile(path, file.data);
}

inline Entries merged(Entries a, const Entries& b)
{
    for (const auto& e : b)
        a[e.first] = e.second;
    return a;
}

// The camera every scene needs.
inline Entries cameraKeys()
{
    return {{"camera_x", "0"}, {"camera_y", "-10"}, {"camera_z", "0"},
            {"lookat_x", "0"}, {"lookat_y", "0"},   {"lookat_z", "0"}};
}

// What getNextScene handed out.
struct Scene {
    bool given = false;
    std::vector<quarno::particle_sim> particles, boosted;
    quarno::vec3 campos{0, 0, 0}, lookat{0, 0, 0}, sky{0, 0, 0};
    std::string name;
    std::string out;
};

inline Scene nextScene(quarno::sceneMaker& maker)
{
    Scene s;
    s.out = kaleiro_test::captureStreams([&] {
                s.given = maker.getNextScene(s.particles, s.boosted, s.campos, s.lookat, s.sky,
                                             s.name);
            }).out;
    return s;
}

inline quarno::SceneViewerLink viewerLink(const std::string& base)
{
    quarno::SceneViewerLink link;
    link.outputName = base;
    return link;
}

} // namespace scene_test

#endif
