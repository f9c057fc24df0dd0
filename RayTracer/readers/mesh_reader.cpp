// A regular mesh rendered as particles: one particle per cell at the cell's
// grid coordinates, its intensity and colour from blocks of one float per
// cell in a headerless file.

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>

#include "support/arr.h"
#include "support/mpi_support.h"
#include "readers/reader.h"
#include "readers/reader_support.h"

namespace quarno {

using namespace reader_detail;

namespace {

constexpr char kUnit[] = "reader/mesh_reader";

// The column table: the three dimensions, an unused slot, the 0-based
// blocks of intensity and the three colour components (below 0: not read),
// and the order.
enum Column { DimX, DimY, DimZ, Unused, BlockI, BlockC1, BlockC2, BlockC3, Order, kColumns };

struct MeshInput {
    bifstream file;
    arr<int> column;
    int numBlocks = 0;
    int64 first = 0, count = 0, cells = 0;
    float radius = 1.f;
};

void mesh_reader_prep(paramfile& params, MeshInput& in)
{
    const bool swap = params.find<bool>("swap_endian", true);
    const std::string infile = params.find<std::string>("infile");
    openOrFail(in.file, infile, swap, kUnit, "could not open input file '" + infile + "'");
    in.numBlocks = params.find<int>("num_blocks");
    in.column.alloc(kColumns);
    in.column[DimX] = params.find<int>("x");
    in.column[DimY] = params.find<int>("y");
    in.column[DimZ] = params.find<int>("z");
    in.column[Unused] = -1;
    in.column[BlockI] = params.find<int>("I", -1) - 1;
    in.column[BlockC1] = params.find<int>("C1") - 1;
    in.column[BlockC2] = params.find<int>("C2", -1) - 1;
    in.column[BlockC3] = params.find<int>("C3", -1) - 1;
    in.column[Order] = params.find<int>("order", 0);
    in.radius = params.find<float>("r", 1.f);

    for (int d = DimX; d <= DimZ; ++d)
        if (in.column[d] < 0)
            VELMAR_FAIL(kUnit, std::string("The mesh dimension ") + "xyz"[d] + " is " +
                                   std::to_string(in.column[d]) + ": dimensions are not negative");
    // In 64 bits: a mesh of 2048^3 cells has more cells than an int holds.
    // The block offsets must fit as well.
    const int64 limit = INT64_MAX / 4 / std::max(in.numBlocks, 1);
    if (__builtin_mul_overflow(int64(in.column[DimX]), int64(in.column[DimY]), &in.cells) ||
        __builtin_mul_overflow(in.cells, int64(in.column[DimZ]), &in.cells) || in.cells > limit)
        VELMAR_FAIL(kUnit, "A mesh of " + std::to_string(in.column[DimX]) + " x " +
                               std::to_string(in.column[DimY]) + " x " +
                               std::to_string(in.column[DimZ]) + " cells is too large");

    if (mpiMgr.master()) {
        std::cout << "Input data file name: " << infile << std::endl;
        std::cout << "Number of columns " << in.numBlocks << std::endl;
        std::cout << "Number of mesh cells " << in.cells << std::endl;
    }

    if (in.numBlocks <= 0)
        VELMAR_FAIL(kUnit, "num_blocks is " + std::to_string(in.numBlocks) + " for '" + infile +
                               "': a mesh file has at least one block");
    const char* const keys[] = {"I", "C1", "C2", "C3"};
    for (int c = BlockI; c <= BlockC3; ++c)
        if (in.column[c] >= in.numBlocks)
            VELMAR_FAIL(kUnit, std::string("Block ") + keys[c - BlockI] + " = " +
                                   std::to_string(in.column[c] + 1) + " is above the " +
                                   std::to_string(in.numBlocks) + " blocks of '" + infile + "'");
    int64 end = 0;
    mpiMgr.calcShare(0, in.cells, in.first, end);
    in.count = end - in.first;
}

} // namespace

void mesh_reader(paramfile& params, std::vector<particle_sim>& points)
{
    replaceParticles(points, [&](std::vector<particle_sim>& out) {
        if (mpiMgr.master())
            std::cout << "MESH BINARY DATA" << std::endl;
        MeshInput in;
        mesh_reader_prep(params, in);
        // A mesh file holds at least one block of every cell: dimensions
        // beyond it are refused before the mesh is allocated, even when no
        // block is read.
        checkRoom(in.file, in.first * 4, std::uint64_t(in.count), 4, kUnit, "block 1");
        resizeFresh(out, tsize(in.count));

        // Each field from its block, or its fixed value when no block is
        // given: intensity 0.5, colour components 0.
        for (int c = BlockI; c <= BlockC3; ++c) {
            const int block = in.column[c];
            const auto store = [c](particle_sim& p, float v) {
                switch (c) {
                case BlockI: p.I = v; break;
                case BlockC1: p.e.r = v; break;
                case BlockC2: p.e.g = v; break;
                default: p.e.b = v; break;
                }
            };
            if (block < 0) {
                const float fixed = (c == BlockI) ? 0.5f : 0.f;
                for (particle_sim& p : out)
                    store(p, fixed);
                continue;
            }
            const std::string what = "block " + std::to_string(block + 1);
            seekChecked(in.file, (int64(block) * in.cells + in.first) * 4, kUnit, what);
            readElements<float>(in.file, tsize(in.count), 1, 1, tsize(in.count), kUnit, what,
                                [&](tsize k, const float* v) { store(out[k], *v); });
        }

        // Grid coordinates: the first dimension varies fastest.
        const int64 a = (in.column[Order] == 1) ? in.column[DimZ] : in.column[DimX];
        const int64 ab = a * in.column[DimY];
        for (tsize n = 0; n < out.size(); ++n) {
            particle_sim& p = out[n];
            const int64 cell = in.first + int64(n);
            p.x = float((cell % ab) % a);
            p.y = float((cell % ab) / a);
            p.z = float(cell / ab);
            p.r = in.radius;
            p.type = 0;
            p.active = false;
        }
    });
}

} // namespace quarno
