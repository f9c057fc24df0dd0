#include "AsciiSource.h"

int AsciiSource::readHeader() { return 1; }
int AsciiSource::readData() { return 1; }
