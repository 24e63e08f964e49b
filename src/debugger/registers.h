// How the debugger's commands set a global register, for them and for the
// library's API.
#pragma once
#include "arith/octabyte.h"
#include "core/special.h"

struct machine_state;

// Register r (0..255) takes v: a special register (below 32) by PUT's
// rules, except that the user may also set rC and rI; a refused value
// leaves it as it was. Global registers are stored as they are.
special_write store_global_register(machine_state& m, int r, octabyte v);
