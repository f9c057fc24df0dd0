/*
 * Calls ignoreFileSizeSignal before the run, whose result becomes the process exit status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "ProcessSignals.h"
#include "UtilityEntry.h"

int main(int argc, char** argv)
{
    quarno::ignoreFileSizeSignal();
    return quarno::runUtils(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                            std::cerr);
}
