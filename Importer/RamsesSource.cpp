#include "RamsesSource.h"

#include <iostream>

int RamsesSource::readHeader()
{
    std::cerr << "This input format is not available in this QuarnoImporter" << std::endl;
    return 1;
}

int RamsesSource::readData() { return 1; }
