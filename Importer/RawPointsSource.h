#ifndef QUARNO_RAWPOINTSSOURCE_H
#define QUARNO_RAWPOINTSSOURCE_H

#include "AbstractSource.h"

class RawPointsSource : public AbstractSource {
public:
    int readHeader() override;
    int readData() override;
};

#endif
