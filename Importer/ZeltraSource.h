#ifndef QUARNO_ZELTRASOURCE_H
#define QUARNO_ZELTRASOURCE_H

#include "AbstractSource.h"

class ZeltraSource : public AbstractSource {
public:
    int readHeader() override;
    int readData() override;
};

#endif
