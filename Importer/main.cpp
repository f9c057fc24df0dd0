/*
 * Passes the arguments after argv[0] to runImporter and returns its result.
 */
#include <string>
#include <vector>

#include "ImporterEntry.h"
#include "ProcessSignals.h"

int main(int argc, char** argv)
{
    quarno::ignoreFileSizeSignal();
    return quarno::runImporter(std::vector<std::string>(argv + 1, argv + argc));
}
