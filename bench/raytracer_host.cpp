// The two halves of the ray-tracer benchmark that are not timed.
//
// write <snapshot> <particles>: a Plummer sphere of SPH gas particles of
// total mass 1 as a labelled-block (Gadget format 2) snapshot with the
// blocks HEAD, POS, VEL, ID, U, RHO, HSML and MOVH, the particle mass in the
// header. HSML is Gadget's kernel support radius 2 h, with h from the local
// density for about 50 neighbours within 2 h, as an SPH code would set it.
// MOVH is the particle mass over HSML: the ray-tracer's splat of intensity I
// and radius r holds I r, so this intensity makes every splat hold the
// particle's mass (times the radius factor).
//
// render <parameter file> <raw image>: the job kaleiro runs on that file,
// in this process and on the same code, writing the same image file; the
// rendered values before the 8-bit conversion (the summed splats of the
// red channel, column by column, float32) also go to the raw image, so
// that the picture can be compared as numbers with another renderer's.
// Prints the pixel count and the sum of the values.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "support/error_handling.h"
#include "support/paramfile.h"
#include "scene/kaleiro_host.h"
#include "scene/kaleiroutils.h"
#include "scene/scene_loop.h"
#include "scene/scenemaker.h"

using namespace quarno;

namespace {

// The sphere's scale radius; particles beyond 10 scale radii are dropped.
const double kScale = 1.0;
const double kCutoff = 10.0;

struct Gas {
    std::vector<float> pos, rho, hsml, movh;
};

Gas plummer(std::uint32_t n)
{
    std::mt19937_64 gen(20261217);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double pi = 3.141592653589793;
    Gas g;
    g.pos.reserve(3 * std::size_t(n));
    g.rho.reserve(n);
    g.hsml.reserve(n);
    g.movh.reserve(n);
    const double mass = 1.0 / double(n);
    while (g.rho.size() < n) {
        // Radius from the inverse of the enclosed mass.
        const double m = u(gen);
        const double r = kScale / std::sqrt(std::pow(m, -2.0 / 3.0) - 1.0);
        if (!(r < kCutoff * kScale))
            continue;
        const double cost = 2 * u(gen) - 1, phi = 2 * pi * u(gen);
        const double sint = std::sqrt(1 - cost * cost);
        const double rho = 3.0 / (4 * pi * kScale * kScale * kScale) *
                           std::pow(1 + r * r / (kScale * kScale), -2.5);
        g.pos.push_back(float(r * sint * std::cos(phi)));
        g.pos.push_back(float(r * sint * std::sin(phi)));
        g.pos.push_back(float(r * cost));
        g.rho.push_back(float(rho));
        const double h = std::cbrt(3.0 * 50.0 / (4 * pi * 8.0) * mass / rho);
        g.hsml.push_back(float(2 * h));
        g.movh.push_back(float(mass / (2 * h)));
    }
    return g;
}

bool put(std::FILE* f, const void* data, std::size_t bytes)
{
    return std::fwrite(data, 1, bytes, f) == bytes;
}

bool putRecord(std::FILE* f, const char* label, const void* data, std::uint32_t bytes)
{
    char tag[16];
    const std::uint32_t eight = 8, size = bytes + 8;
    std::memcpy(tag, &eight, 4);
    std::memcpy(tag + 4, label, 4);
    std::memcpy(tag + 8, &size, 4);
    std::memcpy(tag + 12, &eight, 4);
    return put(f, tag, 16) && put(f, &bytes, 4) && put(f, data, bytes) && put(f, &bytes, 4);
}

int writeSnapshot(const char* path, std::uint32_t n)
{
    const Gas g = plummer(n);
    std::vector<char> header(256, 0);
    const double mass = 1.0 / double(n);
    std::memcpy(&header[0], &n, 4);      // npart[0]: gas
    std::memcpy(&header[24], &mass, 8);  // massarr[0]
    std::memcpy(&header[96], &n, 4);     // npartTotal[0]
    const int files = 1;
    std::memcpy(&header[124], &files, 4);
    const double box = 2 * kCutoff * kScale;
    std::memcpy(&header[128], &box, 8);
    std::vector<float> zeros3(3 * std::size_t(n), 0.f), energy(n, 1.f);
    std::vector<std::uint32_t> ids(n);
    for (std::uint32_t k = 0; k < n; ++k)
        ids[k] = k + 1;
    std::FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::perror(path);
        return 1;
    }
    const std::uint32_t b3 = 12 * n, b1 = 4 * n;
    const bool ok = putRecord(f, "HEAD", header.data(), 256) &&
                    putRecord(f, "POS ", g.pos.data(), b3) &&
                    putRecord(f, "VEL ", zeros3.data(), b3) && putRecord(f, "ID  ", ids.data(), b1) &&
                    putRecord(f, "U   ", energy.data(), b1) &&
                    putRecord(f, "RHO ", g.rho.data(), b1) &&
                    putRecord(f, "HSML", g.hsml.data(), b1) &&
                    putRecord(f, "MOVH", g.movh.data(), b1);
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "could not write %s\n", path);
        std::remove(path);
        return 1;
    }
    return 0;
}

int renderJob(const char* parameterFile, const char* rawPath)
{
    const StopFile stop;
    const JobTimer job;
    paramfile params(parameterFile, false);
    std::vector<COLOURMAP> maps;
    get_colourmaps(params, maps);
    sceneMaker scenes(params, Normalisation::Host);
    arr2<COLOUR> raw;
    const SceneRenderer render = [&](std::vector<particle_sim>& particles, arr2<COLOUR>& pic,
                                     const vec3& campos, const vec3& lookat, const vec3& sky,
                                     float32 brightness) {
        host_rendering(params, particles, pic, campos, lookat, sky, maps, brightness);
        raw.fast_alloc(pic.size1(), pic.size2());
        std::memcpy(raw[0], pic[0], sizeof(COLOUR) * pic.size1() * pic.size2());
    };
    std::vector<std::string> written;
    runSceneLoop(params, scenes, maps, render, stop, written, {parameterFile});

    // The splats add minus their values.
    std::vector<float> values(raw.size1() * raw.size2());
    double sum = 0;
    for (tsize x = 0; x < raw.size1(); ++x)
        for (tsize y = 0; y < raw.size2(); ++y) {
            const float v = -raw[x][y].r;
            values[x * raw.size2() + y] = v;
            sum += v;
        }
    std::FILE* f = std::fopen(rawPath, "wb");
    const bool ok = f && put(f, values.data(), values.size() * sizeof(float));
    if (!f || std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "could not write %s\n", rawPath);
        return 1;
    }
    std::printf("%zu %.9g\n", values.size(), sum);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "write") {
        const long long n = std::atoll(argv[3]);
        if (n < 1 || n > 100000000) {
            std::fprintf(stderr, "%s: particles must be between 1 and 10^8\n", argv[0]);
            return 2;
        }
        return writeSnapshot(argv[2], std::uint32_t(n));
    }
    if (argc == 4 && std::string(argv[1]) == "render") {
        // The job's console report goes where kaleiro's would: not needed here.
        std::streambuf* saved = std::cout.rdbuf(nullptr);
        try {
            const int status = renderJob(argv[2], argv[3]);
            std::cout.rdbuf(saved);
            return status;
        } catch (const VelmarError&) {
            std::cout.rdbuf(saved);
            return 1;
        }
    }
    std::fprintf(stderr,
                 "usage: %s write <snapshot> <particles>\n"
                 "       %s render <parameter file> <raw image>\n",
                 argv[0], argv[0]);
    return 2;
}
