// The ray-tracer's scene file: the scene maker's list (sceneMaker built by
// the stand-alone program's constructor), then the first scenes handed out
// (getNextScene), each loading a fixed file of eight particles through the
// binary reader and ranging them. Option byte first:
//   bits 0-1  scene_start: 0, 1, 2, 5
//   bits 2-3  scene_incr: 1, 2, 3, 0
//   bit 4     EyeSeparation 2 in the parameter set (stereo pairs)
//   bit 5     hand out the scenes
//   bit 6     normalisation for the device (else for the host)
//   bit 7     ptypes 2 (else 1; the file's particles are of type 0)
// Scenes are only handed out when no scene names a key that picks files,
// the reader or the booster, or sizes the type lists (those belong to the
// reader targets).
// Checks: a refusal is a VelmarError; the list holds at most one scene per
// data line (two in stereo), each named by the base and four digits (with
// "left_" or "right_" before the file's name, after the base's directory,
// in stereo); getNextScene hands out exactly
// the listed scenes under their names, then says no more.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KaleiroTarget.h"
#include "scene/scenemaker.h"

namespace {

const char* const kHeldKeys[] = {"infile", "simtype", "scene_file", "outfile", "boost",
                                 "snapdir", "datadir", "ptypes", "interpolation_mode",
                                 "num_blocks"};

bool picksFilesOrSizes(const std::string& key)
{
    for (const char* held : kHeldKeys)
        if (key.compare(0, std::strlen(held), held) == 0)
            return true;
    return false;
}

// The file's name: what follows the last "/".
std::string fileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool nameFits(const std::string& name, const std::string& base, bool stereo)
{
    const std::string::size_type directory = base.size() - fileNameOf(base).size();
    if (name.compare(0, directory, base, 0, directory) != 0)
        return false;
    std::string rest = name.substr(directory);
    const std::string file = base.substr(directory);
    if (stereo) {
        if (rest.compare(0, 5, "left_") == 0)
            rest = rest.substr(5);
        else if (rest.compare(0, 6, "right_") == 0)
            rest = rest.substr(6);
        else
            return false;
    }
    if (rest.compare(0, file.size(), file) != 0 || rest.size() != file.size() + 4)
        return false;
    return rest.find_first_not_of("-0123456789", file.size()) == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int kStart[] = {0, 1, 2, 5};
    static const int kIncr[] = {1, 2, 3, 0};
    const uint8_t option = fuzz::takeOptionByte(data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);

    fuzz::resetScratch();
    const std::string sceneFile = fuzz::scratchPath("scenes.txt");
    fuzz::writeFile(sceneFile, text);
    // Eight particles of four floats: x y z colour.
    std::string particles;
    for (int k = 0; k < 32; ++k) {
        const float v = float(k % 7) - 2.5f;
        particles.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    const std::string particleFile = fuzz::scratchPath("particles.bin");
    fuzz::writeFile(particleFile, particles);

    const std::string base = fuzz::scratchPath("out/scene");
    quarno::paramfile params;
    params.setParamString("outfile", base);
    params.setParamString("scene_file", sceneFile);
    params.setParam("scene_start", kStart[option & 3]);
    params.setParam("scene_incr", kIncr[(option >> 2) & 3]);
    const bool stereoSet = option & 16;
    if (stereoSet)
        params.setParamString("EyeSeparation", "2");
    params.setParamString("simtype", "0");
    params.setParamString("infile", particleFile);
    params.setParamString("swap_endian", "F");
    params.setParamString("num_blocks", "4");
    params.setParamString("x", "1");
    params.setParamString("y", "2");
    params.setParamString("z", "3");
    params.setParamString("C1", "4");
    params.setParamString("ptypes", option & 128 ? "2" : "1");
    for (const char* key : {"camera_x", "camera_y", "camera_z", "lookat_x", "lookat_y"})
        params.setParamString(key, "0");
    params.setParamString("camera_y", "-10");
    params.setParamString("lookat_z", "0.5");

    const quarno::Normalisation normalisation =
        option & 64 ? quarno::Normalisation::Device : quarno::Normalisation::Host;
    std::vector<quarno::sceneMaker::scene> scenes;
    try {
        quarno::sceneMaker maker(params, normalisation);
        scenes = maker.scenes();
        fuzz::trace(std::to_string(scenes.size()) + " scenes");
        std::size_t lines = 1;
        for (char c : text)
            lines += c == '\n';
        bool stereo = false;
        for (const auto& s : scenes)
            stereo = stereo || fileNameOf(s.image_name).compare(0, 5, "left_") == 0;
        if (scenes.size() > lines * (stereo ? 2 : 1))
            fuzz::fail(std::to_string(scenes.size()) + " scenes from " + std::to_string(lines) +
                       " lines");
        bool handOut = (option & 32) != 0;
        for (const auto& s : scenes) {
            if (!nameFits(s.image_name, base, stereo))
                fuzz::fail("a scene is named '" + s.image_name + "'");
            for (const auto& entry : s.overrides.getParams())
                handOut = handOut && !picksFilesOrSizes(entry.first);
        }
        if (!handOut)
            return 0;
        std::vector<quarno::particle_sim> loaded, boosted;
        quarno::vec3 campos, lookat, sky;
        std::string outfile;
        const std::size_t shown = scenes.size() < 4 ? scenes.size() : 4;
        for (std::size_t k = 0; k < shown; ++k) {
            if (!maker.getNextScene(loaded, boosted, campos, lookat, sky, outfile))
                fuzz::fail("scene " + std::to_string(k) + " of " +
                           std::to_string(scenes.size()) + " was not handed out");
            if (outfile != scenes[k].image_name)
                fuzz::fail("scene " + std::to_string(k) + " came out as '" + outfile + "'");
            if (loaded.size() != 8)
                fuzz::fail("scene " + std::to_string(k) + " holds " +
                           std::to_string(loaded.size()) + " particles, not 8");
        }
        if (shown == scenes.size() &&
            maker.getNextScene(loaded, boosted, campos, lookat, sky, outfile))
            fuzz::fail("a scene beyond the list was handed out");
    } catch (const quarno::VelmarError& e) {
        fuzz::trace(std::string("refused: ") + e.what());
    }
    return 0;
}
