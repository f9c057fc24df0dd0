#include "QSInterpolateOp.h"

#include <iostream>

bool QSInterpolateOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSInterpolateOp::printHelp() {}
