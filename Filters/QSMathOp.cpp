#include "QSMathOp.h"

#include <iostream>

bool QSMathOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSMathOp::printHelp() {}
