#include "QSMRCamPos.h"

#include <iostream>

bool QSMRCamPos::execute()
{
    std::cerr << "This operation is not available in this QuarnoFilters" << std::endl;
    return false;
}

void QSMRCamPos::printHelp() {}
