/*
 * Reduces the sums and angles gathered for one cell to its statistics, with count as the divisor.
 */
#include "Voxel.h"

#include <cmath>

namespace quarno {

void Voxel::setThetaM() { thetaM = count == 0 ? 0 : sumTheta / count; }

void Voxel::setThetaQuadroM() { thetaQuadroM = count == 0 ? 0 : sumThetaQuadro / count; }

void Voxel::setSigma()
{
    if (count == 0) {
        sigma = 0;
        return;
    }
    while (!thetas.empty()) {
        sigma += std::pow(thetas.back() - thetaM, 2);
        thetas.pop_back();
    }
    sigma = std::sqrt(sigma / count);
}

void Voxel::setError()
{
    if (count == 0 || count == 1) {
        error = 1;
        return;
    }
    // Doubled as unsigned because signed overflow is undefined; a count of 3 gives 4, hence an
    // error of 0.5.
    const int32_t twice = static_cast<int32_t>(2u * static_cast<uint32_t>(count - 1));
    error = 1 / std::sqrt(static_cast<double>(twice));
}

} // namespace quarno
