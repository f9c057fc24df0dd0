#include "QSWriteVotableOp.h"

#include <iostream>

bool QSWriteVotableOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSWriteVotableOp::printHelp() {}
