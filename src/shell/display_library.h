// The display library, SDL2, is loaded only when a window is about to
// open, so that a run without a window loads none of it (and none of the
// many libraries it pulls in). Its functions are reached through a table
// filled from the shared library; window.cpp includes this header after
// <SDL.h>, and the macros at the end send each name it calls to the
// table's entry of the same name.
#pragma once
#ifdef RARIZAV_HAVE_SDL2
#include <SDL.h>

// Every function of the display library that the window calls.
#define RARIZAV_DISPLAY_FUNCTIONS(X)                                             \
  X(SDL_CreateRGBSurfaceWithFormat) X(SDL_CreateRGBSurfaceWithFormatFrom)       \
  X(SDL_CreateWindow) X(SDL_Delay) X(SDL_DestroyWindow) X(SDL_FillRect)         \
  X(SDL_FreeSurface) X(SDL_GetDesktopDisplayMode) X(SDL_GetDisplayUsableBounds) \
  X(SDL_GetTicks64) X(SDL_GetWindowSurface) X(SDL_Init) X(SDL_LockSurface)      \
  X(SDL_MapRGB) X(SDL_PushEvent) X(SDL_Quit) X(SDL_RegisterEvents)              \
  X(SDL_SetHint) X(SDL_SetPaletteColors) X(SDL_SetWindowMinimumSize)            \
  X(SDL_UnlockSurface) X(SDL_UpdateWindowSurface) X(SDL_UpperBlit)              \
  X(SDL_WaitEvent) X(SDL_WaitEventTimeout)

struct display_library {
  void* handle = nullptr;
#define RARIZAV_DISPLAY_ENTRY(name) decltype(&::name) name = nullptr;
  RARIZAV_DISPLAY_FUNCTIONS(RARIZAV_DISPLAY_ENTRY)
#undef RARIZAV_DISPLAY_ENTRY
};
extern display_library display_functions;

// Loads the library and resolves every function, once; true when all are
// there. Otherwise prints a warning on standard error (the run then goes
// on without a window) and returns false, now and on every later call.
bool load_display_library();

// From here on, a call of SDL_Init is a call through the table (except in
// the loader itself).
#ifndef RARIZAV_DISPLAY_LOADER
#define RARIZAV_DISPLAY_REDIRECT(name) display_functions.name
#define SDL_CreateRGBSurfaceWithFormat RARIZAV_DISPLAY_REDIRECT(SDL_CreateRGBSurfaceWithFormat)
#define SDL_CreateRGBSurfaceWithFormatFrom RARIZAV_DISPLAY_REDIRECT(SDL_CreateRGBSurfaceWithFormatFrom)
#define SDL_CreateWindow RARIZAV_DISPLAY_REDIRECT(SDL_CreateWindow)
#define SDL_Delay RARIZAV_DISPLAY_REDIRECT(SDL_Delay)
#define SDL_DestroyWindow RARIZAV_DISPLAY_REDIRECT(SDL_DestroyWindow)
#define SDL_FillRect RARIZAV_DISPLAY_REDIRECT(SDL_FillRect)
#define SDL_FreeSurface RARIZAV_DISPLAY_REDIRECT(SDL_FreeSurface)
#define SDL_GetDesktopDisplayMode RARIZAV_DISPLAY_REDIRECT(SDL_GetDesktopDisplayMode)
#define SDL_GetDisplayUsableBounds RARIZAV_DISPLAY_REDIRECT(SDL_GetDisplayUsableBounds)
#define SDL_GetTicks64 RARIZAV_DISPLAY_REDIRECT(SDL_GetTicks64)
#define SDL_GetWindowSurface RARIZAV_DISPLAY_REDIRECT(SDL_GetWindowSurface)
#define SDL_Init RARIZAV_DISPLAY_REDIRECT(SDL_Init)
#define SDL_LockSurface RARIZAV_DISPLAY_REDIRECT(SDL_LockSurface)
#define SDL_MapRGB RARIZAV_DISPLAY_REDIRECT(SDL_MapRGB)
#define SDL_PushEvent RARIZAV_DISPLAY_REDIRECT(SDL_PushEvent)
#define SDL_Quit RARIZAV_DISPLAY_REDIRECT(SDL_Quit)
#define SDL_RegisterEvents RARIZAV_DISPLAY_REDIRECT(SDL_RegisterEvents)
#define SDL_SetHint RARIZAV_DISPLAY_REDIRECT(SDL_SetHint)
#define SDL_SetPaletteColors RARIZAV_DISPLAY_REDIRECT(SDL_SetPaletteColors)
#define SDL_SetWindowMinimumSize RARIZAV_DISPLAY_REDIRECT(SDL_SetWindowMinimumSize)
#define SDL_UnlockSurface RARIZAV_DISPLAY_REDIRECT(SDL_UnlockSurface)
#define SDL_UpdateWindowSurface RARIZAV_DISPLAY_REDIRECT(SDL_UpdateWindowSurface)
#define SDL_UpperBlit RARIZAV_DISPLAY_REDIRECT(SDL_UpperBlit)
#define SDL_WaitEvent RARIZAV_DISPLAY_REDIRECT(SDL_WaitEvent)
#define SDL_WaitEventTimeout RARIZAV_DISPLAY_REDIRECT(SDL_WaitEventTimeout)
#endif
#endif
