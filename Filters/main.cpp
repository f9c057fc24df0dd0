#include <string>
#include <vector>

#include "FiltersEntry.h"

int main(int argc, char** argv)
{
    return quarno::runFilters(std::vector<std::string>(argv + 1, argv + argc));
}
