#ifndef QUARNO_KALEIRO_READER_FIXTURES_H
#define QUARNO_KALEIRO_READER_FIXTURES_H

// Writers of the readers' input files from their published layouts, and the
// small driver through which the tests run a reader as the scene maker
// would: a parameter set of entries and a simtype.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "../fuzz/Bytes.h"
#include "KaleiroTestSupport.h"
#include "support/paramfile.h"
#include "readers/reader.h"

namespace reader_test {

typedef std::map<std::string, std::string> Entries;

using filebytes::Bytes;
using filebytes::labelledBlock;

// The 256-byte Gadget-2 header.
struct GadgetHeader {
    std::uint32_t npart[6] = {0, 0, 0, 0, 0, 0};
    std::uint32_t nall[6] = {0, 0, 0, 0, 0, 0};
    double time = 0, boxsize = 0, omega = 0, lambda = 0, hubble = 0;

    std::string bytes(bool reversed) const
    {
        Bytes b(reversed);
        for (auto n : npart)
            b.put(n);
        for (int t = 0; t < 6; ++t)
            b.put(0.0); // massarr
        b.put(time).put(0.0).put(std::int32_t(0)).put(std::int32_t(0)); // redshift, flags
        for (auto n : nall)
            b.put(n);
        b.put(std::int32_t(0)).put(std::int32_t(0)); // flag_cooling, num_files
        b.put(boxsize).put(omega).put(lambda).put(hubble);
        return b.padTo(256).data;
    }
};

template <typename T> std::string valuesOf(const std::vector<T>& values, bool reversed)
{
    return Bytes(reversed).putAll(values).data;
}

// Runs the reader that simtype selects, as the scene maker does.
inline void runReader(int simtype, quarno::paramfile& params,
                      std::vector<quarno::particle_sim>& points)
{
    using namespace quarno;
    std::vector<uint32> id;
    std::vector<vec3f> vel;
    double time = 0, boxsize = 0;
    switch (simtype) {
    case 0: bin_reader_tab(params, points); break;
    case 1: bin_reader_block(params, points); break;
    case 2: gadget_reader(params, 0, points, id, vel, 0, time, boxsize); break;
    case 4: gadget_millenium_reader(params, points, 0, &time); break;
    case 6: mesh_reader(params, points); break;
    case 11: tipsy_reader(params, points); break;
    case 13: ramses_reader(params, points); break;
    default: FAIL() << "no reader for simtype " << simtype;
    }
}

// The particles a reader returns for the entries; its printing is kept
// from the test log.
inline std::vector<quarno::particle_sim> readParticles(int simtype, const Entries& entries)
{
    quarno::paramfile params(entries, false);
    std::vector<quarno::particle_sim> points;
    kaleiro_test::captureStreams([&] { runReader(simtype, params, points); });
    return points;
}

// Runs the reader on a vector that holds a particle of an earlier scene:
// it must fail with message from unit and leave no particle behind.
inline void expectRefusal(int simtype, const Entries& entries, const std::string& message,
                          const std::string& unit)
{
    quarno::paramfile params(entries, false);
    std::vector<quarno::particle_sim> points(
        3, quarno::particle_sim(quarno::COLOUR(1, 1, 1), 1, 2, 3, 4, 5, 0, true));
    kaleiro_test::expectFailure([&] { runReader(simtype, params, points); }, message, unit);
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(points.capacity(), 0u);
}

} // namespace reader_test

#endif
