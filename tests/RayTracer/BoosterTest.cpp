// The booster: the mesh over the particles (shape, flat axes, edges), the
// grouping invariant, the shuffle within cells, the camera pass and the
// selection.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "KaleiroTestSupport.h"
#include "RenderTestSupport.h"
#include "booster/booster.h"

using namespace quarno;
using namespace kaleiro_test;

namespace {

// Particles identified by their intensity (0, 1, 2, ...).
std::vector<particle_sim> randomBox(unsigned seed, int n, float lx, float ly, float lz)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(0.f, 1.f);
    std::vector<particle_sim> p;
    for (int k = 0; k < n; ++k)
        p.push_back(makeParticle(lx * u(gen) - 0.3f * lx, ly * u(gen), lz * u(gen), 1, float(k)));
    return p;
}

BoosterMesh buildMesh(std::vector<particle_sim>& p, std::string* out = nullptr)
{
    BoosterMesh mesh;
    const Streams s = captureStreams([&] { mesh_creator(p, mesh); });
    if (out)
        *out = s.out;
    return mesh;
}

std::vector<float> identities(const std::vector<particle_sim>& p)
{
    std::vector<float> ids;
    for (const particle_sim& q : p)
        ids.push_back(q.I);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The grouping invariant, and every particle inside its own cell's box (or
// on its faces).
void expectGrouped(const std::vector<particle_sim>& p, const BoosterMesh& mesh,
                   const std::vector<float>& ids)
{
    ASSERT_EQ(mesh.cells.size(), std::size_t(mesh.dim.total_cells));
    int64 first = 0;
    for (std::size_t c = 0; c < mesh.cells.size(); ++c) {
        const Mesh_vis& cell = mesh.cells[c];
        ASSERT_EQ(cell.cell_index, int64(c));
        ASSERT_EQ(cell.first_particle, first);
        for (int64 k = first; k < first + cell.particle_count; ++k) {
            const particle_sim& q = p[k];
            const vec3f& h = mesh.dim.cell_size;
            const float slack = 1e-4f;
            ASSERT_LE(std::abs(q.x - cell.centre.x), 0.5f * h.x + slack) << c;
            ASSERT_LE(std::abs(q.y - cell.centre.y), 0.5f * h.y + slack) << c;
            ASSERT_LE(std::abs(q.z - cell.centre.z), 0.5f * h.z + slack) << c;
        }
        first += cell.particle_count;
    }
    EXPECT_EQ(first, int64(p.size()));
    EXPECT_EQ(identities(p), ids);
}

} // namespace

// Eight corners of the unit cube: the widened box is 0 to 1.01, the spacing
// about 0.505, cells of about 2.525: one cell holds everything.
TEST(MeshCreator, UnitCubeCorners)
{
    std::vector<particle_sim> p;
    for (int k = 0; k < 8; ++k)
        p.push_back(makeParticle(float(k & 1), float((k >> 1) & 1), float((k >> 2) & 1), 1,
                                 float(k)));
    std::string out;
    const BoosterMesh mesh = buildMesh(p, &out);
    EXPECT_EQ(mesh.dim.total_cells, 1);
    EXPECT_NEAR(mesh.dim.cell_size.x, 2.525, 1e-3);
    EXPECT_NEAR(mesh.dim.extent.z, 2.525, 1e-3);
    ASSERT_EQ(mesh.cells.size(), 1u);
    EXPECT_EQ(mesh.cells[0].particle_count, 8);
    EXPECT_NEAR(mesh.cells[0].centre.y, 1.2625, 1e-3);
    EXPECT_TRUE(mesh.cells[0].visible);
    EXPECT_EQ(mesh.cells[0].weight, 1.f);
    EXPECT_EQ(out.substr(0, 6), "1 1 1 ");
    EXPECT_EQ(out.substr(out.size() - 3), " 1\n");
}

