// What the seed writers (make_fuzz_seeds, make_fuzz_seeds_<group>) share:
// the byte builder (Bytes.h), the RAMSES CPU file several readers take,
// and the main that writes <dir>/<target>/<seed>.
#ifndef QUARNO_FUZZ_SEED_WRITER_H
#define QUARNO_FUZZ_SEED_WRITER_H

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "Bytes.h"

namespace seedwriter {

using filebytes::Bytes;
using filebytes::labelledBlock;

// The separator of a multi-file seed: the target cuts its input there.
const std::string kSep = "@@FILE@@";

struct Seed {
    std::string target, name, bytes;
};

// A RAMSES CPU file in host order: the eight header records, then
// positions, velocities, masses, identities and levels.
inline std::string ramsesCpuFile(std::int32_t ncpu, std::int32_t ndim, std::int32_t npart,
                                 bool doubleReals)
{
    Bytes out;
    const auto one = [&](std::int32_t v) { out.record(Bytes().i32(v)); };
    one(ncpu);
    one(ndim);
    one(npart);
    out.record(Bytes().put<std::int64_t>(12345).put<std::int64_t>(678));
    one(0);
    out.record(Bytes().f64(0.0));
    out.record(Bytes().f64(0.0));
    one(0);
    const auto reals = [&](double start) {
        Bytes r;
        for (std::int32_t i = 0; i < npart; ++i) {
            if (doubleReals)
                r.f64(start + i);
            else
                r.f32(static_cast<float>(start + i));
        }
        out.record(r);
    };
    for (int d = 0; d < ndim; ++d)
        reals(0.1 * (d + 1));
    for (int d = 0; d < ndim; ++d)
        reals(-0.5 * (d + 1));
    reals(1.0);
    Bytes ids, levels;
    for (std::int32_t i = 0; i < npart; ++i) {
        ids.i32(i + 1);
        levels.i32(7);
    }
    out.record(ids);
    out.record(levels);
    return out.data;
}

// The whole main of a seed writer: `program <dir>` writes each seed to
// <dir>/<target>/<name>; 2 for a wrong call, 1 when a seed cannot be written.
inline int writeSeeds(int argc, char** argv, const char* program, const std::vector<Seed>& seeds)
{
    if (argc != 2) {
        std::cerr << "usage: " << program << " <dir>" << std::endl;
        return 2;
    }
    const std::filesystem::path root = argv[1];
    for (const Seed& seed : seeds) {
        const std::filesystem::path dir = root / seed.target;
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        std::ofstream out(dir / seed.name, std::ios::binary | std::ios::trunc);
        out.write(seed.bytes.data(), static_cast<std::streamsize>(seed.bytes.size()));
        out.close();
        if (error || !out) {
            std::cerr << program << ": cannot write " << (dir / seed.name).string() << std::endl;
            return 1;
        }
    }
    return 0;
}

} // namespace seedwriter

#endif
