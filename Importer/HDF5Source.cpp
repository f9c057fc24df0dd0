#include "HDF5Source.h"

#include <iostream>

int HDF5Source::readHeader()
{
    std::cerr << "This input format is not available in this QuarnoImporter" << std::endl;
    return 1;
}

int HDF5Source::readData() { return 1; }
