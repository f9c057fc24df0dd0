#include "QSVolLimitOp.h"

#include <iostream>

bool QSVolLimitOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSVolLimitOp::printHelp() {}
