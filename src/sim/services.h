// The services the core calls upward (core/services.h), filled with the
// trace's, the listing's and the I/O layer's functions: at start-up, and
// by tests that drive the core directly.
#pragma once

void install_services();
