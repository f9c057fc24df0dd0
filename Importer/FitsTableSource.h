#ifndef QUARNO_FITSTABLESOURCE_H
#define QUARNO_FITSTABLESOURCE_H

#include "AbstractSource.h"

class FitsTableSource : public AbstractSource {
public:
    int readHeader() override;
    int readData() override;
};

#endif
