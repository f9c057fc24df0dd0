#include "QSPointDistributeOp.h"

#include <iostream>

bool QSPointDistributeOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSPointDistributeOp::printHelp() {}
