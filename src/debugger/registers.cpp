/*
 * Routes a register store either straight into g or through write_special_register.
 */
#include "debugger/registers.h"

#include "core/machine.h"

special_write store_global_register(machine_state& m, int r, octabyte v) {
  if (r >= 32 || r == rC || r == rI) {
    m.g[r] = v;
    return special_write::done;
  }
  return write_special_register(m, r, v);
}
