#include "Pipes/KaleiroPipe.h"

#include <sys/stat.h>

#include <new>
#include <ostream>
#include <utility>

#include "Colour/LookTables.h"
#include "support/error_handling.h"
#include "RayTracerLink/kaleiro.h"

namespace quarno {

KaleiroPipe::KaleiroPipe(QuarnoServerOptions pipeOptions, std::ostream& errorStream)
    : Pipe(std::move(pipeOptions), errorStream)
{
}

int KaleiroPipe::createPipe()
{
    // Asked without opening it: a pipe would hold the view until a writer
    // came. What the path is, the ray-tracer's own reading refuses.
    struct stat st;
    if (stat(options.kaleiroParameterFile.c_str(), &st) != 0) {
        errors << "Input kaleiro.par file does not exist: " << options.kaleiroParameterFile
               << std::endl;
        return -1;
    }
    try {
        kaleiroMain(options, [](QuarnoServerOptions& o) { appendLookTableColours(o); },
                    &written_);
    } catch (const VelmarError&) {
        // The ray-tracer has reported it where it failed: one report is
        // enough.
        return -1;
    } catch (const std::bad_alloc&) {
        errors << "Not enough memory for the ray-tracer" << std::endl;
        return -1;
    }
    return 0;
}

} // namespace quarno
