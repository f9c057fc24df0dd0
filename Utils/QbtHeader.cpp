#include "QbtHeader.h"
