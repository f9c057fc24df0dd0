#include "QSSigmaContoursOp.h"

#include <iostream>

bool QSSigmaContoursOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSSigmaContoursOp::printHelp() {}
