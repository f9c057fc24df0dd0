#ifndef QUARNO_IMPORTERENTRY_H
#define QUARNO_IMPORTERENTRY_H

#include <string>
#include <vector>

// The importer program: arguments without the program name; returns the exit
// status (0, 1, or -1 for invalid arguments).
int runImporter(const std::vector<std::string>& arguments);

// Turns an importer parameter file into the argument list (the input last).
// Returns 0, or 1 after one error line.
int readImporterParameterFile(const std::string& path, std::vector<std::string>& arguments);

#endif
