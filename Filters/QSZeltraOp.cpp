#include "QSZeltraOp.h"

#include <iostream>

bool QSZeltraOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSZeltraOp::printHelp() {}
