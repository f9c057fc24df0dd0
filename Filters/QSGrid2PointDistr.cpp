#include "QSGrid2PointDistr.h"

#include <iostream>

bool QSGrid2PointDistr::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSGrid2PointDistr::printHelp() {}
