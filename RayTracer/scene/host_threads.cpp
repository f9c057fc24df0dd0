#include "scene/host_threads.h"

#include "RunSettings.h"

namespace quarno {

// One notion of the CPUs a run may use: the host renderer counts them as the
// importer and the filters do.
unsigned availableHostCpus() { return availableCpus(); }

} // namespace quarno
