// Loading one scene's particles: reuse of the previous scene's set, the
// reader that simtype selects, the snapshot pair of an interpolated frame,
// the ranging and normalisation, the copy kept for the next scene and the
// booster's mesh.

#include <cmath>
#include <iostream>

#include "support/arr.h"
#include "support/error_handling.h"
#include "support/mpi_support.h"
#include "support/normalizer.h"
#include "support/sort_utils.h"
#include "support/string_utils.h"
#include "support/walltimer.h"
#include "scene/scenemaker.h"
#include "scene/host_threads.h"
#include "scene/scenemaker_support.h"
#include "readers/reader.h"

namespace quarno {

namespace {

// The value under a logarithm, or the marker of a value that has none
// (which stays out of the range).
constexpr float32 kNoLogarithm = -38.0f;

// How one particle type's values are scaled before ranging. With colorIsVector off only e.r is
// ranged and normalised; with it on, e.g and e.b share the range of e.r.
struct TypeFlags {
    bool intensityLog = false, colorLog = false, colorAsinh = false, colorIsVector = false;
};

// The type number is appended to each key, so type 1 reads intensity_log1. Reading everything once
// up front keeps parameter lookups out of the particle loops.
std::vector<TypeFlags> readTypeFlags(paramfile& params, int ptypes)
{
    std::vector<TypeFlags> flags(static_cast<tsize>(ptypes));
    for (int t = 0; t < ptypes; ++t) {
        const std::string ts = dataToString(t);
        flags[tsize(t)].intensityLog = params.find<bool>("intensity_log" + ts, false);
        flags[tsize(t)].colorLog = params.find<bool>("color_log" + ts, false);
        flags[tsize(t)].colorAsinh = params.find<bool>("color_asinh" + ts, false);
        flags[tsize(t)].colorIsVector = params.find<bool>("color_is_vector" + ts, false);
    }
    return flags;
}

// A negative count is refused here because the callers cast it to an unsigned list size. Zero
// passes, and then the first particle met fails the type check.
int readTypeCount(paramfile& params)
{
    const int ptypes = params.find<int>("ptypes", 1);
    if (ptypes < 0)
        VELMAR_FAIL(kSceneUnit, "ptypes must not be negative (" + dataToString(ptypes) + ")");
    return ptypes;
}

// A particle of a type without settings would index past the per-type
// lists: refused before its values are touched.
void checkType(const particle_sim& q, int ptypes)
{
    if (int(q.type) >= ptypes)
        VELMAR_FAIL(kSceneUnit, "particle type " + dataToString(int(q.type)) +
                                    " is not below ptypes (" + dataToString(ptypes) + ")");
}

// Called twice per type, before and after the parameters override the bounds. The second print
// leaves out the type number because it directly follows the first.
void printRanges(int t, const Normalizer<float32>& color, const Normalizer<float32>& intensity,
                 bool restricted)
{
    if (!restricted)
        std::cout << " For particles of type " << t << ":\n From data: \n";
    else
        std::cout << " Restricted to: \n";
    std::cout << " Color Range:     " << color.minv << " (min) , " << color.maxv << " (max) \n"
              << " Intensity Range: " << intensity.minv << " (min) , " << intensity.maxv
              << " (max) " << std::endl;
}

// Merges the per-type bounds of all tasks, so that equal values are normalised alike everywhere.
// The reductions pair up by call order, so each task must come here with the same number of types.
void reduceRanges(arr<Normalizer<float32>>& intensity, arr<Normalizer<float32>>& color)
{
    for (tsize t = 0; t < intensity.size(); ++t) {
        mpiMgr.allreduce(intensity[t].minv, MPI_Manager::Min);
        mpiMgr.allreduce(color[t].minv, MPI_Manager::Min);
        mpiMgr.allreduce(intensity[t].maxv, MPI_Manager::Max);
        mpiMgr.allreduce(color[t].maxv, MPI_Manager::Max);
    }
}

// Under a logarithm a value that has none becomes the marker and stays out
// of the range.
void logInto(float32& v, Normalizer<float32>& range, bool asinhAfter)
{
    // Written as a negated comparison so that a NaN also becomes the marker; a test for v <= 0
    // would let it through to log10 and into the range.
    if (!(v > 0.0f)) {
        v = kNoLogarithm;
        return;
    }
    // A value of 100 becomes 2, or about 1.44 with the asinh on top. Only the final value is
    // collected, since normalisation later compares against the transformed one.
    v = float32(std::log10(v));
    if (asinhAfter)
        v = float32(my_asinh(v));
    range.collect(v);
}

// Particles per ranging worker below which another worker costs more than
// it saves.
const tsize kMinRangeShare = 65536;

// One share's ranges per type, and its first particle of a type without
// settings (the share's end when there is none).
struct ShareRanges {
    // Each worker fills its own ranges, so none of them needs a lock. The constructor's none is
    // the total particle count, an index no particle has, which is how the caller recognises a
    // share without a bad type.
    arr<Normalizer<float32>> intensity, color;
    tsize badType;
    ShareRanges(tsize ntypes, tsize none) : intensity(ntypes), color(ntypes), badType(none) {}
};

// Transforms the values of p[lo, hi) for the host pass and ranges them;
// stops at a particle of a type without settings, leaving it untouched.
void rangeShare(std::vector<particle_sim>& p, tsize lo, tsize hi,
                const std::vector<TypeFlags>& flags, int ptypes, ShareRanges& out)
{
    for (tsize k = lo; k < hi; ++k) {
        particle_sim& q = p[k];
        // Tested before q.type indexes flags and the ranges. The position is handed back instead
        // of failing here, so that the caller can report the earliest one, whichever worker
        // finishes first.
        if (int(q.type) >= ptypes) {
            out.badType = k;
            return;
        }
        const TypeFlags& f = flags[q.type];
        Normalizer<float32>& irange = out.intensity[q.type];
        Normalizer<float32>& crange = out.color[q.type];
        if (f.intensityLog)
            logInto(q.I, irange, false);
        else
            irange.collect(q.I);
        if (f.colorLog) {
            logInto(q.e.r, crange, false);
        } else {
            if (f.colorAsinh)
                q.e.r = float32(my_asinh(q.e.r));
            crange.collect(q.e.r);
        }
        if (f.colorIsVector) {
            // The two further components go into the same crange as e.r, which leaves the three
            // colour channels with one common scale.
            for (float32* c : {&q.e.g, &q.e.b}) {
                if (f.colorLog) {
                    logInto(*c, crange, f.colorAsinh);
                } else {
                    if (f.colorAsinh)
                        *c = float32(my_asinh(*c));
                    crange.collect(*c);
                }
            }
        }
    }
}

} // namespace

// Fills particles for frame position fidx, ready for rendering. A scene marked
// use_stored_particles takes the kept copy and returns at once: that copy was made after ranging
// and the booster's grouping, so running either again would transform the values twice.
void sceneMaker::fetchFiles(std::vector<particle_sim>& particles, double fidx)
{
    const bool sceneKnown = current_scene >= 0 && tsize(current_scene) < scene_list.size();
    if (sceneKnown && scene_list[tsize(current_scene)].use_stored_particles) {
        particles = stored_particles;
        return;
    }

    tstack_push("Input");
    if (mpiMgr.master())
        std::cout << "\nreading data ..." << std::endl;
    const int simtype = params.find<int>("simtype");
    const double spacingValue = params.find<double>("snapshot_spacing", 1.0);
    // A spacing below 1 would truncate to 0 and be divided by further down. The negated form turns
    // away a NaN as well.
    if (!(spacingValue >= 1.0))
        VELMAR_FAIL(kSceneUnit, "snapshot_spacing must be at least 1 (" +
                                    dataToString(spacingValue) + ")");
    const double spacing = double(truncatedInt(spacingValue));
    // Finds the snapshots on either side of fidx. With fidx 7.5 and spacing 2, firstValue is 2 *
    // trunc(3.75) = 6, so first is 6, second is 8 and frac is (7.5 - 6) / 2 = 0.75. A fractional
    // spacing such as 2.7 has already been cut to 2.
    const double firstValue = spacing * std::trunc(fidx / spacing);
    const int first = truncatedInt(firstValue);
    const int second = truncatedInt(firstValue + spacing);
    const double frac = (fidx - firstValue) / spacing;

    switch (simtype) {
    case 0: bin_reader_tab(params, particles); break;
    case 1: bin_reader_block(params, particles); break;
    case 2:
        // With interpolation the reader fills p1 and p2, and particles is only built from them
        // further down. Without it the snapshot goes straight into particles, and its time is
        // published under the key that particle_interpolate sets for a blended frame.
        if (interpolation_mode > 0) {
            readSnapshots(first, second, frac);
        } else {
            double time = 0;
            gadget_reader(params, interpolation_mode, particles, id1, vel1, first, time, boxsize);
            params.setParam("time", time);
        }
        break;
    case 3: VELMAR_FAIL(kSceneUnit, "Enzo reader not available in this version!");
    case 4: {
        double time = 0;
        gadget_millenium_reader(params, particles, 0, &time);
        break;
    }
    case 5: VELMAR_FAIL(kSceneUnit, "mpi reader not available in non MPI compiled version!");
    case 6: mesh_reader(params, particles); break;
    case 10:
        // The viewer's table; the stand-alone program has none.
        if (viewerJob && viewer.readTable && !viewer.readTable(params, particles))
            VELMAR_FAIL(kSceneUnit, "Invalid read data ...");
        break;
    case 11: tipsy_reader(params, particles); break;
    case 13: ramses_reader(params, particles); break;
    default: break;
    }
    mpiMgr.barrier();
    tstack_pop("Input");

    // Blending comes before ranging, so p1 and p2 keep the values as read and can serve the next
    // frame. Ranging them in place would transform a reused snapshot again.
    if (interpolation_mode > 0) {
        if (mpiMgr.master())
            std::cout << "Interpolating between " << p1.size() << " and " << p2.size()
                      << " particles ..." << std::endl;
        tstack_push("Time interpolation");
        particle_interpolate(particles, frac);
        tstack_pop("Time interpolation");
    }

    if (rangingNeeded()) {
        tstack_push("Particle ranging");
        // The sum over all tasks is needed for the message only; the ranging itself works on this
        // task's particles.
        unsigned long long count = particles.size();
        mpiMgr.allreduce(count, MPI_Manager::Sum);
        if (mpiMgr.master())
            std::cout << "\nhost: ranging values (" << count << ") ..." << std::endl;
        particle_normalize(particles, true);
        tstack_pop("Particle ranging");
    }

    if (params.find<bool>("boost", false)) {
        std::cout << "Boost setup..." << std::endl;
        mesh_creator(particles, mesh);
        randomizer(particles, mesh, rng);
    }
    // Kept after the booster has grouped the particles, so that a scene that
    // takes the copy over finds them in the order of the mesh it reuses.
    if (sceneKnown && scene_list[tsize(current_scene)].store_particles)
        stored_particles = particles;
}

// Brings p1 to snapshot first and p2 to second with as few reads as possible. If 6 and 8 are held
// and the next frame needs 8 and 10, the buffers are swapped and only 10 is read; a frame still
// between 6 and 8 reads nothing.
void sceneMaker::readSnapshots(int first, int second, double frac)
{
    std::cout << "Loaded file1: " << file1 << " , file2: " << file2
              << " , interpol fraction: " << frac << " (needed files : " << first << " , "
              << second << ")" << std::endl;
    // A file2 of -1 means that p2 holds no snapshot, so a negative number must not count as a
    // match.
    if (file2 >= 0 && first == file2) {
        std::cout << " old2 = new1!" << std::endl;
        const bool reread = mpiMgr.num_ranks() > 1 &&
                            params.find<bool>("mpi_interpolation_reread_data", false);
        if (reread) {
            std::cout << " re-reading new1 " << first << std::endl;
            // p2 still holds the same snapshot after this read; the last test below then replaces
            // it with second.
            loadSnapshot(p1, id1, idx1, vel1, first, time1, file1);
        } else {
            mpiMgr.barrier();
            MpiStripRemoteParticles();
            mpiMgr.barrier();
            // Swapping hands over the storage without copying particles. All four lists must move
            // together, because idx1 holds positions in id1, which in turn describes p1 and vel1.
            // The outdated lists, now on the second side, are dropped before the next read needs
            // memory.
            p1.swap(p2);
            id1.swap(id2);
            idx1.swap(idx2);
            vel1.swap(vel2);
            releaseMemory(p2);
            releaseMemory(id2);
            releaseMemory(idx2);
            releaseMemory(vel2);
            // The time belongs to the snapshot and moves with it. Setting file2 to -1 records that
            // p2 is now empty and makes the test further down read second.
            time1 = time2;
            file2 = -1;
        }
        file1 = first;
    }
    if (file1 != first) {
        std::cout << " reading new1 " << first << std::endl;
        loadSnapshot(p1, id1, idx1, vel1, first, time1, file1);
    }
    if (file2 != second) {
        std::cout << " reading new2 " << second << std::endl;
        loadSnapshot(p2, id2, idx2, vel2, second, time2, file2);
        mpiMgr.barrier();
        MpiFetchRemoteParticles();
        mpiMgr.barrier();
    }
}

// Reads one snapshot into the given buffers and builds the id order that particle_interpolate
// walks to pair particles. The timer section "Input" must be the current one on entry, since it is
// replaced during indexing and put back afterwards.
void sceneMaker::loadSnapshot(std::vector<particle_sim>& p, std::vector<uint32>& id,
                              std::vector<uint32>& idx, std::vector<vec3f>& vel, int snapshot,
                              double& time, int& held)
{
    // Until the snapshot is in, the buffer holds none: a failed read must not
    // leave the number of the snapshot it replaced.
    held = -1;
    releaseMemory(idx);
    gadget_reader(params, interpolation_mode, p, id, vel, snapshot, time, boxsize);
    mpiMgr.barrier();
    tstack_replace("Input", "Particle index generation");
    buildIndex(id.begin(), id.end(), idx);
    tstack_replace("Particle index generation", "Input");
    // Reached only when both the read and the index have succeeded, so a valid number in held
    // vouches for all the lists.
    held = snapshot;
}

// The host path has to run for every frame because it also rewrites the values. The device path
// needs a pass only if a bound is absent: with two types, a missing color_max1 alone is enough.
// normalizeForDevice sets all four bounds per type, so while they stay in params the pass is not
// repeated.
bool sceneMaker::rangingNeeded() const
{
    if (normalisation == Normalisation::Host)
        return true;
    const int ptypes = params.find<int>("ptypes", 1);
    for (int t = 0; t < ptypes; ++t) {
        const std::string ts = dataToString(t);
        for (const char* key : {"intensity_min", "intensity_max", "color_min", "color_max"})
            if (!params.param_present(key + ts))
                return true;
    }
    return false;
}

void sceneMaker::particle_normalize(std::vector<particle_sim>& p, bool verbose) const
{
    if (normalisation == Normalisation::Host)
        normalizeForHost(p, verbose);
    else
        normalizeForDevice(p, verbose);
}

// Works in two passes over p, because no value can be normalised until the ranges of all shares
// and all tasks are merged. Both passes write to p in place.
void sceneMaker::normalizeForHost(std::vector<particle_sim>& p, bool verbose) const
{
    const int ptypes = readTypeCount(params);
    const std::vector<TypeFlags> flags = readTypeFlags(params, ptypes);

    // Transform, then range the transformed values: each share of the
    // particles has ranges of its own, merged in share order afterwards, so
    // that the ranges do not depend on the thread count.
    tstack_push("minmax");
    const tsize ntypes = static_cast<tsize>(ptypes);
    arr<Normalizer<float32>> intensity(ntypes), color(ntypes);
    const tsize n = p.size();
    std::vector<ShareRanges> shares(shareCount(n, kMinRangeShare, 0), ShareRanges(ntypes, n));
    // The count of shares allocated above is passed on as the limit, so that w stays a valid index
    // into shares.
    const unsigned used = runInShares(n, kMinRangeShare, unsigned(shares.size()),
                                      [&](unsigned w, tsize lo, tsize hi) {
                                          rangeShare(p, lo, hi, flags, ptypes, shares[w]);
                                      });
    for (unsigned w = 0; w < used; ++w) {
        // The first particle of an unknown type in array order, as a
        // single pass would meet it.
        if (shares[w].badType < n)
            checkType(p[shares[w].badType], ptypes);
        for (tsize t = 0; t < ntypes; ++t) {
            intensity[t].collect(shares[w].intensity[t]);
            color[t].collect(shares[w].color[t]);
        }
    }
    // Must follow the merge of the shares and precede the overrides, so that a bound set by hand
    // is not widened again by another task's data.
    reduceRanges(intensity, color);

    // Narrow the ranges by the keys or the viewer's colour range.
    for (int t = 0; t < ptypes; ++t) {
        const std::string ts = dataToString(t);
        if (verbose && mpiMgr.master())
            printRanges(t, color[tsize(t)], intensity[tsize(t)], false);
        // A given bound replaces the found one outright, even if it is wider. For a logarithmic
        // type it is on the transformed scale: 0 and 2 stand for intensities from 1 to 100.
        if (params.param_present("intensity_min" + ts))
            intensity[tsize(t)].minv = params.find<float32>("intensity_min" + ts);
        if (params.param_present("intensity_max" + ts))
            intensity[tsize(t)].maxv = params.find<float32>("intensity_max" + ts);
        // The viewer's colour bound applies to every type and takes precedence over the color_min
        // key; the upper bound follows the same rule.
        if (viewerJob && viewer.colorRangeFromSet)
            color[tsize(t)].minv = viewer.colorRangeFrom;
        else
            color[tsize(t)].minv = params.find<float32>("color_min" + ts, color[tsize(t)].minv);
        if (viewerJob && viewer.colorRangeToSet)
            color[tsize(t)].maxv = viewer.colorRangeTo;
        else
            color[tsize(t)].maxv = params.find<float32>("color_max" + ts, color[tsize(t)].maxv);
        if (verbose && mpiMgr.master())
            printRanges(t, color[tsize(t)], intensity[tsize(t)], true);
    }
    tstack_pop("minmax");
    std::cout << " Host normalization and clamping" << std::endl;

    tstack_push("clamp");
    runInShares(n, kMinRangeShare, 0, [&](unsigned, tsize lo, tsize hi) {
        for (tsize k = lo; k < hi; ++k) {
            particle_sim& q = p[k];
            // No type check is needed here: the first pass has already refused any particle whose
            // type has no entry in flags.
            const TypeFlags& f = flags[q.type];
            intensity[q.type].normAndClamp(q.I);
            color[q.type].normAndClamp(q.e.r);
            if (f.colorIsVector) {
                color[q.type].normAndClamp(q.e.g);
                color[q.type].normAndClamp(q.e.b);
            }
        }
    });
    tstack_pop("clamp");
}

// Leaves positive values under a logarithm as they are, applies asinh where it is set for a linear
// colour, and publishes the bounds through params instead of normalising p.
void sceneMaker::normalizeForDevice(std::vector<particle_sim>& p, bool verbose) const
{
    const int ptypes = readTypeCount(params);
    const std::vector<TypeFlags> flags = readTypeFlags(params, ptypes);

    // The device pass takes logarithms itself: here only the ranges are
    // found, on the scale the device will use.
    tstack_push("minmax");
    arr<Normalizer<float32>> intensity(static_cast<tsize>(ptypes)), color(static_cast<tsize>(ptypes));
    for (particle_sim& q : p) {
        checkType(q, ptypes);
        const TypeFlags& f = flags[q.type];
        // Without a logarithm any intensity counts towards the range; with one, only a positive
        // intensity does, and the rest become the marker.
        if (!f.intensityLog || q.I > 0.0f)
            intensity[q.type].collect(q.I);
        else
            q.I = kNoLogarithm;
        if (f.colorLog) {
            if (q.e.r > 0.0f)
                color[q.type].collect(q.e.r);
            else
                q.e.r = kNoLogarithm;
        } else {
            if (f.colorAsinh)
                q.e.r = float32(my_asinh(q.e.r));
            color[q.type].collect(q.e.r);
        }
        if (f.colorIsVector) {
            if (f.colorAsinh) {
                q.e.g = float32(my_asinh(q.e.g));
                q.e.b = float32(my_asinh(q.e.b));
            }
            color[q.type].collect(q.e.g);
            color[q.type].collect(q.e.b);
        }
    }
    for (int t = 0; t < ptypes; ++t) {
        // The logarithm keeps order, so taking it of the two bounds gives the same range as taking
        // it of every value: 0.01 to 1000 becomes -2 to 3. A bound that is not positive has no
        // logarithm and stays as it is.
        const auto logOfPositive = [](float32& bound) {
            if (bound > 0.0f)
                bound = float32(std::log10(bound));
        };
        if (flags[tsize(t)].intensityLog) {
            logOfPositive(intensity[tsize(t)].minv);
            logOfPositive(intensity[tsize(t)].maxv);
        }
        if (flags[tsize(t)].colorLog) {
            logOfPositive(color[tsize(t)].minv);
            logOfPositive(color[tsize(t)].maxv);
        }
    }
    reduceRanges(intensity, color);

    for (int t = 0; t < ptypes; ++t) {
        const std::string ts = dataToString(t);
        if (verbose && mpiMgr.master())
            printRanges(t, color[tsize(t)], intensity[tsize(t)], false);
        // Comes after the logarithm step, so a given bound is taken as already logarithmic. Bounds
        // published by an earlier pass can therefore be read back without a second logarithm.
        const auto replace = [&](const std::string& key, float32& bound) {
            if (params.param_present(key + ts))
                bound = params.find<float32>(key + ts);
        };
        replace("intensity_min", intensity[tsize(t)].minv);
        replace("intensity_max", intensity[tsize(t)].maxv);
        replace("color_min", color[tsize(t)].minv);
        replace("color_max", color[tsize(t)].maxv);
        if (verbose && mpiMgr.master())
            printRanges(t, color[tsize(t)], intensity[tsize(t)], true);
    }
    tstack_pop("minmax");
    // Writes the final bounds back for every type, including those that came from params, which
    // completes the set of keys rangingNeeded looks for.
    for (int t = 0; t < ptypes; ++t) {
        const std::string ts = dataToString(t);
        params.setParam("intensity_min" + ts, intensity[tsize(t)].minv);
        params.setParam("intensity_max" + ts, intensity[tsize(t)].maxv);
        params.setParam("color_min" + ts, color[tsize(t)].minv);
        params.setParam("color_max" + ts, color[tsize(t)].maxv);
    }
    params.setParam("cuda_doLogs", true);
}

} // namespace quarno
