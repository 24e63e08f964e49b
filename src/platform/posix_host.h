// What the POSIX platform file asks of the host variant it builds with:
// the native one (platform_posix.cpp) or the browser's (platform_web.cpp).
#pragma once
#include <sys/types.h>

// The permissions a new file gets: 0666 less the process's umask.
mode_t new_file_permissions();
