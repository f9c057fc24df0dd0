// The host driver of the GPU pass: device set-up and tear-down, the chunk
// loop, the three-way split of every chunk and the collection of the device
// image. One host thread drives the device; all device work runs in order on
// the default stream.

#include <cuda_runtime.h>
#include <thrust/system_error.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cuda/cu_chunk_split.h"
#include "cuda/cu_device.h"
#include "cuda/cu_kernel_math.h"
#include "support/error_handling.h"
#include "support/mpi_support.h"
#include "support/string_utils.h"
#include "support/walltimer.h"
#include "scene/kaleiro_host.h"

namespace quarno {

namespace {

const char kUnit[] = "cuda/cu_pass";

void check(cudaError_t err, const std::string& message)
{
    if (err != cudaSuccess)
        VELMAR_FAIL(kUnit, message + " (" + cudaGetErrorString(err) + ")");
}

template <typename T> void allocate(T** ptr, std::uint64_t count, const std::string& message)
{
    check(cudaMalloc(reinterpret_cast<void**>(ptr), std::size_t(count * sizeof(T))), message);
}

template <typename T> void release(T*& ptr)
{
    if (ptr)
        cudaFree(ptr);
    ptr = nullptr;
}

void synchronize(const char* step)
{
    check(cudaDeviceSynchronize(), std::string("device failure in ") + step);
}

// A chunk's temporary device buffer of records: the host particles first,
// the merged point-like particles behind them.
class DeviceScratch {
public:
    explicit DeviceScratch(int n) : p(nullptr)
    {
        if (n > 0)
            allocate(&p, std::uint64_t(n), "Couldn't allocate vector");
    }
    ~DeviceScratch() { release(p); }
    DeviceScratch(const DeviceScratch&) = delete;
    DeviceScratch& operator=(const DeviceScratch&) = delete;
    cu_particle_sim* p;
};

// The host particles of a chunk, in page-locked memory so that their copy
// overlaps the device's work; in ordinary memory (copied synchronously)
// when none can be had.
class HostParticles {
public:
    HostParticles() : pinned(nullptr) {}
    ~HostParticles()
    {
        if (pinned)
            cudaFreeHost(pinned);
    }
    HostParticles(const HostParticles&) = delete;
    HostParticles& operator=(const HostParticles&) = delete;

    void fetch(const cu_particle_sim* device, int n, cudaEvent_t done)
    {
        const std::size_t bytes = std::size_t(n) * sizeof(cu_particle_sim);
        if (cudaHostAlloc(&pinned, bytes, cudaHostAllocDefault) != cudaSuccess) {
            cudaGetLastError();
            pinned = nullptr;
            std::cout << "cudaHostAlloc error! copying the big particles through pageable memory"
                      << std::endl;
            pageable.resize(tsize(n));
            check(cudaMemcpy(pageable.data(), device, bytes, cudaMemcpyDeviceToHost),
                  "Big particles Memcpy error!");
            return;
        }
        check(cudaMemcpyAsync(pinned, device, bytes, cudaMemcpyDeviceToHost, 0),
              "Big particles Memcpy error!");
        check(cudaEventRecord(done, 0), "Big particles Memcpy error!");
    }

