# The web build's tests, run on this host: point RARIZAV_WEB_BUILD at a
# build of the page (made with emcmake, see the README); the tests carry
# the label "web":  ctest --test-dir build -L web
#  - web.<suite>.<test>: the end-to-end suite with the web build's module
#    in place of the native program, run under node (web/rarizav_node.mjs);
#  - web_page: the page itself in Chromium (web/tests), against the
#    native program's output.
set(RARIZAV_WEB_BUILD "" CACHE PATH "A build folder of the web page to test under node and Chromium")
if(RARIZAV_WEB_BUILD)
  find_program(NODE_PROGRAM NAMES node nodejs REQUIRED)
  set(web_runner ${CMAKE_BINARY_DIR}/rarizav-web)
  file(CONFIGURE OUTPUT ${web_runner} @ONLY CONTENT [[#!/bin/sh
exec "@NODE_PROGRAM@" --no-experimental-fetch "@CMAKE_SOURCE_DIR@/web/rarizav_node.mjs" "@RARIZAV_WEB_BUILD@/web/rarizav_web.js" "$@"
]])
  file(CHMOD ${web_runner} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

  file(GLOB web_e2e_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*.cpp)
  add_executable(test_e2e_web ${web_e2e_sources})
  target_link_libraries(test_e2e_web PRIVATE test_support GTest::gtest_main qxo_tools)
  add_dependencies(test_e2e_web qxoas)
  target_compile_definitions(test_e2e_web PRIVATE RARIZAV_PATH="${web_runner}")
  # Left out, since the browser has neither: the runs on a terminal that
  # is typed at while they go, line editing among them (the web platform
  # has no terminal, and the runner reads its standard input whole before
  # the run; the interrupt key and the termination signals at the prompt
  # come with them), and the programs that open host devices or FIFOs
  # (/dev/full, /dev/zero: the module reaches host files through NODEFS,
  # which opens only files, folders and links).
  set(web_left_out console_test.* trace_terminal.* editing.* *.the_interrupt_key_*
    termination_signals.the_prompt_waiting_for_a_command_ends_at_once
    termination_signals.a_program_waiting_on_a_fifo_ends_with_its_output_whole
    full_device.every_write_primitive_reports_the_lost_bytes
    memory_cap.requests_beyond_the_cap_panic_in_bounded_memory)
  list(JOIN web_left_out ":" web_left_out)
  gtest_discover_tests(test_e2e_web TEST_PREFIX web. DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    TEST_FILTER "-${web_left_out}"
    PROPERTIES LABELS web TIMEOUT 600)
endif()

# The page in Chromium, with playwright-core and pngjs from web/node_modules
# (npm ci in web/) and the browser found on PATH or named in CHROMIUM.
if(RARIZAV_WEB_BUILD)
  if(EXISTS ${CMAKE_SOURCE_DIR}/web/node_modules/playwright-core AND EXISTS ${CMAKE_SOURCE_DIR}/web/node_modules/pngjs)
    add_test(NAME web_page COMMAND ${NODE_PROGRAM} --test ${CMAKE_SOURCE_DIR}/web/tests/)
    set_tests_properties(web_page PROPERTIES LABELS web TIMEOUT 600
      ENVIRONMENT "RARIZAV_PAGE=${RARIZAV_WEB_BUILD}/web/index.html;RARIZAV_NATIVE=$<TARGET_FILE:rarizav>;QXOAS=$<TARGET_FILE:qxoas>;RARIZAV_EXAMPLES=${CMAKE_SOURCE_DIR}/examples")
  else()
    message(STATUS "Page tests: web/node_modules has no playwright-core and pngjs (npm ci in web/), left out")
  endif()
endif()
