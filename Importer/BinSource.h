#ifndef QUARNO_BINSOURCE_H
#define QUARNO_BINSOURCE_H

#include "AbstractSource.h"

class BinSource : public AbstractSource {
public:
    int readHeader() override;
    int readData() override;
};

#endif
