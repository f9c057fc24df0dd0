#include "ImporterEntry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <iostream>

#include "CommandLine.h"
#include "FileIO.h"
#include "HDF5Selection.h"
#include "ParameterFile.h"
#include "QbtHeader.h"
#include "StringUtils.h"

namespace quarno {

namespace {

// FITS outputs with long names are written under a short time-stamped name
// and moved to the given name after the run.
const std::size_t kLongestFitsName = 28;

std::string timeStampName(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return std::string(text) + ".bin";
}

// Gives the table written under the short name its given name. Nothing to
// move when the reader wrote nothing; a table that cannot be moved is
// removed, so that none is left under a name that was not asked for.
bool moveFitsOutput(const std::string& from, const std::string& to)
{
    if (access(from.c_str(), F_OK) != 0)
        return true;
    // Onto a link's target, or into a device or pipe in place: the given
    // name keeps what it is.
    std::string reason;
    if (!moveOutput(from, to, reason)) {
        std::cerr << "Cannot move " << from << " to " << to << ": " << reason << std::endl;
        unlink(from.c_str());
        unlink((from + ".head").c_str());
        return false;
    }
    if (!moveOutput(from + ".head", to + ".head", reason)) {
        std::cerr << "Cannot move " << from << ".head to " << to << ".head: " << reason
                  << std::endl;
        removeOutput(to);
        unlink((from + ".head").c_str());
        return false;
    }
    return true;
}

// The empty data file that holds the short name for the run.
struct FitsClaim {
    bool held = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// The short name stands in the user's directory for the whole run, so it is
// claimed, with its header's name, by creating both exclusively: neither a
// file already there nor the output of another run started in the same
// second is then written over or moved. A name in use gives way to the next
// second's. Nothing is held when nothing could be claimed (the option parser
// then reports the directory).
FitsClaim claimFitsReplacement(std::vector<std::string>& arguments, FitsRename& rename)
{
    FitsClaim claim;
    const int kAttempts = 1000;
    const std::time_t now = std::time(nullptr);
    for (int later = 0; later < kAttempts; ++later) {
        const std::string name = later == 0 ? rename.replacement : timeStampName(now + later);
        const std::string path = rename.directory + name;
        const int flags = O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC;
        const int data = open(path.c_str(), flags, 0666);
        if (data < 0 && errno != EEXIST)
            return claim;
        if (data < 0)
            continue;
        struct stat status;
        const bool known = fstat(data, &status) == 0;
        close(data);
        const int header = known ? open((path + ".head").c_str(), flags, 0666) : -1;
        if (header < 0) {
            const int error = known ? errno : EIO;
            unlink(path.c_str());
            if (error != EEXIST)
                return claim;
            continue;
        }
        close(header);
        for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
            if ((arguments[i] == "--out" || arguments[i] == "-out") &&
                arguments[i + 1] == rename.directory + rename.replacement)
                arguments[i + 1] = path;
        rename.replacement = name;
        claim.held = true;
        claim.device = status.st_dev;
        claim.inode = status.st_ino;
        return claim;
    }
    return claim;
}

// True when path is still the claim's own empty file: the reader wrote no
// table under the short name (it writes a new file and renames it there).
bool untouchedClaim(const std::string& path, const FitsClaim& claim)
{
    struct stat status;
    return claim.held && stat(path.c_str(), &status) == 0 && status.st_dev == claim.device &&
           status.st_ino == claim.inode;
}

} // namespace

void prepareFitsOutput(std::vector<std::string>& arguments, FitsRename& rename)
{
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
            if (getName(value).size() > kLongestFitsName) {
                rename.active = true;
                rename.directory = getDir(value);
                rename.givenName = getName(value);
                rename.replacement = timeStampName(std::time(nullptr));
                arguments[i + 1] = rename.directory + rename.replacement;
            }
        }
        break;
    }
}

std::vector<std::string> joinDatasetLists(const std::vector<std::string>& raw)
{
    std::vector<std::string> list;
    const std::size_t n = raw.size();
    for (std::size_t i = 0; i < n; ++i) {
        list.push_back(raw[i]);
        // Each command-line word is one name, blanks and all: the words go
        // on quoted where they need it, since the lists are read as text.
        if ((raw[i] == "--hyperslab" || raw[i] == "-hyperslab") && i + 2 < n &&
            raw[i + 1][0] != '-') {
            while (i + 1 < n - 1 && raw[i + 1][0] != '-')
                list.push_back(quoteDatasetWord(raw[++i]));
            continue;
        }
        if ((raw[i] != "--datasetlist" && raw[i] != "-datasetlist") || i + 2 >= n)
            continue;
        std::string collector;
        while (i + 1 < n - 1) {
            collector += quoteDatasetWord(raw[++i]) + " ";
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
    const bool wellFormed =
        readParameterLines(file, [&](const std::string& key, const std::string& value) {
            if (key == "file") {
                input = value;
                return;
            }
            arguments.push_back("--" + key);
            if (value != "true")
                arguments.push_back(value);
        });
    if (!wellFormed)
        return 1;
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

namespace {

int importRun(const std::vector<std::string>& raw, const RunSettings& settings)
{
    CommandLine options;
    options.runSettings = settings;
    std::vector<std::string> arguments;
    FitsRename rename;
    FitsClaim claim;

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
        prepareFitsOutput(prepared, rename);
        if (rename.active)
            claim = claimFitsReplacement(prepared, rename);
        arguments = joinDatasetLists(prepared);
    }
    // The claim's empty files go when no table took their place.
    const auto releaseClaim = [&] {
        const std::string path = rename.directory + rename.replacement;
        if (!untouchedClaim(path, claim))
            return false;
        unlink(path.c_str());
        unlink((path + ".head").c_str());
        return true;
    };

    int loaded = 0;
    try {
        if (options.parseOption(arguments) != 0) {
            options.removeDownloads();
            releaseClaim();
            return -1;
        }
        loaded = options.loadFile();
    } catch (...) {
        // The reader has removed its outputs on the way out.
        options.removeDownloads();
        releaseClaim();
        throw;
    }
    options.removeDownloads();

    bool moved = true;
    // A reader that failed has removed what it wrote: nothing under the
    // short name is then this run's to move.
    if (rename.active && !releaseClaim() && options.readerResult == 0) {
        const std::string target = completeBinName(rename.givenName);
        moved = moveFitsOutput(rename.directory + rename.replacement, rename.directory + target);
    }
    return loaded != 0 || options.readerResult != 0 || !moved ? 1 : 0;
}

} // namespace

int runImporter(const std::vector<std::string>& arguments, const RunSettings& settings)
{
    // No exception leaves the importer: a host program gets a status, as the
    // shell does.
    try {
        return importRun(arguments, settings);
    } catch (const std::exception& error) {
        std::cerr << "QuarnoImporter: " << error.what() << std::endl;
    } catch (...) {
        std::cerr << "QuarnoImporter: unexpected failure" << std::endl;
    }
    return 1;
}

} // namespace quarno
