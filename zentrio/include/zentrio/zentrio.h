// Umbrella header of the Zentrio IO library.
#pragma once

#include "zentrio/consts.h"
