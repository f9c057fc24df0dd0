#ifndef QUARNO_STRINGUTILS_H
#define QUARNO_STRINGUTILS_H

#include <string>
#include <vector>

namespace quarno {

// Paths are plain byte strings with "/" as the only separator; none of these
// functions touches the file system.

// Directory part up to and including the last "/", or "" when there is none.
std::string getDir(std::string path);
// Part after the last "/", or the whole path when there is none.
std::string getName(std::string path);
// Text after the last "." anywhere in the path (directory included), or "".
std::string getExt(std::string path);

// Copies without the trailing / leading / both characters that occur in set.
std::string trimRight(const std::string& text, const std::string& set);
std::string trimLeft(const std::string& text, const std::string& set);
std::string trim(const std::string& text, const std::string& set);

// strcasecmp of the two texts: only its zero-ness is meaningful to callers.
int iCompare(std::string a, std::string b);

// The words of an option value or of a whole text file, split at white space
// as the standard streams split them in the C locale.
std::vector<std::string> splitWords(const std::string& text);

// Replaces every occurrence of from by to, in place.
void findAndReplace(std::string& text, char from, char to);

// Six significant digits, fixed unless the exponent is below -4 or at least 6
// (the default notation of the standard streams, and printf's %g).
std::string formatGeneral(double value);

} // namespace quarno

#endif
