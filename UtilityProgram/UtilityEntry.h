#ifndef QUARNO_UTILITYENTRY_H
#define QUARNO_UTILITYENTRY_H

#include <iosfwd>
#include <string>
#include <vector>

namespace quarno {

// One QuarnoUtils run from the arguments without the program name: the
// utility named by --op gets the option map and runs, or prints its help
// with --help. The usage and error lines go to err, a utility's help to out.
// After a run that succeeded, one warning line on err per option the utility
// never read and per option it needed a value of that was given without one.
// Returns the exit status: 0 after a utility that did its job or after a
// help text; 1 when no operation or no valid one is given (no argument at
// all included) or the utility failed. Records no history.
int runUtils(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace quarno

#endif
