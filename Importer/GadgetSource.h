#ifndef QUARNO_GADGETSOURCE_H
#define QUARNO_GADGETSOURCE_H

#include "AbstractSource.h"

class GadgetSource : public AbstractSource {
public:
    int readHeader() override;
    int readData() override;
};

#endif
