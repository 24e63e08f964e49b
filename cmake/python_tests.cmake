# The Python module's tests (tests/python), run by pytest, one CTest test a
# file. They need an interpreter that has pytest and imports the module:
# the one the module was built for when it has pytest, else another of the
# same version and ABI that has (Debian's /usr/bin/python3 with
# python3-pytest beside a Python of one's own on PATH, say). Without one
# they are left out with one line saying so.
if(NOT TARGET rarizav_python)
  return()
endif()

function(rarizav_python_for_pytest candidate result)
  execute_process(COMMAND ${candidate} -c
      "import sysconfig, pytest; print(sysconfig.get_config_var('EXT_SUFFIX'))"
    OUTPUT_VARIABLE suffix OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND suffix STREQUAL "${RARIZAV_PYTHON_SUFFIX}")
    set(${result} ${candidate} PARENT_SCOPE)
  endif()
endfunction()

execute_process(COMMAND ${Python3_EXECUTABLE} -c "import sysconfig; print(sysconfig.get_config_var('EXT_SUFFIX'))"
  OUTPUT_VARIABLE RARIZAV_PYTHON_SUFFIX OUTPUT_STRIP_TRAILING_WHITESPACE)
set(PYTEST_PYTHON "")
foreach(candidate ${Python3_EXECUTABLE} /usr/bin/python3)
  if(NOT PYTEST_PYTHON AND EXISTS ${candidate})
    rarizav_python_for_pytest(${candidate} PYTEST_PYTHON)
  endif()
endforeach()
if(NOT PYTEST_PYTHON)
  message(STATUS "Python tests: no Python with pytest that imports the module (python3-pytest), left out")
  return()
endif()
message(STATUS "Python tests: pytest under ${PYTEST_PYTHON}")

file(GLOB PYTHON_TEST_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/python/test_*.py)
foreach(test_file ${PYTHON_TEST_FILES})
  get_filename_component(name ${test_file} NAME_WE)
  add_test(NAME python.${name}
    COMMAND ${PYTEST_PYTHON} -m pytest -q -p no:cacheprovider ${test_file}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/python)
  set_tests_properties(python.${name} PROPERTIES TIMEOUT 600
    ENVIRONMENT "PYTHONPATH=${CMAKE_BINARY_DIR}/python;RARIZAV_PATH=$<TARGET_FILE:rarizav>;QXOAS_PATH=$<TARGET_FILE:qxoas>;SOURCE_DIR=${CMAKE_SOURCE_DIR};RARIZAV_HEADLESS=1;PYTHONDONTWRITEBYTECODE=1")
endforeach()
