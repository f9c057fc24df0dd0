#include "Pipes/GaussianSplat.h"

#include <sched.h>

#include <vtkDoubleArray.h>
#include <vtkNew.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <functional>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace quarno {

namespace {

// The volume's frame as VTK's splatter computes it: every value below is
// formed with the same operations in the same order, so that the samples
// and the footprints come out the same to the last bit.
struct SplatFrame {
    int dims[3];
    double origin[3];
    double spacing[3];
    double splatDistance[3]; // in samples, per axis
    double radius2;          // squared splat distance in model units
};

SplatFrame frameOf(vtkPolyData* input, const SplatSettings& s)
{
    SplatFrame frame{};
    const double radius = std::min(std::max(s.radius, 0.0), 1.0);
    const std::array<double, 6>& given = s.modelBounds;
    const bool automatic = given[0] >= given[1] || given[2] >= given[3] || given[4] >= given[5];
    double bounds[6];
    if (automatic)
        input->GetBounds(bounds);
    else
        std::copy(given.begin(), given.end(), bounds);

    double maxDist = 0.0;
    for (int a = 0; a < 3; ++a) {
        if (bounds[2 * a + 1] - bounds[2 * a] > maxDist)
            maxDist = bounds[2 * a + 1] - bounds[2 * a];
    }
    maxDist *= radius;
    frame.radius2 = maxDist * maxDist;
    double model[6];
    for (int a = 0; a < 3; ++a) {
        model[2 * a] = automatic ? bounds[2 * a] - maxDist : bounds[2 * a];
        model[2 * a + 1] = automatic ? bounds[2 * a + 1] + maxDist : bounds[2 * a + 1];
    }
    for (int a = 0; a < 3; ++a) {
        frame.dims[a] = s.sampleDimensions[a];
        frame.origin[a] = model[2 * a];
        frame.spacing[a] = (model[2 * a + 1] - model[2 * a]) / (frame.dims[a] - 1);
        if (frame.spacing[a] <= 0.0)
            frame.spacing[a] = 1.0;
        frame.splatDistance[a] = maxDist / frame.spacing[a];
    }
    return frame;
}

// floor and ceil of a footprint edge as sample indices, clamped to the
// volume (an edge beyond the int range clamps like any other).
int firstIndex(double edge)
{
    const double f = std::floor(edge);
    return f > 0.0 ? static_cast<int>(std::min(f, static_cast<double>(INT_MAX))) : 0;
}
int lastIndex(double edge, int samples)
{
    const double c = std::ceil(edge);
    if (!(c < samples - 1))
        return samples - 1;
    return static_cast<int>(std::max(c, static_cast<double>(INT_MIN)));
}

struct Footprint {
    int first[3];
    int last[3];
};

Footprint footprintOf(const SplatFrame& frame, const double p[3])
{
    Footprint f{};
    for (int a = 0; a < 3; ++a) {
        const double loc = (p[a] - frame.origin[a]) / frame.spacing[a];
        f.first[a] = firstIndex(loc - frame.splatDistance[a]);
        f.last[a] = lastIndex(loc + frame.splatDistance[a], frame.dims[a]);
    }
    return f;
}

// The points whose footprints meet each slab of z planes, in point order.
struct SlabLists {
    int planes = 0; // z planes per slab
    int count = 0;
    std::vector<std::size_t> start; // count + 1 offsets into ids
    std::vector<vtkIdType> ids;
};

SlabLists bucketBySlab(vtkPoints* points, const SplatFrame& frame, int planes)
{
    SlabLists lists;
    lists.planes = planes;
    lists.count = (frame.dims[2] + planes - 1) / planes;
    const vtkIdType n = points->GetNumberOfPoints();
    // The slab range of every point: -1 when it reaches no plane.
    std::vector<std::int32_t> range(2 * static_cast<std::size_t>(n));
    std::vector<std::size_t> sizes(lists.count, 0);
    for (vtkIdType id = 0; id < n; ++id) {
        double p[3];
        points->GetPoint(id, p);
        const Footprint f = footprintOf(frame, p);
        std::int32_t first = -1, last = -1;
        if (f.first[0] <= f.last[0] && f.first[1] <= f.last[1] && f.first[2] <= f.last[2]) {
            first = f.first[2] / planes;
            last = f.last[2] / planes;
            for (std::int32_t s = first; s <= last; ++s)
                ++sizes[s];
        }
        range[2 * id] = first;
        range[2 * id + 1] = last;
    }
    lists.start.assign(lists.count + 1, 0);
    for (int s = 0; s < lists.count; ++s)
        lists.start[s + 1] = lists.start[s] + sizes[s];
    lists.ids.resize(lists.start.back());
    std::vector<std::size_t> next(lists.start.begin(), lists.start.end() - 1);
    for (vtkIdType id = 0; id < n; ++id) {
        for (std::int32_t s = range[2 * id]; s >= 0 && s <= range[2 * id + 1]; ++s)
            lists.ids[next[s]++] = id;
    }
    return lists;
}

struct SplatJob {
    const SplatSettings& settings;
    const SplatFrame& frame;
    const SlabLists& slabs;
    vtkPoints* points;
    double* samples;
    std::atomic<int> nextSlab{0};
};

// Splats the points of one slab into it. visited holds one flag per sample
// of a slab: the first contribution to a sample replaces the null value,
// later ones accumulate.
void splatSlab(const SplatJob& job, int slab, std::vector<char>& visited)
{
    const SplatFrame& fr = job.frame;
    const SplatSettings& s = job.settings;
    const int k0 = slab * job.slabs.planes;
    const int k1 = std::min(k0 + job.slabs.planes, fr.dims[2]) - 1;
    const std::size_t plane = static_cast<std::size_t>(fr.dims[0]) * fr.dims[1];
    double* slabSamples = job.samples + plane * k0;
    std::fill(slabSamples, slabSamples + plane * (k1 - k0 + 1), s.nullValue);
    std::fill(visited.begin(), visited.begin() + plane * (k1 - k0 + 1), 0);
    // Clamped as VTK's setter clamps it.
    const double scale = std::min(std::max(s.scaleFactor, 0.0), DBL_MAX);

    for (std::size_t at = job.slabs.start[slab]; at < job.slabs.start[slab + 1]; ++at) {
        double p[3];
        job.points->GetPoint(job.slabs.ids[at], p);
        const Footprint f = footprintOf(fr, p);
        for (int k = std::max(f.first[2], k0); k <= std::min(f.last[2], k1); ++k) {
            const double cz = fr.origin[2] + fr.spacing[2] * k;
            const double dz2 = (cz - p[2]) * (cz - p[2]);
            for (int j = f.first[1]; j <= f.last[1]; ++j) {
                const double cy = fr.origin[1] + fr.spacing[1] * j;
                const double dy2 = (cy - p[1]) * (cy - p[1]);
                const std::size_t row = plane * (k - k0) + static_cast<std::size_t>(fr.dims[0]) * j;
                for (int i = f.first[0]; i <= f.last[0]; ++i) {
                    const double cx = fr.origin[0] + fr.spacing[0] * i;
                    // Summed x, y, z in this order, as the splatter sums.
                    const double dist2 = (cx - p[0]) * (cx - p[0]) + dy2 + dz2;
                    if (!(dist2 <= fr.radius2))
                        continue;
                    const double v = scale * std::exp(s.exponentFactor * dist2 / fr.radius2);
                    const std::size_t at2 = row + i;
                    double& sample = slabSamples[at2];
                    if (!visited[at2]) {
                        visited[at2] = 1;
                        sample = v;
                    } else if (s.accumulation == SplatAccumulation::Max) {
                        if (sample < v)
                            sample = v;
                    } else if (s.accumulation == SplatAccumulation::Min) {
                        if (sample > v)
                            sample = v;
                    } else {
                        sample += v;
                    }
                }
            }
        }
    }
}

void runSlabs(SplatJob& job, std::vector<char>& visited)
{
    for (;;) {
        const int slab = job.nextSlab.fetch_add(1);
        if (slab >= job.slabs.count)
            return;
        splatSlab(job, slab, visited);
    }
}

void capFaces(const SplatFrame& fr, double capValue, double* samples)
{
    const std::size_t nx = fr.dims[0], ny = fr.dims[1], nz = fr.dims[2];
    const auto at = [&](std::size_t i, std::size_t j, std::size_t k) -> double& {
        return samples[i + nx * (j + ny * k)];
    };
    for (std::size_t j = 0; j < ny; ++j) {
        for (std::size_t i = 0; i < nx; ++i) {
            at(i, j, 0) = capValue;
            at(i, j, nz - 1) = capValue;
        }
    }
    for (std::size_t k = 0; k < nz; ++k) {
        for (std::size_t i = 0; i < nx; ++i) {
            at(i, 0, k) = capValue;
            at(i, ny - 1, k) = capValue;
        }
        for (std::size_t j = 0; j < ny; ++j) {
            at(0, j, k) = capValue;
            at(nx - 1, j, k) = capValue;
        }
    }
}

} // namespace

