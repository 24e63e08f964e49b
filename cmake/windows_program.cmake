# The Windows program: the simulator library with the Windows shell, a
# GUI program with its own console. Linked statically, so that rarizav.exe
# needs no run-time libraries beside it. The assembler, the lister and the
# tests are built on the host.
enable_language(RC)
add_executable(rarizav WIN32
  src/shell/win32/win_main.cpp
  src/shell/win32/win_window.cpp
  src/shell/win32/rarizav.rc)
target_link_libraries(rarizav PRIVATE rarizav_sim comdlg32 gdi32 user32)
target_link_options(rarizav PRIVATE -static)

# For the tests under Wine: a parent that hands its standard handles on,
# and a probe that looks at the program's windows from outside.
add_executable(rarizav_launch tests/win32/programs/launch.cpp)
add_executable(rarizav_probe tests/win32/programs/probe.cpp)
foreach(helper rarizav_launch rarizav_probe)
  target_link_options(${helper} PRIVATE -static)
endforeach()
