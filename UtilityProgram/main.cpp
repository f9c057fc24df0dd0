#include <iostream>
#include <string>
#include <vector>

#include "UtilityEntry.h"

int main(int argc, char** argv)
{
    return quarno::runUtils(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                            std::cerr);
}
