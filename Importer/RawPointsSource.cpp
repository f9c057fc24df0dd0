#include "RawPointsSource.h"

int RawPointsSource::readHeader() { return 1; }
int RawPointsSource::readData() { return 1; }
