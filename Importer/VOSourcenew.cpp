#include "VOSourcenew.h"

#include <iostream>

int VOSourcenew::readHeader()
{
    std::cerr << "This input format is not available in this QuarnoImporter" << std::endl;
    return 1;
}

int VOSourcenew::readData() { return 1; }
