#include "QSPolarOp.h"

#include <iostream>

bool QSPolarOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSPolarOp::printHelp() {}
