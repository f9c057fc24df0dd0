#include "Pipes/KaleiroPipe.h"

#include <fstream>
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
    if (!std::ifstream(options.kaleiroParameterFile.c_str())) {
        errors << "Input kaleiro.par file does not exist: " << options.kaleiroParameterFile
               << std::endl;
        return -1;
    }
    try {
        kaleiroMain(options, [](QuarnoServerOptions& o) { appendLookTableColours(o); },
                    &written_);
    } catch (const VelmarError&) {
        // Reported by the ray-tracer where it failed.
        errors << "The ray-tracer failed: view not rendered" << std::endl;
        return -1;
    } catch (const std::bad_alloc&) {
        errors << "Not enough memory for the ray-tracer" << std::endl;
        return -1;
    }
    return 0;
}

} // namespace quarno
