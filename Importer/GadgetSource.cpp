#include "GadgetSource.h"

#include <iostream>

int GadgetSource::readHeader()
{
    std::cerr << "This input format is not available in this QuarnoImporter" << std::endl;
    return 1;
}

int GadgetSource::readData() { return 1; }
