#include "QSRandomizerTableOp.h"

#include <iostream>

bool QSRandomizerTableOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSRandomizerTableOp::printHelp() {}
