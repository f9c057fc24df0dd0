#ifndef QUARNO_ASCIISOURCE_H
#define QUARNO_ASCIISOURCE_H

#include "AbstractSource.h"

class AsciiSource : public AbstractSource {
public:
    int readHeader() override;
    int readData() override;
};

#endif
