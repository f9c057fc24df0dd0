#ifndef QUARNO_VIEWERENTRY_H
#define QUARNO_VIEWERENTRY_H

#include <iosfwd>
#include <string>
#include <vector>

namespace quarno {

// The viewer program: arguments without the program name; the two streams
// are the program's standard error and standard output. Returns the exit
// status: 1 for an empty list (after the usage text) and for a run that
// wrote no image, -1 for invalid arguments, 0 when every view was saved.
int runViewer(const std::vector<std::string>& arguments, std::ostream& errors,
              std::ostream& notices);

} // namespace quarno

#endif
