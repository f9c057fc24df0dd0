/*
 * Sets SIGXFSZ to ignored for the whole process, through std::signal.
 */
#include "ProcessSignals.h"

#include <csignal>

namespace quarno {

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

} // namespace quarno
