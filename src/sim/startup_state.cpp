// The start-up's state: the argument vector and what start-up allocates.
#include "sim/startup.h"

startup_state startup;
