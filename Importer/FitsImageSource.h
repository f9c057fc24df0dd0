#ifndef QUARNO_FITSIMAGESOURCE_H
#define QUARNO_FITSIMAGESOURCE_H

#include "AbstractSource.h"

class FitsImageSource : public AbstractSource {
public:
    int readHeader() override;
    int readData() override;
};

#endif
