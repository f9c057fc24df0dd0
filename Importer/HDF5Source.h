#ifndef QUARNO_HDF5SOURCE_H
#define QUARNO_HDF5SOURCE_H

#include "AbstractSource.h"

class HDF5Source : public AbstractSource {
public:
    int readHeader() override;
    int readData() override;
};

#endif
