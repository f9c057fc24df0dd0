#ifndef QUARNO_KALEIROPIPE_H
#define QUARNO_KALEIROPIPE_H

// The hand-over of a view to the ray-tracer, which renders it in this
// process (kaleiroMain) with the camera the image loop placed in the
// options. No VTK object is made and no PNG saved: the images are the
// ray-tracer's TGA or PPM files, listed by writtenImages.
//
// createPipe fails the view (-1) when the renderer parameter file is not
// there (after one line) or the ray-tracer fails (after the ray-tracer's
// own report, written where the failure happened, and nothing more).

#include <string>
#include <vector>

#include "Pipes/Pipe.h"

namespace quarno {

class KaleiroPipe : public Pipe {
public:
    KaleiroPipe(QuarnoServerOptions pipeOptions, std::ostream& errorStream);

    int createPipe() override;

    // The image files the ray-tracer wrote, in order.
    const std::vector<std::string>& writtenImages() const { return written_; }

private:
    std::vector<std::string> written_;
};

} // namespace quarno

#endif
