#ifndef QUARNO_KALEIRO_INPUT_FILES_H
#define QUARNO_KALEIRO_INPUT_FILES_H

// The ray-tracer reads its inputs (parameter file, scene file, palettes,
// particle files) front to back as whole files. A directory cannot be read
// that way, and opening a pipe or a socket would wait for a writer that
// may never come: such a path is refused before it is opened.

#include <string>

namespace quarno {

// "" when path (links followed) is no directory, pipe or socket, or does
// not exist (its open then fails as usual); otherwise what it is, as
// "it is a directory", "it is a pipe", "it is a socket".
std::string unreadableInputKind(const std::string& path);

} // namespace quarno

#endif