TEST(MeshCreator, GroupingInvariantAndShape)
{
    struct Case {
        const char* name;
        int n;
        float lx, ly, lz;
        int64 cx, cy, cz;
    } cases[] = {
        // 12000 particles in a cube: about 4.6 cells per axis.
        {"cube", 12000, 10, 10, 10, 5, 5, 5},
        // A long thin box asks for far more than 32 cells along x.
        {"capped", 4000, 1000, 1, 1, 32, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<particle_sim> p = randomBox(7, c.n, c.lx, c.ly, c.lz);
        const std::vector<float> ids = identities(p);
        const BoosterMesh mesh = buildMesh(p);
        EXPECT_EQ(mesh.dim.cells[0], c.cx);
        EXPECT_EQ(mesh.dim.cells[1], c.cy);
        EXPECT_EQ(mesh.dim.cells[2], c.cz);
        EXPECT_GE(mesh.dim.extent.x, 1.01f * c.lx * 0.99f);
        expectGrouped(p, mesh, ids);
    }
    // The capped axis: cell size = widened length / 32.
    std::vector<particle_sim> p = randomBox(7, 4000, 1000, 1, 1);
    float lo = 1e30f, hi = -1e30f;
    for (const particle_sim& q : p) {
        lo = std::min(lo, q.x);
        hi = std::max(hi, q.x);
    }
    const BoosterMesh mesh = buildMesh(p);
    EXPECT_NEAR(mesh.dim.cell_size.x, ((hi + 0.01f * std::abs(hi)) - (lo - 0.01f * std::abs(lo))) / 32,
                1e-3);
}

// Two-dimensional data (every z 0) has one cell of size 0 along z; a bound
// of exactly 0 is not widened, so particles on it sit on the mesh's upper
// edge and belong to the last cell.
TEST(MeshCreator, FlatAxesAndUpperEdges)
{
    std::vector<particle_sim> p;
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 60; ++j)
            p.push_back(makeParticle(-float(i) / 59.f, float(j), 0.f, 1, float(p.size())));
    const std::vector<float> ids = identities(p);
    const BoosterMesh mesh = buildMesh(p);
    EXPECT_EQ(mesh.dim.cells[2], 1);
    EXPECT_EQ(mesh.dim.cell_size.z, 0.f);
    EXPECT_GT(mesh.dim.cells[0], 1);
    EXPECT_GT(mesh.dim.cells[1], 1);
    expectGrouped(p, mesh, ids);
    // x = 0 lies on the upper edge: the last x cell holds those particles.
    const Mesh_vis& last = mesh.cells[tsize(mesh.dim.total_cells - 1)];
    bool found = false;
    for (int64 k = last.first_particle; k < last.first_particle + last.particle_count; ++k)
        found = found || p[k].x == 0.f;
    EXPECT_TRUE(found);

    // All particles at the origin: one cell without extent.
    std::vector<particle_sim> point(5, makeParticle(0, 0, 0, 1));
    const BoosterMesh one = buildMesh(point);
    EXPECT_EQ(one.dim.total_cells, 1);
    EXPECT_EQ(one.cells[0].particle_count, 5);
}

TEST(MeshCreator, OddCoordinatesStayInsideTheMesh)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float odd : {nan, inf, -inf}) {
        SCOPED_TRACE(odd);
        std::vector<particle_sim> p = randomBox(3, 300, 5, 5, 5);
        p[17].y = odd;
        const BoosterMesh mesh = buildMesh(p);
        int64 total = 0;
        for (const Mesh_vis& cell : mesh.cells)
            total += cell.particle_count;
        EXPECT_EQ(total, 300);
    }
}

TEST(MeshCreator, NoParticlesNoCells)
{
    std::vector<particle_sim> p;
    const BoosterMesh mesh = buildMesh(p);
    EXPECT_TRUE(mesh.cells.empty());
    EXPECT_EQ(mesh.dim.total_cells, 0);
    std::vector<particle_sim> selected = {makeParticle(0, 0, 0, 1)};
    const Streams s = captureStreams([&] { p_selector(p, mesh, selected); });
    EXPECT_TRUE(selected.empty());
    EXPECT_EQ(s.out, "total number of cells = 0\ntotal number of particles = 0\n"
                     "processed cells = 0\nprocessed particles = 0\n");
}

