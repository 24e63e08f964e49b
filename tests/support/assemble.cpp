/*
 * Saves the source, runs qxoas on it as a child process and returns the object path even after a
 * failed run, which ADD_FAILURE records without stopping the test.
 */
#include "assemble.h"

#include <gtest/gtest.h>

std::string assemble(const temp_dir& dir, const std::string& name, const std::string& source) {
  std::string source_path = dir.file(name + ".qxs");
  std::string object_path = dir.file(name + ".qxo");
  write_file(source_path, source);
  run_result r = run_process({QXOAS_PATH, "-o", object_path, source_path});
  if (r.status != 0)
    ADD_FAILURE() << "qxoas failed on " << source_path << " (status " << r.status << "):\n" << r.err;
  return object_path;
}
