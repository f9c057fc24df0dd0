/*
 * Maps a PipeKind to the class that implements it through a constant table of function pointers.
 * makePipe walks the table to the entry of the asked kind and calls its factory, which hands the
 * options on by move, so the new pipe gets a copy apart from the caller's.
 */
#include "Pipes/PipeRegistry.h"

#include <ostream>
#include <utility>

#include "Pipes/KaleiroPipe.h"
#include "Pipes/KaleiroPipeCamera.h"
#include "Pipes/ImageDataPipe.h"
#include "Pipes/IsosurfacePipe.h"
#include "Pipes/PointsPipe.h"
#include "Pipes/SlicerPipe.h"
#include "Pipes/VolumePipe.h"
#include "Pipes/SmoothedPointsPipe.h"
#include "Pipes/VectorPipe.h"

namespace quarno {

namespace {

using PipeFactory = std::unique_ptr<Pipe> (*)(QuarnoServerOptions, std::ostream&);

// Gives the differing pipe classes one function signature, so that their addresses fit the factory
// field; P must derive from Pipe and be constructible from the options and the error stream.
template <typename P>
std::unique_ptr<Pipe> make(QuarnoServerOptions options, std::ostream& errors)
{
    return std::make_unique<P>(std::move(options), errors);
}

struct PipeEntry {
    PipeKind kind;
    const char* name;
    PipeFactory factory; // nullptr: not in this build yet
};

const PipeEntry kPipes[] = {
    {PipeKind::Points, "points", &make<PointsPipe>},
    {PipeKind::SmoothedPoints, "smoothed points", &make<SmoothedPointsPipe>},
    {PipeKind::Vectors, "vector", &make<VectorPipe>},
    {PipeKind::Slicer, "slice", &make<SlicerPipe>},
    {PipeKind::Isosurface, "isosurface", &make<IsosurfacePipe>},
    {PipeKind::Volume, "volume rendering", &make<VolumePipe>},
    {PipeKind::ImageData, "image data", &make<ImageDataPipe>},
    {PipeKind::RendererCamera, "ray-tracer camera", &make<KaleiroPipeCamera>},
    {PipeKind::RendererHandOver, "ray-tracer", &make<KaleiroPipe>},
};

} // namespace

std::unique_ptr<Pipe> makePipe(PipeKind kind, QuarnoServerOptions options, std::ostream& errors)
{
    for (const PipeEntry& entry : kPipes) {
        if (entry.kind != kind)
            continue;
        if (!entry.factory) {
            errors << "The " << entry.name << " pipeline is not available in this QuarnoViewer"
                   << std::endl;
            return nullptr;
        }
        // The loop ends with this return, so options is moved from at most once.
        return entry.factory(std::move(options), errors);
    }
    return nullptr;
}

} // namespace quarno
