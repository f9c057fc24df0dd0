#include <string>
#include <vector>

#include "ImporterEntry.h"

int main(int argc, char** argv)
{
    return quarno::runImporter(std::vector<std::string>(argv + 1, argv + argc));
}
