# The Windows program: the simulator library with the Windows shell, a
# GUI program with its own console, and the assembler and the lister,
# console programs. All linked statically, so that each needs no run-time
# libraries beside it. The tests are built on the host.
enable_language(RC)
add_executable(rarizav WIN32
  src/shell/win32/win_main.cpp
  src/shell/win32/win_window.cpp
  src/shell/win32/rarizav.rc)
target_link_libraries(rarizav PRIVATE rarizav_sim comdlg32 gdi32 user32)
target_link_options(rarizav PRIVATE -static)

file(GLOB QXO_TOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/lib/*.cpp)
add_library(qxo_tools STATIC ${QXO_TOOL_SOURCES})
target_include_directories(qxo_tools PUBLIC ${CMAKE_SOURCE_DIR}/tools/lib)
target_link_libraries(qxo_tools PUBLIC rarizav_sim)
# The run time's gmtime_r comes with the POSIX thread-safe functions.
target_compile_definitions(qxo_tools PRIVATE _POSIX_THREAD_SAFE_FUNCTIONS=200112L)
add_executable(qxoas tools/qxoas.cpp)
add_executable(ZOVided tools/zovided.cpp)
foreach(tool qxoas ZOVided)
  target_link_libraries(${tool} PRIVATE qxo_tools)
  target_link_options(${tool} PRIVATE -static)
endforeach()

# For the tests under Wine: a parent that hands its standard handles on,
# and a probe that looks at the program's windows from outside.
add_executable(rarizav_launch tests/win32/programs/launch.cpp)
add_executable(rarizav_probe tests/win32/programs/probe.cpp)
foreach(helper rarizav_launch rarizav_probe)
  target_link_options(${helper} PRIVATE -static)
endforeach()
