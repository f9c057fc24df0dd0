// Tile splatting: every active particle is a round Gaussian splat of pixel
// radius r whose colour already carries its intensity. The image is cut into
// tiles of 100 x 100 pixels; a preparation pass lists for every tile the
// particles that can reach it, then each tile is rendered in a private
// buffer of four-lane vectors and copied into the image once.
//
// Threads: the preparation gives each worker a contiguous share of the
// particles and lists of its own; a tile visits the workers' lists in worker
// order, so it sees its particles in array order whatever the number of
// workers. Tiles are then rendered by all threads, busiest first, each tile
// by one thread into its own pixels. The image is therefore the same, bit for bit, for any
// number of threads.

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include <sys/mman.h>

#include "support/arr.h"
#include "support/error_handling.h"
#include "support/exptable.h"
#include "support/mpi_support.h"
#include "support/sse_utils.h"
#include "support/string_utils.h"
#include "support/walltimer.h"
#include "scene/host_threads.h"
#include "scene/kaleiro_host.h"
#include "scene/pixel_bounds.h"
#include "scene/work_distributor.h"

namespace quarno {

namespace {

const char kUnit[] = "kaleiro/kaleiro_host";
const int kTile = 100;
// Particles per preparation worker below which another worker costs more
// than it saves.
const tsize kMinListShare = 32768;

typedef svec<float32, 4> Pixel;
typedef arr2_align<Pixel, 16> TileBuffer;

// One worker's lists: list i * ty + j holds, in increasing order, the
// indices of the particles that can reach tile (i, j). The indices sit in
// blocks of fixed size carved from 2 MiB slabs advised for huge pages: a
// list that grew by reallocation would copy itself again and again into
// fresh memory, and every fresh 4 KiB page costs a fault, which with all
// threads listing at once took longer than the listing itself.
class TileLists {
public:
    explicit TileLists(tsize tiles) : lists_(tiles) {}
    TileLists(const TileLists&) = delete;
    TileLists& operator=(const TileLists&) = delete;
    ~TileLists()
    {
        for (uint32* slab : slabs_)
            std::free(slab);
    }

    void add(tsize tile, uint32 k)
    {
        List& list = lists_[tile];
        if (list.fill == kBlock) {
            list.blocks.push_back(newBlock());
            list.fill = 0;
        }
        list.blocks.back()[list.fill++] = k;
    }

    tsize size(tsize tile) const
    {
        const List& list = lists_[tile];
        return list.blocks.empty() ? 0 : (list.blocks.size() - 1) * kBlock + list.fill;
    }

    // f(k) for the list's indices in order.
    template <typename F> void forEach(tsize tile, F f) const
    {
        const List& list = lists_[tile];
        for (tsize b = 0; b < list.blocks.size(); ++b) {
            const uint32* block = list.blocks[b];
            const tsize count = b + 1 < list.blocks.size() ? kBlock : list.fill;
            for (tsize m = 0; m < count; ++m)
                f(block[m]);
        }
    }

private:
    static const tsize kBlock = 4096;
    static const tsize kSlabBytes = tsize(2) << 20;
    static const tsize kSlabBlocks = kSlabBytes / (kBlock * sizeof(uint32));

    struct List {
        std::vector<uint32*> blocks;
        tsize fill = kBlock; // entries in the last block
    };

    uint32* newBlock()
    {
        if (slabBlocks_ == kSlabBlocks) {
            slabs_.reserve(slabs_.size() + 1);
            void* slab = std::aligned_alloc(kSlabBytes, kSlabBytes);
            if (!slab)
                throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
            madvise(slab, kSlabBytes, MADV_HUGEPAGE);
#endif
            slabs_.push_back(static_cast<uint32*>(slab));
            slabBlocks_ = 0;
        }
        return slabs_.back() + kBlock * slabBlocks_++;
    }

