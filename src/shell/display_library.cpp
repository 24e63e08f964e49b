// Loading the display library at run time (see display_library.h).
#ifdef RARIZAV_HAVE_SDL2
#define RARIZAV_DISPLAY_LOADER
#include "shell/display_library.h"

#include <dlfcn.h>

#include <cstdio>

// The shared library's name as the dynamic loader knows it.
#ifndef RARIZAV_DISPLAY_LIBRARY
#ifdef __APPLE__
#define RARIZAV_DISPLAY_LIBRARY "libSDL2-2.0.0.dylib"
#else
#define RARIZAV_DISPLAY_LIBRARY "libSDL2-2.0.so.0"
#endif
#endif

namespace {

const char library_name[] = RARIZAV_DISPLAY_LIBRARY;
const char not_loaded_warning[] =
    "Warning: the display library %s cannot be loaded (%s); running without a window.\n";
const char missing_function_warning[] =
    "Warning: the display library %s has no %s; running without a window.\n";

enum class load_state { not_tried, loaded, failed };
load_state state = load_state::not_tried;

// Fills a local table and publishes it only when whole: if even one listed function is absent, the
// library is closed again and display_functions keeps its null entries.
bool load() {
  // RTLD_NOW binds the library's own undefined symbols here, so that an unmet one fails the load
  // and not some later call; RTLD_LOCAL keeps its names out of the lookups of libraries loaded
  // later.
  void* handle = dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    std::fprintf(stderr, not_loaded_warning, library_name, reason != nullptr ? reason : "unknown");
    return false;
  }
  display_library table;
  table.handle = handle;
  const char* missing = nullptr;
// Casts each address to the entry's declared type. Only the first name not found is kept, for the
// warning; the rest are still looked up.
#define RARIZAV_DISPLAY_RESOLVE(name)                                  \
  table.name = reinterpret_cast<decltype(table.name)>(dlsym(handle, #name)); \
  if (table.name == nullptr && missing == nullptr) missing = #name;
  RARIZAV_DISPLAY_FUNCTIONS(RARIZAV_DISPLAY_RESOLVE)
#undef RARIZAV_DISPLAY_RESOLVE
  if (missing != nullptr) {
    std::fprintf(stderr, missing_function_warning, library_name, missing);
    dlclose(handle);
    return false;
  }
  display_functions = table;
  return true;
}

}  // namespace

display_library display_functions;

bool load_display_library() {
  // The state leaves not_tried whatever the outcome, so the warning is printed at most once.
  if (state == load_state::not_tried) state = load() ? load_state::loaded : load_state::failed;
  return state == load_state::loaded;
}
#endif
