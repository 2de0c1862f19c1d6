#include "zentrio/consts.h"
