#ifndef QUARNO_PARAMETERFILE_H
#define QUARNO_PARAMETERFILE_H

#include <functional>
#include <istream>
#include <string>

namespace quarno {

// Reads the "key = value" lines of a parameter file, the form in which both
// programs take their options from a file, and hands each pair to visit in
// file order, key and value without the blanks around them. Empty lines and
// lines with "#" in their very first column are passed over. false after one
// line on stderr at the first line without "="; the pairs after it are not
// read. A read error ends the reading like the end of the file: the caller
// asks the stream.
bool readParameterLines(std::istream& in,
                        const std::function<void(const std::string& key,
                                                 const std::string& value)>& visit);

} // namespace quarno

#endif
