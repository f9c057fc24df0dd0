#include "QSVisualOp.h"

#include <iostream>

bool QSVisualOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSVisualOp::printHelp() {}
