// TIPSY snapshots: a 32-byte header, then the gas, dark-matter and star
// records, each a run of 4-byte floats (12, 9 and 11 of them).

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "support/arr.h"
#include "support/mpi_support.h"
#include "support/string_utils.h"
#include "readers/reader.h"
#include "readers/reader_support.h"

namespace quarno {

using namespace reader_detail;

namespace {

// Loads the configured groups of records from one snapshot into the particle array, each task
// taking its own part. The parameters are first turned into a checked list of entries, each naming
// a record kind and the columns to use. The header's three counts then fix where each kind begins
// and which records this task takes. Only after those ranges have been checked against the file is
// the output sized and filled, entry after entry, so the particles stand in list order, not file
// order.
constexpr char kUnit[] = "reader/tipsy_reader";
constexpr int kKinds = 3;
// Indexed by kind number, in the order the kinds have in the file; both the column check and the
// byte offsets rely on it.
const int kFields[kKinds] = {12, 9, 11}; // floats per gas, dark-matter and star record
const char* const kKindNames[kKinds] = {"gas", "dark-matter", "star"};

// The column table: positions, then the radius, intensity and colour
// fields of the entry being read (0-based, below 0 when not given).
enum Column { ColX, ColY, ColZ, ColR, ColI, ColC1, ColC2, ColC3, kColumns };

struct Entry {
    int kind = 0;
    int field[kColumns];
    float size_fac = 1.f;
};

// Copies the bytes out instead of casting the pointer, so the value may start at any offset in the
// buffer, whatever the alignment of T.
template <typename T> T decode(const unsigned char* bytes, bool swap)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    if (swap)
        byteswap(value);
    return value;
}

std::vector<Entry> readEntries(paramfile& params, int ptypes)
{
    if (ptypes < 0)
        VELMAR_FAIL(kUnit, "ptypes is " + std::to_string(ptypes) + ": it counts list entries");
    // With ptypes 0 the list is empty: the header is still read, but no records are, and the
    // output is sized to 0.
    std::vector<Entry> entries(static_cast<tsize>(ptypes));
    const char* const keys[kColumns] = {nullptr, nullptr, nullptr, "r_", "I_", "C1_", "C2_", "C3_"};
    for (int i = 0; i < ptypes; ++i) {
        const std::string n = dataToString(i);
        Entry& e = entries[tsize(i)];
        e.kind = params.find<int>("ptype" + n, 0);
        // Only three kinds have a record size and a place in the file.
        if (e.kind < 0 || e.kind >= kKinds)
            VELMAR_FAIL(kUnit, "ptype" + n + " is " + std::to_string(e.kind) +
                                   ": TIPSY kinds are 0 (gas), 1 (dark matter) and 2 (stars)");
        // Field 0 comes before the coordinates in all three kinds, so the position columns are
        // fixed and need no parameter.
        e.field[ColX] = 1;
        e.field[ColY] = 2;
        e.field[ColZ] = 3;
        for (int c = ColR; c < kColumns; ++c) {
            // Parameters count from 1: r_0=10 becomes index 9, which a gas record (12 fields) has
            // and a dark-matter record (9 fields) does not. A missing key gives -2 and an explicit
            // 0 gives -1; both mean not given.
            e.field[c] = params.find<int>(keys[c] + n, -1) - 1;
            if (e.field[c] >= kFields[e.kind])
                VELMAR_FAIL(kUnit, std::string(keys[c]) + n + " is " +
                                       std::to_string(e.field[c] + 1) + ": a " +
                                       kKindNames[e.kind] + " record has " +
                                       std::to_string(kFields[e.kind]) + " fields");
        }
        e.size_fac = params.find<float>("size_fac" + n, 1.f);
    }
    return entries;
}

} // namespace

