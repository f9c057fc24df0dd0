// Headerless binary particle files of 4-byte floats, K quantities per
// particle: row-wise (one record of K values per particle) or column-wise
// (one block of every particle's value per quantity).

#include <iostream>
#include <string>

#include "support/arr.h"
#include "support/mpi_support.h"
#include "readers/reader.h"
#include "readers/reader_support.h"

namespace quarno {

using namespace reader_detail;

namespace {

constexpr char kUnit[] = "reader/bin_reader";

// The quantity table's order: each entry is a 0-based column, below 0 when
// the quantity is not given (a key of 0 gives -1, a key left out -2).
enum Quantity { QX, QY, QZ, QR, QI, QC1, QC2, QC3, kQuantities };
const char* const kKeys[kQuantities] = {"x", "y", "z", "r", "I", "C1", "C2", "C3"};
const char* const kEchoNames[kQuantities] = {"x  ", "y  ", "z  ", "r  ",
                                             "I  ", "C1 ", "C2 ", "C3 "};

// What the preparation settles for both layouts.
struct BinInput {
    bifstream file;
    arr<int> column;   // the quantity table
    int K = 0;         // quantities per particle
    int64 first = 0;   // this task's first particle
    int64 count = 0;   // this task's particles
    int64 N = 0;       // particles in the file
    float smooth = 1.f;
};

void bin_reader_prep(paramfile& params, BinInput& in)
{
    const bool swap = params.find<bool>("swap_endian", true);
    in.smooth = params.find<float>("smooth_factor", 1.f);
    const std::string infile = params.find<std::string>("infile");
    openOrFail(in.file, infile, swap, kUnit, "could not open input file '" + infile + "'");
    in.K = params.find<int>("num_blocks");

    in.column.alloc(kQuantities);
    const bool required[kQuantities] = {true, true, true, false, false, true, false, false};
    for (int q = 0; q < kQuantities; ++q)
        in.column[q] = (required[q] ? params.find<int>(kKeys[q])
                                    : params.find<int>(kKeys[q], -1)) - 1;

    if (mpiMgr.master()) {
        std::cout << "Input data file name: " << infile << std::endl;
        std::cout << "Number of columns " << in.K << std::endl;
        for (int q = 0; q < kQuantities; ++q)
            std::cout << kEchoNames[q] << "value in column " << in.column[q] << std::endl;
    }

    // A column beyond the record would be read from outside the buffer or
    // from beyond the file.
    if (in.K <= 0)
        VELMAR_FAIL(kUnit, "num_blocks is " + std::to_string(in.K) + " for '" + infile +
                               "': a particle has at least one column");
    for (int q = 0; q < kQuantities; ++q)
        if (in.column[q] >= in.K)
            VELMAR_FAIL(kUnit, std::string("Column ") + kKeys[q] + " = " +
                                   std::to_string(in.column[q] + 1) + " is above the " +
                                   std::to_string(in.K) + " columns of '" + infile + "'");

    in.N = fileSize(in.file, kUnit) / (int64(in.K) * 4);
    int64 end = 0;
    mpiMgr.calcShare(0, in.N, in.first, end);
    in.count = end - in.first;
}

void bin_reader_finish(std::vector<particle_sim>& points, bifstream& file)
{
    for (particle_sim& p : points) {
        p.type = 0;
        p.active = false;
    }
    file.close();
}

} // namespace

void bin_reader_tab(paramfile& params, std::vector<particle_sim>& points)
{
    replaceParticles(points, [&](std::vector<particle_sim>& out) {
        if (mpiMgr.master())
            std::cout << "TABULAR BINARY FILE" << std::endl;
        BinInput in;
        bin_reader_prep(params, in);
        seekChecked(in.file, in.first * in.K * 4, kUnit, "the first particle");
        resizeFresh(out, tsize(in.count));

        const arr<int>& c = in.column;
        // Green and blue come from the file only as a pair.
        const bool rgb = c[QC2] >= 0 && c[QC3] >= 0;
        const float smooth = in.smooth;
        readElements<float>(in.file, tsize(in.count), tsize(in.K), 1, tsize(in.count), kUnit,
                            "the particle records", [&](tsize k, const float* v) {
                                particle_sim& p = out[k];
                                p.x = c[QX] >= 0 ? v[c[QX]] : 0.f;
                                p.y = c[QY] >= 0 ? v[c[QY]] : 0.f;
                                p.z = c[QZ] >= 0 ? v[c[QZ]] : 0.f;
                                p.r = c[QR] >= 0 ? smooth * v[c[QR]] : smooth;
                                p.I = c[QI] >= 0 ? v[c[QI]] : 0.5f;
                                p.e.r = c[QC1] >= 0 ? v[c[QC1]] : 1.f;
                                p.e.g = rgb ? v[c[QC2]] : 0.f;
                                p.e.b = rgb ? v[c[QC3]] : 0.f;
                            });
        bin_reader_finish(out, in.file);
    });
}

void bin_reader_block(paramfile& params, std::vector<particle_sim>& points)
{
    replaceParticles(points, [&](std::vector<particle_sim>& out) {
        if (mpiMgr.master())
            std::cout << "BLOCK BINARY FILE" << std::endl;
        BinInput in;
        bin_reader_prep(params, in);
        resizeFresh(out, tsize(in.count));

        const float smooth = in.smooth;
        // The value a quantity gives its field, read or defaulted.
        const auto store = [&](int q, particle_sim& p, float v) {
            switch (q) {
            case QX: p.x = v; break;
            case QY: p.y = v; break;
            case QZ: p.z = v; break;
            case QR: p.r = smooth * v; break;
            case QI: p.I = v; break;
            case QC1: p.e.r = v; break;
            case QC2: p.e.g = v; break;
            default: p.e.b = v; break;
            }
        };
        // Defaults as stored values: a missing radius is smooth_factor itself.
        const float missing[kQuantities] = {0.f, 0.f, 0.f, 1.f, 0.5f, 1.f, 0.f, 0.f};
        for (int q = 0; q < kQuantities; ++q) {
            const int c = in.column[q];
            if (c < 0) {
                for (particle_sim& p : out)
                    store(q, p, missing[q]);
                continue;
            }
            const std::string what = std::string("column ") + std::to_string(c + 1);
            seekChecked(in.file, (int64(c) * in.N + in.first) * 4, kUnit, what);
            readElements<float>(in.file, tsize(in.count), 1, 1, tsize(in.count), kUnit, what,
                                [&](tsize k, const float* v) { store(q, out[k], *v); });
        }
        bin_reader_finish(out, in.file);
    });
}

} // namespace quarno
