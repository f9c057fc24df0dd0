#include "QSSplitTableOp.h"

#include <iostream>

bool QSSplitTableOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSSplitTableOp::printHelp() {}
