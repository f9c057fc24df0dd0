#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "FiltersEntry.h"

int main(int argc, char** argv)
{
    try {
        return runFilters(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::cerr << "QuarnoFilters: " << error.what() << std::endl;
    } catch (...) {
        std::cerr << "QuarnoFilters: unexpected failure" << std::endl;
    }
    return 1;
}
