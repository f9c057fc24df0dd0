#ifndef QUARNO_PIPEREGISTRY_H
#define QUARNO_PIPEREGISTRY_H

// The viewer's pipelines, one registry line each. A pipeline that this build
// does not hold yet answers with one "not available" line and the view fails.

#include <iosfwd>
#include <memory>

#include "Pipes/Pipe.h"
#include "Pipes/PipeChoice.h"
#include "Record/QuarnoServerOptions.h"

namespace quarno {

// The pipe of that kind, given a copy of the options; nullptr after one line
// when the build has none of that kind.
std::unique_ptr<Pipe> makePipe(PipeKind kind, QuarnoServerOptions options, std::ostream& errors);

} // namespace quarno

#endif
