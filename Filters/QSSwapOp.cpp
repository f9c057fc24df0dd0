#include "QSSwapOp.h"

#include <iostream>

bool QSSwapOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSSwapOp::printHelp() {}
