#include "ImporterEntry.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>

#include "CommandLine.h"
#include "StringUtils.h"

namespace {

// FITS outputs with long names are written under a short time-stamped name
// and moved to the given name after the run.
const std::size_t kLongestFitsName = 28;

std::string timeStampName()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return std::string(text) + ".bin";
}

} // namespace

std::string prepareFitsOutput(std::vector<std::string>& arguments, FitsRename& rename)
{
    std::string baseDir;
    const std::size_t n = arguments.size();
    for (std::size_t f = 0; f + 1 < n; ++f) {
        if (arguments[f] != "--fformat" && arguments[f] != "-fformat")
            continue;
        if (arguments[f + 1] != "fitstable" && arguments[f + 1] != "fitsimage")
            continue;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            if (arguments[i] != "--out" && arguments[i] != "-out")
                continue;
            const std::string value = arguments[i + 1];
            const std::string dir = getDir(value);
            if (!dir.empty())
                baseDir = dir[0] == '/' ? dir : baseDir + dir;
            if (getName(value).size() > kLongestFitsName) {
                rename.active = true;
                rename.givenName = getName(value);
                rename.replacement = timeStampName();
                arguments[i + 1] = rename.replacement;
            }
        }
        break;
    }
    return baseDir;
}

std::vector<std::string> joinDatasetLists(const std::vector<std::string>& raw)
{
    std::vector<std::string> list;
    const std::size_t n = raw.size();
    for (std::size_t i = 0; i < n; ++i) {
        list.push_back(raw[i]);
        if ((raw[i] != "--datasetlist" && raw[i] != "-datasetlist") || i + 2 >= n)
            continue;
        std::string collector;
        while (i + 1 < n - 1) {
            collector += raw[++i] + " ";
            if (raw[i + 1][0] == '-')
                break;
        }
        list.push_back(trim(collector, " "));
    }
    return list;
}

int readImporterParameterFile(const std::string& path, std::vector<std::string>& arguments)
{
    std::ifstream file(path);
    if (!file) {
        std::cerr << "Invalid Importer parameters filename" << std::endl;
        return 1;
    }
    std::string input;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line[0] == '#')
            continue;
        line = trim(line, " ");
        if (line.empty())
            continue;
        const std::string::size_type equals = line.find('=');
        if (equals == std::string::npos) {
            std::cerr << "Invalid row in parameter file: " << line << std::endl;
            return 1;
        }
        const std::string key = trim(line.substr(0, equals), " ");
        const std::string value = trim(line.substr(equals + 1), " ");
        if (key == "file") {
            input = value;
            continue;
        }
        arguments.push_back("--" + key);
        if (value != "true")
            arguments.push_back(value);
    }
    if (file.bad()) {
        std::cerr << "Cannot read importer parameter file " << path << std::endl;
        return 1;
    }
    if (input.empty()) {
        std::cerr << "Invalid row 'file' in parameter file" << std::endl;
        return 1;
    }
    arguments.push_back(input);
    return 0;
}

int runImporter(const std::vector<std::string>& raw)
{
    CommandLine options;
    std::vector<std::string> arguments;
    FitsRename rename;

    if (raw.size() == 1) {
        if (raw[0] == "--help" || raw[0] == "-help") {
            options.showHelp();
            return 0;
        }
        if (readImporterParameterFile(raw[0], arguments) != 0)
            return 1;
    } else if (raw.size() < 3) {
        options.showHelp();
        return 1;
    } else {
        std::vector<std::string> prepared = raw;
        options.setBaseDir(prepareFitsOutput(prepared, rename));
        arguments = joinDatasetLists(prepared);
    }

    if (options.parseOption(arguments) != 0) {
        options.removeDownloads(false);
        return -1;
    }
    const int loaded = options.loadFile();
    const std::string type = options.getType();
    options.removeDownloads(type == "rawpoints" || type == "xml");

    if (rename.active) {
        std::string target = rename.givenName;
        if (target.find(".bin") == std::string::npos)
            target += ".bin";
        const std::string from = options.resolvePath(rename.replacement);
        const std::string to = options.resolvePath(target);
        // Nothing to move when the reader wrote nothing.
        if (std::rename(from.c_str(), to.c_str()) == 0)
            std::rename((from + ".head").c_str(), (to + ".head").c_str());
    }
    return loaded != 0 || options.readerResult != 0 ? 1 : 0;
}