// The shuffle keeps every particle in its cell, depends only on the seed and
// leaves the C library's generator alone.
TEST(Randomizer, ShufflesWithinCells)
{
    std::vector<particle_sim> p = randomBox(5, 5000, 10, 10, 10);
    const BoosterMesh mesh = buildMesh(p);
    const std::vector<particle_sim> grouped = p;

    auto cellIds = [&](const std::vector<particle_sim>& v, const Mesh_vis& cell) {
        std::vector<float> ids;
        for (int64 k = cell.first_particle; k < cell.first_particle + cell.particle_count; ++k)
            ids.push_back(v[k].I);
        return ids;
    };
    BoosterRandom rng;
    rng.seed(99);
    std::vector<particle_sim> a = grouped;
    shuffleCells(a, mesh, rng);
    rng.seed(99);
    std::vector<particle_sim> b = grouped;
    shuffleCells(b, mesh, rng);
    rng.seed(100);
    std::vector<particle_sim> c = grouped;
    shuffleCells(c, mesh, rng);
    int moved = 0;
    for (const Mesh_vis& cell : mesh.cells) {
        std::vector<float> before = cellIds(grouped, cell), after = cellIds(a, cell);
        moved += before != after;
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        ASSERT_EQ(before, after) << cell.cell_index;
        ASSERT_EQ(cellIds(a, cell), cellIds(b, cell));
    }
    EXPECT_GT(moved, 0);
    // Another seed, another order (of the fullest cell).
    const Mesh_vis& fullest = *std::max_element(
        mesh.cells.begin(), mesh.cells.end(), [](const Mesh_vis& x, const Mesh_vis& y) {
            return x.particle_count < y.particle_count;
        });
    EXPECT_GT(fullest.particle_count, 20);
    EXPECT_NE(cellIds(a, fullest), cellIds(c, fullest));
    EXPECT_EQ(identities(a), identities(c));

    // A seeded rand() sequence elsewhere in the process is not disturbed.
    std::srand(123);
    const int expected = std::rand();
    std::srand(123);
    std::vector<particle_sim> d = grouped;
    randomizer(d, mesh, rng);
    EXPECT_EQ(std::rand(), expected);
}

TEST(Randomizer, RefusesCellsOutsideTheVector)
{
    std::vector<particle_sim> p = randomBox(5, 500, 10, 10, 10);
    const BoosterMesh mesh = buildMesh(p);
    p.resize(400);
    BoosterRandom rng;
    std::vector<particle_sim> selected;
    // The first cell that ends beyond the 400 particles left.
    int64 bad = 0;
    while (mesh.cells[bad].first_particle + mesh.cells[bad].particle_count <= 400)
        ++bad;
    const std::string message =
        "booster cell " + std::to_string(bad) + " lies outside the 400 particles";
    expectFailure([&] { shuffleCells(p, mesh, rng); }, message, "booster/randomizer");
    expectFailure([&] { p_selector(p, mesh, selected); }, message, "booster/p_selector");
}

namespace {

// One cell of given centre and size, holding count particles.
BoosterMesh oneCell(vec3f centre, float size, int64 count)
{
    BoosterMesh mesh;
    mesh.dim.cell_size = vec3f(size, size, size);
    mesh.dim.cells[0] = mesh.dim.cells[1] = mesh.dim.cells[2] = 1;
    mesh.dim.total_cells = 1;
    Mesh_vis cell;
    cell.centre = centre;
    cell.centre_offset = vec3f(size / 2, size / 2, size / 2);
    cell.cell_index = 0;
    cell.particle_count = count;
    cell.first_particle = 0;
    cell.visible = false;
    cell.weight = 0.f;
    mesh.cells.push_back(cell);
    return mesh;
}

// Camera at the origin looking along +z, y up.
void rotate(paramfile& params, BoosterMesh& mesh, std::string* out = nullptr)
{
    const Streams s = captureStreams(
        [&] { m_rotation(params, mesh, vec3(0, 0, 0), vec3(0, 0, 10), vec3(0, 1, 0)); });
    if (out)
        *out = s.out;
}

} // namespace

TEST(GaussWeight, NoNormalisingConstant)
{
    EXPECT_FLOAT_EQ(gauss_weight(0.f, 3.f), 1.f);
    EXPECT_FLOAT_EQ(gauss_weight(3.f, 3.f), float(std::exp(-0.5)));
    EXPECT_FLOAT_EQ(gauss_weight(-6.f, 3.f), float(std::exp(-2.0)));
}

