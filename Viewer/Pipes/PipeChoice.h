#ifndef QUARNO_PIPECHOICE_H
#define QUARNO_PIPECHOICE_H

// Which pipeline renders a view, told from the options alone: the parse asks
// it too, so it stands apart from the pipelines and VTK.

#include "Record/QuarnoServerOptions.h"

namespace quarno {

enum class PipeKind {
    Points,
    SmoothedPoints,
    Vectors,
    Slicer,
    Isosurface,
    Volume,
    ImageData,
    RendererCamera,
    RendererHandOver,
};

// The pipeline of a view on the VTK road (not the image-data export): the
// first that applies of volume rendering, isosurface, slicer (a slice field
// and some plane), vectors, smoothed points, points.
PipeKind choosePipe(const QuarnoServerOptions& options);

} // namespace quarno

#endif
