/*
 * Turns the command line, less the program name, into strings for runViewer and returns its
 * result.
 */
#include <iostream>
#include <string>
#include <vector>

#include "ProcessSignals.h"
#include "ViewerEntry.h"

int main(int argc, char** argv)
{
    quarno::ignoreFileSizeSignal();
    return quarno::runViewer(std::vector<std::string>(argv + 1, argv + argc), std::cerr,
                             std::cout);
}
