#include "RawGridSource.h"

int RawGridSource::readHeader() { return 1; }
int RawGridSource::readData() { return 1; }
