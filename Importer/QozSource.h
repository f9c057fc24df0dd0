#ifndef QUARNO_QOZSOURCE_H
#define QUARNO_QOZSOURCE_H

#include "AbstractSource.h"

class QozSource : public AbstractSource {
public:
    int readHeader() override;
    int readData() override;
};

#endif
