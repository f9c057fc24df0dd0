#include "BinSource.h"

int BinSource::readHeader() { return 1; }
int BinSource::readData() { return 1; }
