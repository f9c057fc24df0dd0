#include "QSCutOp.h"

#include <iostream>

bool QSCutOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSCutOp::printHelp() {}
