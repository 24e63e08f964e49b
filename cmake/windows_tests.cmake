# The Windows program's tests, run on this host under Wine and a virtual
# X server. Point RARIZAV_WINDOWS_BUILD at a build of the Windows program
# (made with cmake/mingw-w64-x86_64.cmake); the tests carry the label
# "wine":  ctest --test-dir build -L wine
set(RARIZAV_WINDOWS_BUILD "" CACHE PATH "A build folder of the Windows program to test under Wine")
if(RARIZAV_WINDOWS_BUILD)
  find_program(WINE_PROGRAM wine REQUIRED)
  find_program(WINEBOOT_PROGRAM wineboot REQUIRED)
  find_program(WINESERVER_PROGRAM wineserver REQUIRED)
  find_program(XWD_PROGRAM xwd REQUIRED)
  find_program(XVFB_RUN_PROGRAM xvfb-run REQUIRED)
  find_program(XDOTOOL_PROGRAM xdotool REQUIRED)
  add_executable(test_win32 tests/win32/windows_program_test.cpp)
  target_link_libraries(test_win32 PRIVATE test_support GTest::gtest_main)
  target_compile_definitions(test_win32 PRIVATE RARIZAV_PATH="${RARIZAV_UNDER_TEST}")
  add_dependencies(test_win32 rarizav)
  if(TARGET qxo_tools)
    target_link_libraries(test_win32 PRIVATE qxo_tools)
    add_dependencies(test_win32 qxoas ZOVided)
  endif()
  target_compile_definitions(test_win32 PRIVATE
    WINDOWS_BUILD_DIR="${RARIZAV_WINDOWS_BUILD}"
    WINE_PATH="${WINE_PROGRAM}"
    WINEBOOT_PATH="${WINEBOOT_PROGRAM}"
    WINESERVER_PATH="${WINESERVER_PROGRAM}"
    XWD_PATH="${XWD_PROGRAM}"
    XDOTOOL_PATH="${XDOTOOL_PROGRAM}")
  # One X server and one Wine set-up for the whole executable: Wine's
  # first start in a fresh prefix is slow.
  add_test(NAME windows_program
    COMMAND ${XVFB_RUN_PROGRAM} -a -s "-screen 0 1024x768x24" $<TARGET_FILE:test_win32>)
  set_tests_properties(windows_program PROPERTIES LABELS wine TIMEOUT 600
    ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
endif()
