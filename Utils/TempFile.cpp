#include "TempFile.h"
