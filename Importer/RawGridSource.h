#ifndef QUARNO_RAWGRIDSOURCE_H
#define QUARNO_RAWGRIDSOURCE_H

#include "AbstractSource.h"

class RawGridSource : public AbstractSource {
public:
    int readHeader() override;
    int readData() override;
};

#endif