void tipsy_reader(paramfile& params, std::vector<particle_sim>& points)
{
    replaceParticles(points, [&](std::vector<particle_sim>& out) {
        const float smooth = params.find<float>("smooth_factor", 1.f);
        const int ptypes = params.find<int>("ptypes", 1);
        const std::string infile = params.find<std::string>("infile");
        if (mpiMgr.master())
            std::cout << "TIPSY file format\n";
        const std::vector<Entry> entries = readEntries(params, ptypes);

        bifstream file;
        const bool swap = params.find<bool>("swap_endian", true);
        openOrFail(file, infile, swap, kUnit, "could not open input file '" + infile + "'");

        // Header: time (double), then total, dimension, gas, dark-matter and
        // star counts (int32 each) and 4 bytes of padding.
        unsigned char header[28];
        getChecked(file, header, sizeof header, kUnit, "the header");
        const double time = decode<double>(header, swap);
        // The total and the dimension are only printed; every offset below comes from the three
        // kind counts.
        const std::int32_t total = decode<std::int32_t>(header + 8, swap);
        const std::int32_t ndim = decode<std::int32_t>(header + 12, swap);
        // Held in 64 bits because byte offsets outgrow 32: 100 million gas records already take
        // 4.8 billion bytes.
        int64 count[kKinds];
        for (int k = 0; k < kKinds; ++k) {
            count[k] = decode<std::int32_t>(header + 16 + 4 * k, swap);
            if (count[k] < 0)
                VELMAR_FAIL(kUnit, "The header of '" + infile + "' gives the negative " +
                                       kKindNames[k] + " count " + std::to_string(count[k]));
        }
        if (mpiMgr.master())
            std::cout << "File containing " << total << " particles\n " << ndim << " dim\n "
                      << count[0] << " gas\n " << count[1] << " DM\n " << count[2]
                      << " stars\n at time " << time << "\n";

        // This task's share of each kind.
        int64 shareCount[kKinds] = {0, 0, 0}, shareFirst[kKinds] = {0, 0, 0};
        int64 npart = 0;
        for (const Entry& e : entries) {
            int64 begin = 0, end = 0;
            mpiMgr.calcShare(0, count[e.kind], begin, end);
            // Two entries of the same kind store the same share again, but npart grows for each,
            // since each entry fills its own particles.
            shareCount[e.kind] = end - begin;
            shareFirst[e.kind] = begin;
            std::cout << "MYEND " << end << "  MYBEGIN " << begin << "\n";
            npart += end - begin;
        }
        std::cout << "npart = " << npart << "\n";

        // The kinds' records follow each other: gas, dark matter, stars.
        const int64 kindStart[kKinds] = {0, count[0] * 12 * 4,
                                         (count[0] * 12 + count[1] * 9) * 4};
        // Counts beyond the file are refused before the particles are
        // allocated.
        for (const Entry& e : entries)
            checkRoom(file, 32 + kindStart[e.kind] + shareFirst[e.kind] * kFields[e.kind] * 4,
                      std::uint64_t(shareCount[e.kind]), std::uint64_t(kFields[e.kind]) * 4,
                      kUnit, std::string(kKindNames[e.kind]) + " records");
        resizeFresh(out, tsize(npart));
        tsize slot = 0;
        for (tsize i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            const int n = kFields[e.kind];
            const int* c = e.field;
            // Green and blue are used only as a pair: if either column is missing both become 0,
            // and C1 alone fills the red channel.
            const bool rgb = c[ColC2] >= 0 && c[ColC3] >= 0;
            const float fac = e.size_fac;
            const std::string what = std::string(kKindNames[e.kind]) + " records";
            // An absolute seek for each entry lets the list name kinds in any order or repeat
            // them. It also steps over the header padding, which was not read.
            seekChecked(file, 32 + kindStart[e.kind] + shareFirst[e.kind] * n * 4, kUnit, what);
            const tsize records = tsize(shareCount[e.kind]);
            readElements<float>(file, records, tsize(n), 1, records, kUnit, what,
                                [&](tsize k, const float* v) {
                                    // slot is the number of particles filled by earlier entries,
                                    // so k restarts at 0 for each entry without overwriting them.
                                    particle_sim& p = out[slot + k];
                                    p.x = v[c[ColX]];
                                    p.y = v[c[ColY]];
                                    p.z = v[c[ColZ]];
                                    // size_fac scales only a radius read from the file; the
                                    // smooth_factor fallback is used as it stands.
                                    p.r = c[ColR] < 0 ? smooth : fac * v[c[ColR]];
                                    p.I = c[ColI] < 0 ? 0.5f : v[c[ColI]];
                                    p.e.r = c[ColC1] < 0 ? 1.f : v[c[ColC1]];
                                    p.e.g = rgb ? v[c[ColC2]] : 0.f;
                                    p.e.b = rgb ? v[c[ColC3]] : 0.f;
                                    // The type is the entry's place in the parameter list, not its
                                    // TIPSY kind, so two entries of one kind stay distinguishable.
                                    p.type = std::uint16_t(i);
                                    p.active = false;
                                });
            slot += records;
        }
        file.close();
    });
}

} // namespace quarno
