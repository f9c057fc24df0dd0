#ifndef QUARNO_SLICERPIPE_H
#define QUARNO_SLICERPIPE_H

// One planar cut through a field of a volume table (sliceField): an axis
// plane (slicePlaneAxis with slicePosition) or a free plane through
// slicePlanePointXyz with normal slicePlaneNormalXyz. The volume is laid out
// in cell-index units, unit spacing from the origin, whatever cell sizes the
// header gives, so slicePosition 10 on x cuts the samples whose x index is
// 10. The cut is coloured through a table of its own (colorTableIndex), with
// optional outline, untitled colour bar and axes over 0..nx, 0..ny, 0..nz.
//
// An axis plane turns the camera to face it (azimuth, elevation in the
// pipe's copy); a free plane keeps the user's camera. An axis plane outside
// the volume's cells, or a free plane whose normal is zero, would cut
// nothing: the view is refused with one line.
//
// Every VTK object of the scene is local to createPipe: the renderer keeps
// what the saved image needs, so destroyAll has nothing to release.

#include <array>

#include "Pipes/Pipe.h"

namespace quarno {

class SlicerPipe : public Pipe {
public:
    SlicerPipe(QuarnoServerOptions pipeOptions, std::ostream& errorStream);
    ~SlicerPipe() override;

    // 0, or -1 after one line when the plane cuts nothing or the field
    // cannot be read.
    int createPipe() override;

    // False after one line when an axis plane lies outside the volume's
    // cells or a free plane's normal is zero.
    static bool planeCutsVolume(const QuarnoServerOptions& options, std::ostream& errors);
    void destroyAll() override {}

    // Minimum and maximum of the slice field over the whole volume.
    const std::array<double, 2>& fieldRange() const { return dataRange; }

private:
    std::array<double, 2> dataRange = {0.0, 0.0};
};

} // namespace quarno

#endif
