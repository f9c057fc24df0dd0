#include "QSExtractListRowsOp.h"

#include <iostream>

bool QSExtractListRowsOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSExtractListRowsOp::printHelp() {}
