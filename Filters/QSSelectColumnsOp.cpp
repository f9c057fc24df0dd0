#include "QSSelectColumnsOp.h"

#include <iostream>

bool QSSelectColumnsOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSSelectColumnsOp::printHelp() {}
