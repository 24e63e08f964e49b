// A run never frees its chunks or names; tests do, so that leak checking
// sees only real leaks. Fixtures reset everything with
// state_reset::reset_all_state; reset_store gives back only the memory
// store, for a test that starts over with an empty one.
#pragma once
#include "machine_setup.h"
#include "state_reset.h"

inline void reset_store() { machine_setup::release_memory(); }
