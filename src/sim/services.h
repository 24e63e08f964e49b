// The services that lower layers call upward, filled with the functions
// of the layers above them: the core's (core/services.h: the trace, the
// listing, the I/O primitives) and the debugger's option scanner. Done at
// start-up, and by tests that drive the library directly.
#pragma once

void install_services();
