# The web page: the simulator and the assembler compiled to WebAssembly
# with emscripten, under the page's thin entry (src/shell/web), in one
# module with the wasm inside it (web/rarizav_web.js); then the page
# itself, build-web/web/index.html, one file holding the module, the
# page's code, its editor and the examples. Nothing is downloaded: the
# editor is bundled from web/node_modules when `npm ci` has put it there
# (README, "The web page"), and the page falls back to a plain text area
# otherwise.
file(GLOB QXO_TOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/lib/*.cpp)
add_library(qxo_tools STATIC ${QXO_TOOL_SOURCES})
target_include_directories(qxo_tools PUBLIC ${CMAKE_SOURCE_DIR}/tools/lib)
target_link_libraries(qxo_tools PUBLIC rarizav_sim)

# The trace line's programs, one compiled for each opcode's format, are
# most of the page's code at -O3; for size, in the browser, where writing
# a line out to the page costs more than composing it (a traced run was
# as fast either way under node).
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/trace/trace.cpp PROPERTIES COMPILE_OPTIONS -Os)

set(WEB_DIR ${CMAKE_BINARY_DIR}/web)
add_executable(rarizav_web src/shell/web/web_session.cpp)
target_link_libraries(rarizav_web PRIVATE qxo_tools)
set_target_properties(rarizav_web PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${WEB_DIR})
target_link_options(rarizav_web PRIVATE
  -sMODULARIZE=1 -sEXPORT_NAME=createRarizav
  # The wasm inside the script: the page works from file:// with no fetch.
  -sSINGLE_FILE=1
  # The heap grows as the simulated program takes memory (up to 2 GiB).
  -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB
  -sENVIRONMENT=web,node
  -sFORCE_FILESYSTEM=1 -lnodefs.js
  -sEXPORTED_FUNCTIONS=_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=FS,ENV,UTF8ToString,stringToUTF8,lengthBytesUTF8,stackSave,stackRestore)

# Debian's emscripten runs its JavaScript optimizer with node, which finds
# the optimizer's packages (acorn) only when NODE_PATH names the folder
# where Debian installs node packages.
find_path(WEB_NODE_PACKAGES acorn PATHS /usr/share/nodejs /usr/lib/nodejs
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(WEB_NODE_PACKAGES AND NOT DEFINED ENV{NODE_PATH})
  set_property(TARGET rarizav_web PROPERTY RULE_LAUNCH_LINK
    "${CMAKE_COMMAND} -E env NODE_PATH=${WEB_NODE_PACKAGES}")
endif()

find_program(NODE_PROGRAM NAMES node nodejs REQUIRED)
file(GLOB WEB_PAGE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/src/*)
file(GLOB WEB_EXAMPLES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*.qxs)
add_custom_command(OUTPUT ${WEB_DIR}/index.html
  COMMAND ${NODE_PROGRAM} ${CMAKE_SOURCE_DIR}/web/build_page.mjs
    --module $<TARGET_FILE:rarizav_web> --examples ${CMAKE_SOURCE_DIR}/examples
    --out ${WEB_DIR}/index.html
  DEPENDS rarizav_web ${CMAKE_SOURCE_DIR}/web/build_page.mjs ${WEB_PAGE_SOURCES} ${WEB_EXAMPLES}
  COMMENT "Making the page web/index.html"
  VERBATIM)
add_custom_target(web_page ALL DEPENDS ${WEB_DIR}/index.html)
