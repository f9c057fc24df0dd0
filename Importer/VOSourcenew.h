#ifndef QUARNO_VOSOURCENEW_H
#define QUARNO_VOSOURCENEW_H

#include "AbstractSource.h"

class VOSourcenew : public AbstractSource {
public:
    int readHeader() override;
    int readData() override;
};

#endif
