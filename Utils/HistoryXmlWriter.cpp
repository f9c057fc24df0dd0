#include "HistoryXmlWriter.h"
