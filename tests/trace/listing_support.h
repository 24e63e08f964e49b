// A fixture for the source listing and the profile: source files written
// into a fresh folder and named in the loader's table, a line buffer of
// an exact size (so that reading past it is caught by the sanitizers),
// and everything given back afterwards.
#pragma once
#include <gtest/gtest.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../memory/store_reset.h"
#include "core/machine.h"
#include "memory/loader.h"
#include "run.h"
#include "sim/options.h"
#include "sim/startup.h"
#include "text_lines.h"
#include "trace/listing.h"
#include "trace/profile.h"

class listing_fixture : public ::testing::Test {
 public:
  temp_dir dir;

  void SetUp() override {
    state_reset::reset_all_state();
    loader.object_file_time = 0xFFFFFFFF;   // no time stamp: never older
    use_line_buffer(72);
  }

  void TearDown() override {
    std::free(listing.line_buffer);
    state_reset::reset_all_state();
  }

  // A line buffer as start-up makes it: size + 1 bytes.
  void use_line_buffer(int size) {
    std::free(listing.line_buffer);
    options.line_buffer_size = size;
    listing.line_buffer_length = std::size_t(size) + 1;
    listing.line_buffer = static_cast<char*>(std::calloc(listing.line_buffer_length, 1));
  }

  // Writes `text` into the folder as `name` and makes it source file n.
  std::string add_source(int n, const std::string& name, const std::string& text) {
    std::string path = dir.file(name);
    write_file(path, text);
    name_source(n, path);
    return path;
  }
  // Names source file n as a file item would, whether or not it exists.
  static void name_source(int n, const std::string& path) {
    std::free(loader.source_files[n].name);
    loader.source_files[n].name = strdup(path.c_str());
  }

  static void set_modification_time(const std::string& path, long seconds) {
    struct utimbuf times = {seconds, seconds};
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
  }

  // Lists line `line` of file `file` as the trace step would and returns
  // what appeared on standard output.
  static std::string listed(int file, int line) {
    ::testing::internal::CaptureStdout();
    show_source_line(file, line);
    return ::testing::internal::GetCapturedStdout();
  }

  // The line maps, and the source stream, which a run never gives back.
  static void release_listing() {
    for (source_file& f : loader.source_files) {
      std::free(f.line_map);
      f.line_map = nullptr;
      f.line_count = 0;
    }
    if (listing.source_stream != nullptr) std::fclose(listing.source_stream);
    // The line buffer is start-up's, kept across a reset of the listing.
    char* line_buffer = listing.line_buffer;
    const std::size_t line_buffer_length = listing.line_buffer_length;
    listing = listing_state{};
    listing.line_buffer = line_buffer;
    listing.line_buffer_length = line_buffer_length;
  }
};

// "text 1\ntext 2\n...": a file of `count` numbered lines.
inline std::string numbered_lines(int count, const std::string& stem = "text ") {
  std::string text;
  for (int k = 1; k <= count; k++) text += stem + std::to_string(k) + "\n";
  return text;
}
