// Times the ray-tracer's host rendering pass (projection, colouring,
// splatting) on a Plummer sphere of particles seen orthographically along
// z, once on one thread and once on every CPU, and checks that both images
// are the same bits. Optionally writes the same particles as an ASCII table
// (x y z m h rho) for SPLASH.
// Usage: bench_raytracer_host <particles> <resolution> [ascii dump path]
// Prints: particles, resolution, threads, seconds on one thread, seconds on
// all threads (best of 3 each), on one line.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/error_handling.h"
#include "scene/host_threads.h"
#include "scene/kaleiro_host.h"

using namespace quarno;

namespace {

// The sphere's scale radius; particles beyond 10 a are dropped, and the
// image spans -3 a to 3 a.
const double kScale = 1.0;
const double kHalfWidth = 3.0;

struct Sample {
    std::vector<particle_sim> particles;
    std::vector<float> density;
};

// A Plummer sphere of total mass 1: positions from the inverse of the
// cumulative mass, smoothing lengths from the local density so that about
// 50 neighbours fall within 2 h, as an SPH code would set them.
Sample plummer(long n)
{
    std::mt19937_64 gen(20261217);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double pi = 3.141592653589793;
    Sample s;
    s.particles.reserve(n);
    s.density.reserve(n);
    while (long(s.particles.size()) < n) {
        const double m = u(gen);
        const double r = kScale / std::sqrt(std::pow(m, -2.0 / 3.0) - 1.0);
        if (!(r < 10 * kScale))
            continue;
        const double cost = 2 * u(gen) - 1, phi = 2 * pi * u(gen);
        const double sint = std::sqrt(1 - cost * cost);
        const double rho =
            3.0 / (4 * pi * kScale * kScale * kScale) * std::pow(1 + r * r / (kScale * kScale), -2.5);
        const double h = std::cbrt(3.0 * 50.0 / (4 * pi * 8.0) * (1.0 / double(n)) / rho);
        s.particles.emplace_back(COLOUR(1.f, 1.f, 1.f), float(r * sint * std::cos(phi)),
                                 float(r * sint * std::sin(phi)), float(r * cost), float(h), 1.f, 0,
                                 true);
        s.density.push_back(float(rho));
    }
    return s;
}

bool writeAscii(const Sample& s, const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return false;
    const double mass = 1.0 / double(s.particles.size());
    bool ok = std::fprintf(file, "# x y z m h rho\n") > 0;
    for (std::size_t k = 0; ok && k < s.particles.size(); ++k) {
        const particle_sim& q = s.particles[k];
        ok = std::fprintf(file, "%.7g %.7g %.7g %.7g %.7g %.7g\n", q.x, q.y, q.z, mass, q.r,
                          s.density[k]) > 0;
    }
    return std::fclose(file) == 0 && ok;
}

struct Run {
    double seconds;
    arr2<COLOUR> image;
};

// Best of three host passes; the pass's console lines are discarded.
Run timePass(const Sample& s, int resolution, unsigned threads)
{
    paramfile params;
    params.setParam("xres", resolution);
    params.setParam("projection", false);
    params.setParam("minrad_pix", 0.0);
    std::vector<COLOURMAP> maps(1);
    maps[0].addVal(0, COLOUR(1, 1, 1));
    maps[0].sortMap();
    Run best{1e30, arr2<COLOUR>(resolution, resolution)};
    std::ostringstream sink;
    for (int run = 0; run < 3; ++run) {
        std::vector<particle_sim> p = s.particles;
        arr2<COLOUR> pic(resolution, resolution);
        std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
        const auto start = std::chrono::steady_clock::now();
        // Orthographic along +z: the view spans 2 F D = 2 kHalfWidth.
        host_rendering(params, p, pic, vec3(0, 0, -kHalfWidth), vec3(0, 0, 0), vec3(0, 1, 0), maps,
                       1.f, 90.0, threads);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::cout.rdbuf(saved);
        sink.str("");
        if (seconds < best.seconds) {
            best.seconds = seconds;
            best.image.swap(pic);
        }
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s <particles> <resolution> [ascii dump path]\n", argv[0]);
        return 2;
    }
    const long n = std::atol(argv[1]);
    const int resolution = std::atoi(argv[2]);
    if (n < 1 || resolution < 1) {
        std::fprintf(stderr, "%s: particles and resolution must be positive\n", argv[0]);
        return 2;
    }
    const Sample s = plummer(n);
    if (argc == 4 && !writeAscii(s, argv[3])) {
        std::fprintf(stderr, "%s: could not write %s\n", argv[0], argv[3]);
        return 1;
    }
    try {
        const unsigned all = availableHostCpus();
        const Run one = timePass(s, resolution, 1);
        const Run many = timePass(s, resolution, all);
        if (std::memcmp(one.image[0], many.image[0],
                        sizeof(COLOUR) * tsize(resolution) * tsize(resolution)) != 0) {
            std::fprintf(stderr, "%s: the images of 1 and %u threads differ\n", argv[0], all);
            return 1;
        }
        std::printf("%ld %d %u %.4f %.4f\n", n, resolution, all, one.seconds, many.seconds);
    } catch (const VelmarError& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
