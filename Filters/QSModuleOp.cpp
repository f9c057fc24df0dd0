#include "QSModuleOp.h"

#include <iostream>

bool QSModuleOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSModuleOp::printHelp() {}
