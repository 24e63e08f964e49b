// The services that lower layers call upward, filled with the functions of
// the layers above them: the core's (core/services.h: the trace, the
// listing, the I/O primitives, interactive mode) as one constant table
// that every simulator points at, and the debugger's option scanner.
#pragma once
#include "core/services.h"

extern const core_services simulator_services;