    // The records as host particles (the same layout).
    particle_sim* data() { return pinned ? static_cast<particle_sim*>(pinned) : pageable.data(); }

private:
    void* pinned;
    std::vector<particle_sim> pageable;
};

class DeviceEvent {
public:
    DeviceEvent() { check(cudaEventCreate(&e), "cudaEventCreate failed"); }
    ~DeviceEvent() { cudaEventDestroy(e); }
    DeviceEvent(const DeviceEvent&) = delete;
    DeviceEvent& operator=(const DeviceEvent&) = delete;
    cudaEvent_t e;
};

// Thrust's failures become the pass's.
template <typename Body> auto runThrust(Body body) -> decltype(body())
{
    try {
        return body();
    } catch (const thrust::system_error& e) {
        VELMAR_FAIL(kUnit, std::string("Error accessing vector element: ") + e.what());
    } catch (const std::bad_alloc&) {
        VELMAR_FAIL(kUnit, "Couldn't allocate vector");
    }
}

// cu_end on every way out of a pass.
class PassGuard {
public:
    explicit PassGuard(cu_gpu_vars* pgv) : pgv_(pgv) {}
    ~PassGuard() { cu_end(pgv_); }
    PassGuard(const PassGuard&) = delete;
    PassGuard& operator=(const PassGuard&) = delete;

private:
    cu_gpu_vars* pgv_;
};

} // namespace

DeviceLimits queryDeviceLimits(int dev)
{
    cudaDeviceProp prop;
    check(cudaGetDeviceProperties(&prop, dev),
          "cannot read the properties of device " + dataToString(dev));
    DeviceLimits limits;
    limits.maxGridSizeX = prop.maxGridSize[0];
    limits.totalGlobalMem = prop.totalGlobalMem;
    limits.maxThreadsPerBlock = prop.maxThreadsPerBlock;
    limits.sharedMemPerBlock = prop.sharedMemPerBlock;
    return limits;
}

void cu_init(int devID, int64 nP, int ntiles, cu_gpu_vars* pgv, paramfile& params,
             const vec3& campos, const vec3& lookat, vec3& sky, float brightness, bool& doLogs)
{
    // The parameters first: a missing key or a refused value ends the pass
    // before any device memory is taken.
    const cu_param para = makeCuParams(params, campos, lookat, sky, brightness, doLogs);

    check(cudaSetDevice(devID), "cannot select device " + dataToString(devID));
    allocate(&pgv->d_particles, std::uint64_t(nP), "Device Memory: particle data allocation error!");
    allocate(&pgv->d_active, std::uint64_t(nP), "Device Malloc: active flag vector allocation error!");
    allocate(&pgv->d_index, std::uint64_t(nP), "Device Memory: index buffer allocation error!");
    const std::uint64_t pixels = pgv->policy->GetImageSize() / sizeof(cu_color);
    cu_color** images[4] = {&pgv->d_pic, &pgv->d_pic1, &pgv->d_pic2, &pgv->d_pic3};
    const char* imageErrors[4] = {"Device Malloc: image allocation error!",
                                  "Device Malloc: image 1 allocation error!",
                                  "Device Malloc: image 2 allocation error!",
                                  "Device Malloc: image 3 allocation error!"};
    for (int i = 0; i < 4; ++i) {
        allocate(images[i], pixels, imageErrors[i]);
        check(cudaMemset(*images[i], 0, std::size_t(pgv->policy->GetImageSize())),
              imageErrors[i]);
    }
    allocate(&pgv->d_tilepart, std::uint64_t(ntiles) + 1,
             "Device Malloc: array tiles allocation error!");
    allocate(&pgv->d_tileId, std::uint64_t(ntiles) + 1,
             "Device Malloc: array tiles allocation error!");
    cu_upload_params(para);
}

void cu_init_colormap(const cu_colormap_info& info, cu_gpu_vars* pgv)
{
    cu_upload_colormap(info);
    pgv->colormap_size = info.mapSize;
    pgv->colormap_ptypes = info.ptypes;
}

void cu_copy_particles_to_device(const cu_particle_sim* h_pd, int n, cu_gpu_vars* pgv)
{
    check(cudaMemcpy(pgv->d_particles, h_pd, std::size_t(n) * sizeof(cu_particle_sim),
                     cudaMemcpyHostToDevice),
          "Device Memory: particle data copy error!");
}

void cu_end(cu_gpu_vars* pgv)
{
    release(pgv->d_particles);
    release(pgv->d_active);
    release(pgv->d_index);
    release(pgv->d_pic);
    release(pgv->d_pic1);
    release(pgv->d_pic2);
    release(pgv->d_pic3);
    release(pgv->d_tilepart);
    release(pgv->d_tileId);
    delete pgv->policy;
    pgv->policy = nullptr;
    // What the removed cudaThreadExit did: the device context ends here.
    cudaDeviceReset();
}

int cu_draw_chunk(const particle_sim* particles, int n, arr2<COLOUR>& chunkImage,
                  cu_gpu_vars* pgv, bool a_eq_e, double grayabsorb, int xres, int yres,
                  bool doLogs)
{
    if (chunkImage.size1() != tsize(xres) || chunkImage.size2() != tsize(yres))
        VELMAR_FAIL(kUnit, "chunk image of the wrong size");
    tstack_push("Data copy");
    check(cudaMemcpy(pgv->d_particles, particles, std::size_t(n) * sizeof(cu_particle_sim),
                     cudaMemcpyHostToDevice),
          "Device Memory: particle data copy error!");
    tstack_pop("Data copy");

    CuTileGeometry g;
    pgv->policy->GetTileInfo(&g.tile_sidex, &g.tile_sidey, &g.width, &g.nxtiles, &g.nytiles);

    tstack_push("do logs");
    if (doLogs) {
        cu_range(n, pgv);
        synchronize("k_range");
    }
    tstack_pop("do logs");

    tstack_push("Particle projection & coloring");
    cu_process(n, pgv, g);
    synchronize("k_process");
    tstack_pop("Particle projection & coloring");

    tstack_push("Particle Filtering");
    DeviceScratch scratch(n);
    const int pointLikeKey = g.nxtiles * g.nytiles;
    auto readInt = [](const int* p) {
        int v = 0;
        check(cudaMemcpy(&v, p, sizeof(int), cudaMemcpyDeviceToHost),
              "Error accessing vector element: read-back failed");
        return v;
    };
    const ChunkSplit split = runThrust([&] {
        return splitChunk(pgv->d_particles, pgv->d_active, n, scratch.p, pgv->d_tileId,
                          pgv->d_tilepart, pointLikeKey, readInt);
    });
    DeviceEvent hostCopied;
    HostParticles hostParticles;
    if (split.nHost > 0)
        hostParticles.fetch(scratch.p, split.nHost, hostCopied.e);
    if (split.nDev != n)
        std::cout << "\nEliminating inactive particles...\n"
                  << split.nDev + split.nHost << "/" << n << " particles left" << std::endl;
    tstack_replace("Particle Filtering", "Particle Distribution");
    std::cout << split.nC3 << " of them are point-like particles" << std::endl;
    tstack_pop("Particle Distribution");

    tstack_push("CUDA Rendering");
    int tiles = split.K;
    int nMerged = 0;
    cu_particle_sim* merged = scratch.p + split.nHost;
    if (split.nC3 > 0) {
        tstack_push("point-like particles rendering");
        cu_indexC3(split.nDev, split.nC3, pgv);
        // The keys are spent: their buffer takes the merged pixels.
        nMerged = runThrust([&] {
            return mergePointLike(pgv->d_particles + (split.nDev - split.nC3), pgv->d_index,
                                  split.nC3, pgv->d_active, merged);
        });
        tstack_pop("point-like particles rendering");
        tiles = split.K - 1;
    }
    std::cout << "number of tiles = " << tiles << std::endl;

    const int rank = mpiMgr.rank();
    DeviceEvent start, stop;
    if (tiles > 0) {
        check(cudaEventRecord(start.e, 0), "cudaEventRecord failed");
        cu_render1(tiles, pgv->policy->GetTileThreads(), pgv, g);
        check(cudaEventRecord(stop.e, 0), "cudaEventRecord failed");
        std::cout << "Rank " << rank << " : Device rendering on " << split.nDev << " particles"
                  << std::endl;
    }
    // The host draws its particles while the device draws the tiles.
    if (split.nHost > 0) {
        std::cout << "Rank " << rank << " : Host rendering on " << split.nHost << " particles"
                  << std::endl;
        check(cudaEventSynchronize(hostCopied.e), "Big particles Memcpy error!");
        host_funct::render_new(hostParticles.data(), tsize(split.nHost), chunkImage, a_eq_e,
                               float(grayabsorb));
    } else {
        chunkImage.fill(COLOUR(0.f, 0.f, 0.f));
    }
    if (tiles > 0) {
        check(cudaEventSynchronize(stop.e), "tile rendering failed");
        float ms = 0.f;
        check(cudaEventElapsedTime(&ms, start.e, stop.e), "cudaEventElapsedTime failed");
        std::cout << "Device Rendering Time = " << double(ms) / 1000.0 << std::endl;
        synchronize("k_render1");
    }

    tstack_push("point-like particles rendering");
    cu_addC3(nMerged, pgv->d_active, merged, pgv);
    synchronize("k_addC3");
    tstack_pop("point-like particles rendering");
    tstack_pop("CUDA Rendering");
    return split.nDev + split.nHost;
}

void add_device_image(arr2<COLOUR>& pic, cu_gpu_vars* pgv, int xres, int yres)
{
    const tsize pixels = tsize(xres) * tsize(yres);
    cu_add_images(int(pixels), pgv);
    std::vector<cu_color> buffer(pixels);
    tstack_push("Data copy");
    check(cudaMemcpy(buffer.data(), pgv->d_pic, pixels * sizeof(cu_color),
                     cudaMemcpyDeviceToHost),
          "Device Memcpy error!");
    tstack_pop("Data copy");
    tstack_push("combine images");
    for (int x = 0; x < xres; ++x)
        for (int y = 0; y < yres; ++y) {
            const cu_color& c = buffer[tsize(x) * tsize(yres) + tsize(y)];
            COLOUR& p = pic[tsize(x)][tsize(y)];
            p.r += c.r;
            p.g += c.g;
            p.b += c.b;
        }
    tstack_pop("combine images");
}

void cuda_rendering(int device, arr2<COLOUR>& image, std::vector<particle_sim>& particles,
                    const vec3& campos, const vec3& lookat, vec3& sky,
                    std::vector<COLOURMAP>& colourMaps, float brightness, paramfile& params)
{
    tstack_push("CUDA");
    tstack_push("Device setup");
    const int xres = int(image.size1()), yres = int(image.size2());
    image.fill(COLOUR(0.f, 0.f, 0.f));
    std::cout << "resolution = " << xres << " x " << yres << std::endl;
    arr2<COLOUR> chunkImage(image.size1(), image.size2());

    // Everything that can be refused is checked before the device is used.
    const int ptypes = cuParticleTypes(params);
    std::vector<bool> colourVector;
    for (int t = 0; t < ptypes; ++t)
        colourVector.push_back(params.find<bool>("color_is_vector" + dataToString(t), false));
    FlatColourMaps flat = flattenColourMaps(ptypes, colourMaps, colourVector);
    checkParticleTypes(particles, ptypes);

    cu_gpu_vars gv;
    std::memset(&gv, 0, sizeof gv);
    gv.policy = new CuPolicy(xres, yres, params, queryDeviceLimits(device));
    const PassGuard guard(&gv);
    const int ntiles = gv.policy->GetNumTiles();
    const float factor = params.find<float>("particle_mem_factor", 3.0f);
    const int64 chunk = cu_get_chunk_particle_count(*gv.policy, sizeof(cu_particle_sim), ntiles,
                                                    factor);
    if (chunk <= 0)
        VELMAR_FAIL(kUnit, "Graphics memory setting error");

    bool doLogs = true;
    cu_init(device, chunk, ntiles, &gv, params, campos, lookat, sky, brightness, doLogs);
    tstack_pop("Device setup");

    const cu_colormap_info info = {flat.entries.data(), int(flat.entries.size()),
                                   flat.starts.data(), ptypes};
    cu_init_colormap(info, &gv);
    const float grayabsorb = params.find<float>("gray_absorption", 0.2f);
    const bool a_eq_e = params.find<bool>("a_eq_e", true);

    const int64 n = int64(particles.size());
    int64 rendered = 0;
    for (int64 start = 0; start < n;) {
        const int64 end = std::min(start + chunk, n);
        rendered += cu_draw_chunk(particles.data() + start, int(end - start), chunkImage, &gv,
                                  a_eq_e, double(grayabsorb), xres, yres, doLogs);
        tstack_push("combine images");
        for (tsize x = 0; x < image.size1(); ++x)
            for (tsize y = 0; y < image.size2(); ++y) {
                COLOUR& p = image[x][y];
                const COLOUR& c = chunkImage[x][y];
                p.r += c.r;
                p.g += c.g;
                p.b += c.b;
            }
        tstack_pop("combine images");
        std::cout << "Rank " << mpiMgr.rank() << ": Rendered " << rendered << "/" << n
                  << " particles\n"
                  << std::endl;
        start = end;
    }
    add_device_image(image, &gv, xres, yres);
    tstack_pop("CUDA");
}

} // namespace quarno