TEST(MRotation, VisibilityAndWeight)
{
    const float fovfct = float(std::tan(double(45.f * 0.5f) * 0.017453292519943295));
    struct Case {
        const char* name;
        vec3f centre;
        bool visible;
    } cases[] = {
        {"on the view axis", vec3f(0, 0, 5), true},
        {"beside the axis inside the cone", vec3f(2, -1, 8), true},
        {"far outside the cone", vec3f(30, 0, 8), false},
        {"behind the camera", vec3f(0, 0, -5), false},
        {"at zmin", vec3f(0, 0, 1), false},
        {"at zmax", vec3f(0, 0, 50), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paramfile params;
        params.setParam("zmin", 1.0);
        params.setParam("zmax", 50.0);
        params.setParam("quality_factor", 0.8);
        BoosterMesh mesh = oneCell(c.centre, 1.f, 10);
        rotate(params, mesh);
        EXPECT_EQ(mesh.cells[0].visible, c.visible);
        // The weight does not depend on visibility.
        const float diag = std::sqrt(3.f);
        auto toward = [&](float a) { return a == 0.f ? 0.f : a - std::copysign(diag, a); };
        const float xs = toward(c.centre.x), ys = toward(c.centre.y);
        const float r = std::sqrt(xs * xs + ys * ys);
        const float cone = float(1.4142135 * c.centre.z * double(fovfct));
        const float expected = 0.8f * gauss_weight(r, cone) * gauss_weight(c.centre.z, 10.f);
        EXPECT_NEAR(mesh.cells[0].weight, expected, 1e-5 * expected);
    }
}

TEST(MRotation, OrthographicPrintsTheViewWidth)
{
    paramfile params;
    params.setParam("projection", false);
    params.setParam("fov", 90.0);
    BoosterMesh mesh = oneCell(vec3f(0, 0, 5), 1.f, 10);
    std::string out;
    rotate(params, mesh, &out);
    EXPECT_EQ(out, " Horizontal field of fiew: 20\n");
    EXPECT_TRUE(mesh.cells[0].visible);
}

TEST(MRotation, DegenerateCamera)
{
    paramfile params;
    BoosterMesh mesh = oneCell(vec3f(0, 0, 5), 1.f, 10);
    expectFailure(
        [&] { m_rotation(params, mesh, vec3(0, 0, 0), vec3(0, 0, 10), vec3(0, 0, 1)); },
        "degenerate matrix in TRANSMAT::Inverse()", "kernel/transform");
}

// Per cell: the leading min(weight x count, count) particles, truncated,
// visible cells only, in cell order.
TEST(PSelector, TakesTheLeadingShareOfEveryVisibleCell)
{
    std::vector<particle_sim> p;
    for (int k = 0; k < 30; ++k)
        p.push_back(makeParticle(0, 0, 0, 1, float(k)));
    BoosterMesh mesh;
    mesh.dim.total_cells = 5;
    const struct {
        int64 first, count;
        bool visible;
        float weight;
    } cells[] = {{0, 10, true, 0.5f}, {10, 4, false, 1.f}, {14, 6, true, 1.7f},
                 {20, 7, true, 0.1f}, {27, 3, true, std::numeric_limits<float>::quiet_NaN()}};
    for (int c = 0; c < 5; ++c) {
        Mesh_vis cell = oneCell(vec3f(0, 0, 0), 1, 0).cells[0];
        cell.cell_index = c;
        cell.first_particle = cells[c].first;
        cell.particle_count = cells[c].count;
        cell.visible = cells[c].visible;
        cell.weight = cells[c].weight;
        mesh.cells.push_back(cell);
    }
    std::vector<particle_sim> selected;
    const Streams s = captureStreams([&] { p_selector(p, mesh, selected); });
    std::vector<float> ids;
    for (const particle_sim& q : selected)
        ids.push_back(q.I);
    // Half of ten; all six despite 1.7; 0.7 of a particle is none.
    EXPECT_EQ(ids, (std::vector<float>{0, 1, 2, 3, 4, 14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(s.out, "total number of cells = 5\ntotal number of particles = 30\n"
                     "processed cells = 4\nprocessed particles = 11\n");
    // A second call replaces the first selection.
    captureStreams([&] { p_selector(p, mesh, selected); });
    EXPECT_EQ(selected.size(), 11u);
}

// The whole booster on a cloud seen from outside: a quality factor of 0.5
// keeps at most half of every cell, and the sample is contiguous per cell.
TEST(Booster, SampleOfAVisibleCloud)
{
    std::vector<particle_sim> p = randomBox(9, 20000, 10, 10, 10);
    BoosterMesh mesh = buildMesh(p);
    BoosterRandom rng;
    rng.seed(1);
    shuffleCells(p, mesh, rng);
    paramfile params;
    params.setParam("quality_factor", 0.5);
    captureStreams(
        [&] { m_rotation(params, mesh, vec3(2, 5, -30), vec3(2, 5, 5), vec3(0, 1, 0)); });
    std::vector<particle_sim> selected;
    captureStreams([&] { p_selector(p, mesh, selected); });
    tsize expected = 0;
    for (const Mesh_vis& cell : mesh.cells) {
        EXPECT_LE(cell.weight, 0.5f);
        if (cell.visible)
            expected += tsize(cell.weight * float(cell.particle_count));
    }
    EXPECT_EQ(selected.size(), expected);
    EXPECT_GT(selected.size(), 1000u);
    EXPECT_LT(selected.size(), 10000u);
}
