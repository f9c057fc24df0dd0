#include "QSPointPropertyOp.h"

#include <iostream>

bool QSPointPropertyOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSPointPropertyOp::printHelp() {}
