/*
 * Defines the single options record, starting from its in-class defaults.
 */
#include "base/options.h"

option_state options;
