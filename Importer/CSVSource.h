#ifndef QUARNO_CSVSOURCE_H
#define QUARNO_CSVSOURCE_H

#include "AbstractSource.h"

class CSVSource : public AbstractSource {
public:
    int readHeader() override;
    int readData() override;
};

#endif
