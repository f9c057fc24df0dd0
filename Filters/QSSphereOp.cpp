#include "QSSphereOp.h"

#include <iostream>

bool QSSphereOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSSphereOp::printHelp() {}
