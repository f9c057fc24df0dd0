#ifndef QUARNO_KALEIRO_CU_CHUNK_SPLIT_H
#define QUARNO_KALEIRO_CU_CHUNK_SPLIT_H

// The three-way split of a chunk after projection, with Thrust on the
// device's buffers: particles keyed kCuKeyHost are copied out for the host
// renderer, particles with negative keys are removed, the rest are sorted
// by key (point-like particles, whose key is the largest, end up last), and
// every occupied key gets its particle count and then the running end of its
// particles. Point-like particles that fall on one pixel are merged into one
// record carrying the sum of their colours.
//
// Written against thrust::device over raw pointers, so that the same code
// runs on the CUDA system in the GPU build and on the CPP system in the
// tests (THRUST_DEVICE_SYSTEM=THRUST_DEVICE_SYSTEM_CPP). Thrust reports a
// failed device operation by throwing thrust::system_error and a failed
// allocation by throwing std::bad_alloc; callers turn those into their
// failure.

#include <thrust/copy.h>
#include <thrust/execution_policy.h>
#include <thrust/functional.h>
#include <thrust/iterator/constant_iterator.h>
#include <thrust/reduce.h>
#include <thrust/remove.h>
#include <thrust/scan.h>
#include <thrust/sort.h>

#include "cuda/cu_records.h"
#include "cuda/cuda_qualifiers.h"

namespace quarno {

// The particle goes to the host renderer.
struct reg_notValid {
    QUARNO_HD bool operator()(int key) const { return key == kCuKeyHost; }
};

// The particle leaves the device's set.
struct particle_notValid {
    QUARNO_HD bool operator()(int key) const { return key < 0; }
};

// Two particles on one pixel: the colours summed, the rest of the first.
struct sum_op {
    QUARNO_HD cu_particle_sim operator()(const cu_particle_sim& a,
                                         const cu_particle_sim& b) const
    {
        cu_particle_sim out = a;
        out.e.r = a.e.r + b.e.r;
        out.e.g = a.e.g + b.e.g;
        out.e.b = a.e.b + b.e.b;
        return out;
    }
};

struct ChunkSplit {
    int nHost;  // particles copied to hostOut, in their order
    int nDev;   // particles left in particles and keys, sorted by key
    int K;      // distinct keys: tileId[0, K) and the running ends tilepart[0, K)
    int nC3;    // point-like particles: the last nC3 of the nDev
};

// particles and keys: the chunk's n records and their keys; hostOut: room
// for n records; tileId and tilepart: room for one entry per distinct key
// (tiles + 1). readInt(p) reads one int from the device's memory at p.
template <typename ReadInt>
ChunkSplit splitChunk(cu_particle_sim* particles, int* keys, int n, cu_particle_sim* hostOut,
                      int* tileId, int* tilepart, int pointLikeKey, ReadInt readInt)
{
    ChunkSplit s;
    // Host particles first: the compaction below overwrites them.
    s.nHost = int(thrust::copy_if(thrust::device, particles, particles + n, keys, hostOut,
                                  reg_notValid()) -
                  hostOut);
    s.nDev = int(thrust::remove_if(thrust::device, particles, particles + n, keys,
                                   particle_notValid()) -
                 particles);
    if (s.nDev != n)
        thrust::remove_if(thrust::device, keys, keys + n, particle_notValid());

    thrust::stable_sort_by_key(thrust::device, keys, keys + s.nDev, particles);
    s.K = int(thrust::reduce_by_key(thrust::device, keys, keys + s.nDev,
                                    thrust::make_constant_iterator(1), tileId, tilepart)
                  .first -
              tileId);
    s.nC3 = 0;
    if (s.K > 0 && readInt(tileId + s.K - 1) == pointLikeKey)
        s.nC3 = readInt(tilepart + s.K - 1);
    thrust::inclusive_scan(thrust::device, tilepart, tilepart + s.K, tilepart);
    return s;
}

// The nC3 point-like particles and their pixel indices: sorted by pixel
// (both arrays reordered), then one record per pixel, the colours of a
// pixel's particles summed, written to mergedPixel and merged (room for nC3
// each; Thrust does not reduce in place). Returns the number of distinct
// pixels.
inline int mergePointLike(cu_particle_sim* pointLike, int* pixel, int nC3, int* mergedPixel,
                          cu_particle_sim* merged)
{
    thrust::sort_by_key(thrust::device, pixel, pixel + nC3, pointLike);
    return int(thrust::reduce_by_key(thrust::device, pixel, pixel + nC3, pointLike, mergedPixel,
                                     merged, thrust::equal_to<int>(), sum_op())
                   .first -
               mergedPixel);
}

} // namespace quarno

#endif
