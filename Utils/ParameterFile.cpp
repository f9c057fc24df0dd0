#include "ParameterFile.h"

#include <iostream>

#include "StringUtils.h"

namespace quarno {

bool readParameterLines(std::istream& in,
                        const std::function<void(const std::string& key,
                                                 const std::string& value)>& visit)
{
    std::string line;
    while (std::getline(in, line)) {
        // Only a "#" in the very first column makes a comment: a line that
        // starts with blanks keeps its "#" as part of the text.
        if (!line.empty() && line[0] == '#')
            continue;
        line = trim(line, " ");
        if (line.empty())
            continue;
        const std::string::size_type equals = line.find('=');
        if (equals == std::string::npos) {
            std::cerr << "Invalid row in parameter file: " << line << std::endl;
            return false;
        }
        visit(trim(line.substr(0, equals), " "), trim(line.substr(equals + 1), " "));
    }
    return true;
}

} // namespace quarno
