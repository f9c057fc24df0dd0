#include "QSTable.h"
