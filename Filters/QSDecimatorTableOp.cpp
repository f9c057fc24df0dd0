#include "QSDecimatorTableOp.h"

#include <iostream>

bool QSDecimatorTableOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSDecimatorTableOp::printHelp() {}
