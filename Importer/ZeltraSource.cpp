#include "ZeltraSource.h"

#include <iostream>

int ZeltraSource::readHeader()
{
    std::cerr << "This input format is not available in this QuarnoImporter" << std::endl;
    return 1;
}

int ZeltraSource::readData() { return 1; }
