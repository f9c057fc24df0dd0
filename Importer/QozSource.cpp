#include "QozSource.h"

#include <iostream>

int QozSource::readHeader()
{
    std::cerr << "This input format is not available in this QuarnoImporter" << std::endl;
    return 1;
}

int QozSource::readData() { return 1; }
