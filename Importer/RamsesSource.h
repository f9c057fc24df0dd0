#ifndef QUARNO_RAMSESSOURCE_H
#define QUARNO_RAMSESSOURCE_H

#include "AbstractSource.h"

class RamsesSource : public AbstractSource {
public:
    int readHeader() override;
    int readData() override;
};

#endif
