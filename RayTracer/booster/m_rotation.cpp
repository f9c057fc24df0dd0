/*
 * Sets each mesh cell's visibility and sampling weight for one camera. m_rotation moves the cell
 * centres into the camera frame, tests them against the depth range and a cone around the view
 * axis, and scales two gauss_weight falloffs by the quality factor. Both fields are rewritten on
 * each call, so nothing carries over from an earlier camera.
 */
#include <algorithm>
#include <cmath>
#include <iostream>

#include "booster/booster.h"
#include "support/camera_frame.h"

namespace quarno {

namespace {

const float32 sqrt2 = 1.4142135f;

// |a| / a, and 0 for a centre exactly on a screen axis.
double sign(double a) { return a == 0. ? 0. : std::abs(a) / a; }

} // namespace

float32 gauss_weight(float32 x, float32 sigma)
{
    const float32 x2 = x * x, s2 = sigma * sigma;
    return float32(std::exp(-double(x2) / (2. * double(s2))));
}

void m_rotation(paramfile& params, BoosterMesh& mesh, const vec3& campos, const vec3& lookat,
                vec3 sky)
{
    const int xres = params.find<int>("xres", 800);
    params.find<int>("yres", xres);
    const float32 zmax = params.find<float32>("zmax", 1e23f);
    // The clamp at 0 keeps cells at or behind the camera invisible even with a negative zmin.
    const float32 zmin = std::max(params.find<float32>("zmin", 0.0f), 0.0f);
    const float32 fov = params.find<float32>("fov", 45.0f);
    const float32 fovfct = float32(std::tan(double(fov * 0.5f) * 0.017453292519943295));

    const TRANSFORM trans = cameraFromWorld(campos, lookat, sky);

    const bool projection = params.find<bool>("projection", true);
    const float32 dist = float32((campos - lookat).Length());
    const float32 xfac = float32(1. / double(fovfct * dist));
    if (!projection)
        std::cout << " Horizontal field of fiew: " << 2. / double(xfac) << std::endl;
    const float32 quality = params.find<float32>("quality_factor", 1.0f);

    const vec3f& size = mesh.dim.cell_size;
    const float32 diag = std::sqrt(size.x * size.x + size.y * size.y + size.z * size.z);

    for (Mesh_vis& cell : mesh.cells) {
        cell.visible = true;
        cell.weight = 0.f;
        const vec3 v = trans.TransPoint(vec3(cell.centre.x, cell.centre.y, cell.centre.z));
        if (v.z <= zmin || v.z >= zmax)
            cell.visible = false;
        // The cell's nearest reach toward the view axis.
        const float32 xs = float32(v.x - sign(v.x) * diag);
        const float32 ys = float32(v.y - sign(v.y) * diag);
        const float32 r = std::sqrt(xs * xs + ys * ys);
        // Radius of the view cone at depth v.z, widened by sqrt2 to reach the corners of a square
        // image: fov 45 at depth 10 gives about 5.86.
        const float32 cone = float32(double(sqrt2) * v.z * double(fovfct));
        if (r > cone)
            cell.visible = false;
        // Hidden cells get a weight too. On the cone's edge at depth dist each falloff is
        // exp(-0.5), about 0.61, so quality 1 gives about 0.37.
        cell.weight = quality * gauss_weight(r, cone) * gauss_weight(float32(v.z), dist);
    }
}

} // namespace quarno
