#ifndef QUARNO_PIPEREGISTRY_H
#define QUARNO_PIPEREGISTRY_H

// The viewer's pipelines, one registry line each, and the choice of the
// pipeline that renders a view. A pipeline that this build does not hold
// yet answers with one "not available" line and the view fails.

#include <iosfwd>
#include <memory>

#include "Pipes/Pipe.h"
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

// The pipe of that kind, given a copy of the options; nullptr after one line
// when the build has none of that kind.
std::unique_ptr<Pipe> makePipe(PipeKind kind, QuarnoServerOptions options, std::ostream& errors);

} // namespace quarno

#endif
