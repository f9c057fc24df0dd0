/*
 * Tests the option strings from volume views down to plain points and returns at the first full
 * match, so a view that lacks its field falls through to the tests below it.
 */
#include "Pipes/PipeChoice.h"

namespace quarno {

PipeKind choosePipe(const QuarnoServerOptions& options)
{
    const bool volume = options.volume == "yes";
    if (volume && options.vRendering == "yes" && options.vRenderingField != "none")
        return PipeKind::Volume;
    if (volume && options.isosurface == "yes" && options.isosurfaceField != "none")
        return PipeKind::Isosurface;
    // One plane option other than "none" is enough beside the field.
    if (volume && options.slice == "yes" && options.sliceField != "none" &&
        (options.slicePlane != "none" || options.slicePlanePoint != "none" ||
         options.slicePlaneNormal != "none"))
        return PipeKind::Slicer;
    if (options.vector == "yes")
        return PipeKind::Vectors;
    if (options.mode == "smooth")
        return PipeKind::SmoothedPoints;
    return PipeKind::Points;
}

} // namespace quarno
