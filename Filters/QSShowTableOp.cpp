#include "QSShowTableOp.h"

#include <iostream>

bool QSShowTableOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSShowTableOp::printHelp() {}
