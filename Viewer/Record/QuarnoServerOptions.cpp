/*
 * Allocates a camera array and marks each value as unset, because new double[] leaves them
 * uninitialized.
 */
#include "Record/QuarnoServerOptions.h"

namespace quarno {

std::shared_ptr<double[]> makeUnsetCameraArray(int length)
{
    std::shared_ptr<double[]> values(new double[static_cast<std::size_t>(length)]);
    for (int i = 0; i < length; ++i)
        values[i] = kInvalidCam;
    return values;
}

} // namespace quarno
