#include "QSIncludeOp.h"

#include <iostream>

bool QSIncludeOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSIncludeOp::printHelp() {}
