/*
 * Prepares signal handling, then hands runFilters the words after the program name.
 */
#include <string>
#include <vector>

#include "FiltersEntry.h"
#include "ProcessSignals.h"

int main(int argc, char** argv)
{
    quarno::ignoreFileSizeSignal();
    return quarno::runFilters(std::vector<std::string>(argv + 1, argv + argc));
}
