#include "QSMergeOp.h"

#include <iostream>

bool QSMergeOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSMergeOp::printHelp() {}
