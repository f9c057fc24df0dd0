#include "QSAddIdOp.h"

#include <iostream>

bool QSAddIdOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSAddIdOp::printHelp() {}
