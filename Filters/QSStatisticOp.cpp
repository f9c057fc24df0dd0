#include "QSStatisticOp.h"

#include <iostream>

bool QSStatisticOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSStatisticOp::printHelp() {}
