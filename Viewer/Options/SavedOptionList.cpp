// An option list saved as text: one option and its value per line, written
// as on the command line, the input table on the last line; "#" starts a
// comment, blank lines are skipped. The lines become the argument list of
// one parse.

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "Options/OptionsSetter.h"
#include "Series/InputKind.h"
#include "StringUtils.h"

namespace quarno {

namespace {

// The line without tabs, blanks around it, a carriage return of a CR LF
// file or its comment; empty for a line that holds nothing.
std::string keptPart(std::string line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    findAndReplace(line, '\t', ' ');
    line = trim(line, " ");
    return line.substr(0, line.find('#'));
}

} // namespace

int OptionsSetter::loadParameters(const std::string& path)
{
    if (!checkInputKind(path, "option list", errors))
        return -1;
    // Read only: the list is never written, so it need not be writable.
    std::ifstream file(path);
    if (!file.is_open()) {
        errors << "the txt path is incorrect, please try again  or --help for help " << std::endl;
        return -1;
    }
    if (getExt(path) != "txt") {
        errors << "please give me a txt file " << std::endl;
        return -1;
    }
    inputs.push_back({"option list", path});
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        const std::string kept = keptPart(line);
        if (kept.find_first_not_of(' ') != std::string::npos)
            lines.push_back(kept);
    }
    if (file.bad()) {
        errors << "Cannot read the option list " << path << std::endl;
        return -1;
    }

    // Every line but the last gives an option and its value (an empty value
    // for a switch written alone); the last gives the input table.
    std::vector<std::string> arguments;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> words = splitWords(lines[i]);
        arguments.push_back(words[0]);
        if (i + 1 < lines.size())
            arguments.push_back(words.size() > 1 ? words[1] : std::string());
    }
    return parseOption(arguments);
}

} // namespace quarno
