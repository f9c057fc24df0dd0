#include "FitsImageSource.h"

#include <iostream>

int FitsImageSource::readHeader()
{
    std::cerr << "This input format is not available in this QuarnoImporter" << std::endl;
    return 1;
}

int FitsImageSource::readData() { return 1; }