    std::vector<List> lists_;
    std::vector<uint32*> slabs_;
    tsize slabBlocks_ = kSlabBlocks; // blocks handed out of the last slab
};

struct SplatSetup {
    int width, height, tx, ty;
    bool a_eq_e;
    float32 grayabsorb;
};

// Lists the particles [lo, hi) for every tile they can reach: those whose
// centre lies nearer to the tile's centre than their reach plus the tile's
// half-diagonal.
void listParticles(const particle_sim* p, tsize lo, tsize hi, const SplatSetup& s,
                   TileLists& lists)
{
    const float32 halfDiagonal = float32(std::sqrt(2.0)) * 49.5f;
    const int xlimit = s.tx * kTile, ylimit = s.ty * kTile;
    for (tsize k = lo; k < hi; ++k) {
        const particle_sim& q = p[k];
        const float32 reach = host_funct::rfac * q.r;
        if (!q.active || std::isnan(q.x) || std::isnan(q.y) || std::isnan(reach))
            continue;
        // Lower bounds add 1 before truncating, upper bounds do not.
        const int i0 = truncToRange(q.x - reach + 1, 0, xlimit) / kTile;
        const int i1 = std::min(s.tx - 1, truncToRange(q.x + reach, -kTile, xlimit) / kTile);
        const int j0 = truncToRange(q.y - reach + 1, 0, ylimit) / kTile;
        const int j1 = std::min(s.ty - 1, truncToRange(q.y + reach, -kTile, ylimit) / kTile);
        const float32 rsq = (halfDiagonal + reach) * (halfDiagonal + reach);
        for (int i = i0; i <= i1; ++i) {
            const float32 cx = 49.5f + float32(kTile * i);
            for (int j = j0; j <= j1; ++j) {
                const float32 cy = 49.5f + float32(kTile * j);
                if (rsq > (q.x - cx) * (q.x - cx) + (q.y - cy) * (q.y - cy))
                    lists.add(tsize(i) * tsize(s.ty) + tsize(j), uint32(k));
            }
        }
    }
}

// One particle into the tile buffer of w x h pixels whose origin is (x0, y0).
void splatParticle(const particle_sim& q, int x0, int y0, int w, int h, const SplatSetup& s,
                   const exptable<float32>& xexp, TileBuffer& buf, arr<float32>& rowFactor)
{
    const float32 reach = q.r * host_funct::rfac;
    const float32 posx = q.x - float32(x0), posy = q.y - float32(y0);
    const int minx = truncToRange(posx - reach + 1, 0, w);
    const int maxx = truncToRange(posx + reach + 1, 0, w);
    const int miny = truncToRange(posy - reach + 1, 0, h);
    const int maxy = truncToRange(posy + reach + 1, 0, h);
    if (minx >= maxx || miny >= maxy)
        return;

    const float32 reach2 = reach * reach;
    const float32 sigma = host_funct::h2sigma * q.r;
    const float32 stp = -1.f / (sigma * sigma);
    const COLOUR a(-q.e.r, -q.e.g, -q.e.b);
    const Pixel va(a.r, a.g, a.b, 0.f);

    // The Gaussian is separable: one factor per row, one per column.
    for (int y = miny; y < maxy; ++y) {
        const float32 dy = float32(y) - posy;
        rowFactor[y] = xexp((stp * dy) * dy);
    }

    // The rows of column x inside the circle of radius reach; a half-height
    // that is not a number (the root of a value just below 0) leaves the
    // column empty.
    auto columnRows = [&](int x, float32& dx2, int& ylo, int& yhi) {
        const float32 dx = float32(x) - posx;
        dx2 = dx * dx;
        const float32 dy = std::sqrt(reach2 - dx2);
        if (!(dy >= 0.f))
            return false;
        ylo = truncToRange(posy - dy + 1, miny, maxy);
        yhi = truncToRange(posy + dy + 1, miny, maxy);
        return ylo < yhi;
    };

    if (s.a_eq_e) {
        for (int x = minx; x < maxx; ++x) {
            float32 dx2;
            int ylo, yhi;
            if (!columnRows(x, dx2, ylo, yhi))
                continue;
            const float32 col = xexp(stp * dx2);
            Pixel* column = buf[x];
            for (int y = ylo; y < yhi; ++y)
                column[y] += va * Pixel(rowFactor[y] * col);
        }
        return;
    }

    // Absorption: each splat moves the pixel toward the source colour q by
    // 1 - exp(-e f) of the distance. A channel of zero emission is left
    // alone: its source colour would be 0 / 0 with no grey absorption.
    const float32 g = s.grayabsorb;
    const COLOUR src(q.e.r == 0.f ? 0.f : q.e.r / (q.e.r + g),
                     q.e.g == 0.f ? 0.f : q.e.g / (q.e.g + g),
                     q.e.b == 0.f ? 0.f : q.e.b / (q.e.b + g));
    const Pixel vq(src.r, src.g, src.b, 0.f);
    const float32 maxa = std::max(std::abs(a.r), std::max(std::abs(a.g), std::abs(a.b)));
    const float32 taylor = xexp.taylorLimit();
    for (int x = minx; x < maxx; ++x) {
        float32 dx2;
        int ylo, yhi;
        if (!columnRows(x, dx2, ylo, yhi))
            continue;
        const float32 col = xexp(stp * dx2);
        Pixel* column = buf[x];
        for (int y = ylo; y < yhi; ++y) {
            const float32 att = rowFactor[y] * col;
            Pixel& v = column[y];
            if (taylor > maxa * att) {
                // First-order form of the blend, all channels at once.
                v += ((v - vq) * va) * Pixel(att);
            } else {
                float32 vr, vg, vb, vlane;
                v.writeTo(vr, vg, vb, vlane);
                vr += xexp.expm1(att * a.r) * (vr - src.r);
                vg += xexp.expm1(att * a.g) * (vg - src.g);
                vb += xexp.expm1(att * a.b) * (vb - src.b);
                v = Pixel(vr, vg, vb, vlane);
            }
        }
    }
}

} // namespace

namespace host_funct {

void render_new(particle_sim* p, tsize n, arr2<COLOUR>& pic, bool a_eq_e, float32 grayabsorb,
                unsigned threads)
{
    if (!a_eq_e && mpiMgr.num_ranks() != 1)
        VELMAR_FAIL(kUnit, "MPI only supported for A==E so far");
    if (n > tsize(UINT32_MAX))
        VELMAR_FAIL(kUnit, "too many particles for the tile lists (" + dataToString(n) + ")");
    if (pic.size1() > tsize(INT_MAX - kTile) || pic.size2() > tsize(INT_MAX - kTile))
        VELMAR_FAIL(kUnit, "image too large for the tiles");

    SplatSetup s;
    s.width = int(pic.size1());
    s.height = int(pic.size2());
    s.tx = (s.width + kTile - 1) / kTile;
    s.ty = (s.height + kTile - 1) / kTile;
    s.a_eq_e = a_eq_e;
    s.grayabsorb = grayabsorb;
    const unsigned nthreads = hostThreadCount(threads);
    const exptable<float32> xexp(-20.f);

    tstack_push("Host Chunk preparation");
    const unsigned nlist =
        unsigned(std::max<tsize>(1, std::min<tsize>(nthreads, n / kMinListShare)));
    std::vector<std::unique_ptr<TileLists>> lists(nlist);
    for (std::unique_ptr<TileLists>& l : lists)
        l.reset(new TileLists(tsize(s.tx) * tsize(s.ty)));
    runShares(nlist, [&](unsigned w) {
        int64 lo, hi;
        calcShareGeneral(0, int64(n), nlist, w, lo, hi);
        listParticles(p, tsize(lo), tsize(hi), s, *lists[w]);
    });

    tstack_replace("Host Chunk preparation", "Host Rendering proper");
    const work_distributor wd(s.width, s.height, kTile, kTile);
    const int nchunks = wd.nchunks();
    // The busiest tiles first, so that no thread starts a long tile when the
    // others are nearly done: a dense core can put a tenth of the particles
    // into one tile. Each tile is still rendered whole by one thread.
    std::vector<int> order(static_cast<tsize>(nchunks));
    {
        std::vector<tsize> load(static_cast<tsize>(nchunks), 0);
        for (int chunk = 0; chunk < nchunks; ++chunk) {
            int i, j;
            wd.chunk_info_idx(chunk, i, j);
            for (const std::unique_ptr<TileLists>& workerLists : lists)
                load[tsize(chunk)] += workerLists->size(tsize(i) * tsize(s.ty) + tsize(j));
            order[tsize(chunk)] = chunk;
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return load[tsize(a)] > load[tsize(b)]; });
    }
    std::atomic<int> nextChunk(0);
    const unsigned nrender = unsigned(std::max(1, std::min(int(nthreads), nchunks)));
    runShares(nrender, [&](unsigned) {
        TileBuffer buf(kTile, kTile);
        arr<float32> rowFactor(kTile);
        for (int next = nextChunk++; next < nchunks; next = nextChunk++) {
            const int chunk = order[tsize(next)];
            int x0, x1, y0, y1, i, j;
            wd.chunk_info(chunk, x0, x1, y0, y1);
            wd.chunk_info_idx(chunk, i, j);
            const int w = x1 - x0, h = y1 - y0;
            buf.fast_alloc(tsize(w), tsize(h));
            buf.fill(Pixel(0.f));
            const tsize tile = tsize(i) * tsize(s.ty) + tsize(j);
            for (const std::unique_ptr<TileLists>& workerLists : lists)
                workerLists->forEach(tile, [&](uint32 k) {
                    splatParticle(p[k], x0, y0, w, h, s, xexp, buf, rowFactor);
                });
            // Every pixel of the chunk is written, reached or not.
            for (int x = 0; x < w; ++x) {
                const Pixel* column = buf[x];
                COLOUR* out = pic[tsize(x0 + x)] + y0;
                for (int y = 0; y < h; ++y) {
                    float32 lane3;
                    column[y].writeTo(out[y].r, out[y].g, out[y].b, lane3);
                }
            }
        }
    });
    tstack_pop("Host Rendering proper");
}

} // namespace host_funct

} // namespace quarno
