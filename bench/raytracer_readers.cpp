// The ray-tracer's labelled-block reader on a large snapshot.
//   bench_raytracer_readers write <path> <particles>
//     writes a labelled-block snapshot of dark-matter particles with the
//     blocks HEAD, POS, VEL, ID and HSML (host byte order);
//   bench_raytracer_readers read <infile>
//     reads <infile>000 with gadget_reader as an interpolating scene does (positions,
//     velocities, ids, smoothing lengths as radii) three times and prints
//     the best wall time in seconds and the particle count.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "support/error_handling.h"
#include "support/paramfile.h"
#include "readers/reader.h"

namespace {

void put32(std::string& out, uint32_t value) { out.append(reinterpret_cast<const char*>(&value), 4); }

bool putLabel(std::FILE* file, const char* label, uint64_t bytes)
{
    // The 20 bytes are one whole record followed by the start of the next. The whole record is
    // framed by its length, 8, on both sides and holds the label and the size of the data record
    // with its two 4-byte markers. For POS with 10 particles the values are 8, the label, 128, 8
    // and 120. The caller must then write exactly the announced bytes and the closing marker.
    std::string record;
    put32(record, 8);
    record.append(label, 4);
    put32(record, static_cast<uint32_t>(bytes + 8));
    put32(record, 8);
    put32(record, static_cast<uint32_t>(bytes));
    return std::fwrite(record.data(), 1, record.size(), file) == record.size();
}

// One labelled block of width 4-byte values per particle, written in slices.
template <typename Fill>
bool putBlock(std::FILE* file, const char* label, uint64_t particles, int width, Fill fill)
{
    const uint64_t bytes = 4 * particles * static_cast<uint64_t>(width);
    if (!putLabel(file, label, bytes))
        return false;
    const uint64_t slice = 1 << 18;
    std::vector<uint32_t> values(slice * static_cast<uint64_t>(width));
    // The last slice is short: 600000 particles go out as 262144, 262144 and 75712, so one buffer
    // of a single slice serves any count.
    for (uint64_t first = 0; first < particles; first += slice) {
        const uint64_t n = std::min(slice, particles - first);
        for (uint64_t i = 0; i < n; ++i)
            for (int c = 0; c < width; ++c)
                values[i * width + c] = fill(first + i, c);
        // One item is a particle's whole group of values, so the result compares directly with n.
        if (std::fwrite(values.data(), 4 * width, n, file) != n)
            return false;
    }
    std::string end;
    put32(end, static_cast<uint32_t>(bytes));
    return std::fwrite(end.data(), 1, 4, file) == 4;
}

uint32_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

int writeSnapshot(const char* path, uint64_t particles)
{
    // The limit follows from the widest blocks, three 4-byte values per particle, whose byte count
    // has to fit the 32-bit record markers. It works out at 178956970 particles.
    if (particles == 0 || 12 * particles > 0x7fffffffu) {
        std::fprintf(stderr, "particles must be between 1 and %u\n", 0x7fffffffu / 12);
        return 2;
    }
    std::FILE* file = std::fopen(path, "wb");
    if (!file) {
        std::perror(path);
        return 1;
    }
    std::string header(256, '\0');
    const uint32_t count = static_cast<uint32_t>(particles);
    std::memcpy(&header[4], &count, 4);   // npart[1]
    std::memcpy(&header[100], &count, 4); // nall[1]
    const double box = 100.0;
    std::memcpy(&header[128], &box, 8);
    // From here ok carries the first failure forward: the && skips the remaining blocks, but
    // control still reaches the fclose below.
    bool ok = putLabel(file, "HEAD", 256);
    // putLabel wrote the data record's leading marker.
    std::string head = header;
    put32(head, 256);
    ok = ok && std::fwrite(head.data(), 1, head.size(), file) == head.size();
    ok = ok && putBlock(file, "POS ", particles, 3, [](uint64_t p, int c) {
        return bitsOf(static_cast<float>(p % 100000) * 0.001f + static_cast<float>(c));
    });
    ok = ok && putBlock(file, "VEL ", particles, 3, [](uint64_t p, int c) {
        // Particle 1000 gets 1000 % 977 = 23, so its components are 23, -77 and -177.
        return bitsOf(static_cast<float>(p % 977) - 100.0f * static_cast<float>(c));
    });
    ok = ok && putBlock(file, "ID  ", particles, 1,
                        [](uint64_t p, int) { return static_cast<uint32_t>(p + 1); });
    ok = ok && putBlock(file, "HSML", particles, 1, [](uint64_t p, int) {
        // The values run from 0.01 to 0.022 and are never zero, which the radius check in
        // readSnapshot depends on.
        return bitsOf(0.01f + static_cast<float>(p % 13) * 0.001f);
    });
    // fclose comes first in the condition so that the file is closed after a failed block too, and
    // so that an error in flushing the last buffered bytes counts as a failure.
    if (std::fclose(file) != 0 || !ok) {
        std::perror(path);
        return 1;
    }
    return 0;
}

int readSnapshot(const std::string& path)
{
    using namespace quarno;
    // These settings mirror writeSnapshot: one file, particles of type 1 as in the header's slot
    // 1, and radii taken from the HSML block.
    const std::map<std::string, std::string> keys = {
        {"infile", path},      {"numfiles", "1"},        {"AnalyzeSimulationOnly", "F"},
        {"ptype0", "1"},       {"size_fix0", "0"},       {"size_label0", "HSML"},
        {"id_label", "ID"}};
    double best = 1e30;
    std::size_t count = 0;
    for (int run = 0; run < 3; ++run) {
        // Parameters and vectors are new in each run and built before the clock starts, so no run
        // profits from memory allocated by an earlier one.
        paramfile params(keys, false);
        std::vector<particle_sim> p;
        std::vector<uint32> id;
        std::vector<vec3f> vel;
        double time = 0, boxsize = 0;
        // The reader's progress lines would be timed too: they are few.
        const auto start = std::chrono::steady_clock::now();
        try {
            gadget_reader(params, 2, p, id, vel, 0, time, boxsize);
        } catch (const VelmarError&) {
            return 1;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds);
        count = p.size();
        // The test for zero must stay first, because p[count - 1] needs at least one particle. The
        // last radius is the one a short read of HSML would miss.
        if (count == 0 || id.size() != count || vel.size() != count || p[count - 1].r <= 0.f) {
            std::cerr << "the snapshot was not read whole" << std::endl;
            return 1;
        }
    }
    std::printf("%.4f %zu\n", best, count);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Text that is not a number converts to 0, which writeSnapshot refuses with its range message.
    if (argc == 4 && std::strcmp(argv[1], "write") == 0)
        return writeSnapshot(argv[2], std::strtoull(argv[3], nullptr, 10));
    if (argc == 3 && std::strcmp(argv[1], "read") == 0)
        return readSnapshot(argv[2]);
    std::fprintf(stderr, "usage: %s write <path> <particles> | read <path>\n", argv[0]);
    return 2;
}
