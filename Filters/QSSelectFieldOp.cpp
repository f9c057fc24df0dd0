#include "QSSelectFieldOp.h"

#include <iostream>

bool QSSelectFieldOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSSelectFieldOp::printHelp() {}
