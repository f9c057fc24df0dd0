#include "QSExtractSubVolumeOp.h"

#include <iostream>

bool QSExtractSubVolumeOp::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSExtractSubVolumeOp::printHelp() {}
