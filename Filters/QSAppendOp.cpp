#include "QSAppendOp.h"

#include <iostream>

bool QSAppendOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSAppendOp::printHelp() {}
