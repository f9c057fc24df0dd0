#include "CSVSource.h"

int CSVSource::readHeader() { return 1; }
int CSVSource::readData() { return 1; }
