#include "RemoteDownload.h"
