#include "FitsTableSource.h"

#include <iostream>

int FitsTableSource::readHeader()
{
    std::cerr << "This input format is not available in this QuarnoImporter" << std::endl;
    return 1;
}

int FitsTableSource::readData() { return 1; }
