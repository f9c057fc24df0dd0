#ifndef QUARNO_IMPORTERENTRY_H
#define QUARNO_IMPORTERENTRY_H

#include <string>
#include <vector>

#include "RunSettings.h"

namespace quarno {

// One importer run, as the program and the programming interface start it:
// the arguments without the program name (or one parameter file path) and
// the run's settings. Returns the exit status: 0, 1, or -1 for invalid
// arguments. An exception from any step ends the run with one line
// "QuarnoImporter: <what>" and status 1, nothing of the run left behind.
int runImporter(const std::vector<std::string>& arguments,
                const RunSettings& settings = RunSettings());

// Turns an importer parameter file into the argument list (the input last).
// Returns 0, or 1 after one error line.
int readImporterParameterFile(const std::string& path, std::vector<std::string>& arguments);

// A FITS output whose name is too long is written under a short time-stamped
// name in the same directory and moved to the given name after the run.
struct FitsRename {
    bool active = false;
    std::string directory;   // of the --out value, with its "/"; "" for none
    std::string givenName;   // the --out value's name, without the directory
    std::string replacement; // the short name, without the directory
};

// For the FITS formats, replaces a --out value whose name is too long by the
// short name in the same directory and records both in rename. Relative
// paths stay relative to the working directory, as for every format.
void prepareFitsOutput(std::vector<std::string>& arguments, FitsRename& rename);

// The values after --datasetlist, up to the next option or the input, become
// one argument. Each value is one dataset name: a name holding blanks, and
// such a name among the values after --hyperslab, goes on in the quoted form
// that the HDF5 reader reads back as one word (HDF5Selection.h).
std::vector<std::string> joinDatasetLists(const std::vector<std::string>& raw);

} // namespace quarno

#endif