vtkSmartPointer<vtkImageData> gaussianSplat(vtkPolyData* input, const SplatSettings& settings,
                                            unsigned threads)
{
    const SplatFrame frame = frameOf(input, settings);
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetExtent(0, frame.dims[0] - 1, 0, frame.dims[1] - 1, 0, frame.dims[2] - 1);
    image->SetOrigin(frame.origin[0], frame.origin[1], frame.origin[2]);
    image->SetSpacing(frame.spacing[0], frame.spacing[1], frame.spacing[2]);
    image->AllocateScalars(VTK_DOUBLE, 1);
    vtkDataArray* scalars = image->GetPointData()->GetScalars();
    scalars->SetName("SplatterValues");
    double* samples = static_cast<vtkDoubleArray*>(scalars)->GetPointer(0);

    if (threads == 0) {
        // The cores this process may run on, which a shared machine may
        // have narrowed below the machine's count.
        cpu_set_t allowed;
        threads = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                      ? static_cast<unsigned>(CPU_COUNT(&allowed))
                      : std::thread::hardware_concurrency();
        threads = std::max(1u, threads);
    }
    // Slabs several times as many as threads, so that the dense middle of
    // a cloud does not leave one thread working alone; thick enough that a
    // point's footprint falls in few of them.
    const int planes = std::max(1, std::min(8, frame.dims[2] / static_cast<int>(4 * threads)));
    vtkPoints* points = input->GetPoints();
    vtkNew<vtkPoints> none;
    if (!points)
        points = none;
    const SlabLists slabs = bucketBySlab(points, frame, planes);

    SplatJob job{settings, frame, slabs, points, samples};
    threads = std::min<unsigned>(threads, static_cast<unsigned>(std::max(slabs.count, 1)));
    const std::size_t slabSamples = static_cast<std::size_t>(frame.dims[0]) * frame.dims[1] * planes;
    // Every buffer is made before any thread starts: a worker allocates
    // nothing and so throws nothing.
    std::vector<std::vector<char>> visited(threads, std::vector<char>(slabSamples));
    std::vector<std::thread> workers;
    try {
        for (unsigned t = 1; t < threads; ++t)
            workers.emplace_back(runSlabs, std::ref(job), std::ref(visited[t]));
    } catch (const std::system_error&) {
        // Fewer threads: the slabs are shared by those that run.
    }
    runSlabs(job, visited[0]);
    for (std::thread& worker : workers)
        worker.join();

    if (settings.capping)
        capFaces(frame, settings.capValue, samples);
    return image;
}

} // namespace quarno
