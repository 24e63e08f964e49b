// Gives back what a test's memory store and loader allocated, then resets
// them. A run never frees its chunks or names; tests do, so that leak
// checking sees only real leaks.
#pragma once
#include "core/machine.h"
#include "machine_setup.h"

inline void reset_store() { machine_setup::release_memory(); }

inline void reset_loader() {
  machine_setup::release_loader();
  cycle = cycle_state{};  // current_file -1, current_line 0
}
