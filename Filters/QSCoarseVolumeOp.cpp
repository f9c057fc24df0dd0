#include "QSCoarseVolumeOp.h"

#include <iostream>

bool QSCoarseVolumeOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSCoarseVolumeOp::printHelp() {}
