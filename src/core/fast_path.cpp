#include "core/fast_path.h"
void run_untraced(simulator_core&) {}
