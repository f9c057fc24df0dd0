#ifndef QUARNO_VIEWERENTRY_H
#define QUARNO_VIEWERENTRY_H

#include <iosfwd>
#include <string>
#include <vector>

namespace quarno {

// The viewer program: arguments without the program name; the two streams
// are the program's standard error and standard output. It parses, preloads
// the table, renders and saves the image series and writes the history
// record. Returns the exit status: 0 when every view the run asked for was
// saved; -1 for invalid arguments (after "Invalid arguments. Operation
// Aborted."); 1 for an empty list (after the usage text) and for a run that
// failed after a good parse (output name, display, data, a view, an image or
// the history record not written), whose images are then removed. No
// exception leaves it.
int runViewer(const std::vector<std::string>& arguments, std::ostream& errors,
              std::ostream& notices);

} // namespace quarno

#endif
