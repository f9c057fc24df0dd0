#include "QSChangeColNameop.h"

#include <iostream>

bool QSChangeColNameop::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSChangeColNameop::printHelp() {}
