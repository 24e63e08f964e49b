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

#include "core/machine.h"
#include "fresh_simulator.h"
#include "memory/loader.h"
#include "run.h"
#include "sim/options.h"
#include "sim/startup.h"
#include "text_lines.h"
#include "trace/listing.h"
#include "trace/profile.h"

class listing_fixture : public ::testing::Test, public with_simulator {
 public:
  temp_dir dir;

  // Tests may call SetUp again to start over: it makes a new simulator.
  void SetUp() override {
    renew();
    loader.object_file_time = 0xFFFFFFFF;   // no time stamp: never older
    use_line_buffer(72);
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
  void name_source(int n, const std::string& path) {
    std::free(loader.source_files[n].name);
    loader.source_files[n].name = strdup(path.c_str());
  }

  static void set_modification_time(const std::string& path, long seconds) {
    struct utimbuf times = {seconds, seconds};
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
  }

  // Lists line `line` of file `file` as the trace step would and returns
  // what appeared on standard output.
  std::string listed(int file, int line) {
    ::testing::internal::CaptureStdout();
    show_source_line(file, line);
    return ::testing::internal::GetCapturedStdout();
  }

  // Forgets the line maps and what the listing showed, as if no file had
  // been listed yet; the line buffer stays (it is start-up's).
  void release_listing() {
    for (source_file& f : loader.source_files) {
      std::free(f.line_map);
      f.line_map = nullptr;
      f.line_count = 0;
    }
    if (listing.source_stream != nullptr) std::fclose(listing.source_stream);
    char* line_buffer = listing.line_buffer;
    const std::size_t line_buffer_length = listing.line_buffer_length;
    long* line_starts = listing.line_starts;
    listing = listing_state{};
    listing.line_buffer = line_buffer;
    listing.line_buffer_length = line_buffer_length;
    listing.line_starts = line_starts;
  }

  // The listing's and the profile's entries on this simulator.
  void show_source_line(int file, int line) { ::show_source_line(sim, file, line); }
  void print_source_line(int k) { ::print_source_line(sim, k); }
  void build_line_map(int file) { ::build_line_map(sim, file); }
  void print_profile() { ::print_profile(sim); }
  void reset_listing_for_profile() { ::reset_listing_for_profile(sim); }
  void trace_instruction() { ::trace_instruction(sim); }
};

// "text 1\ntext 2\n...": a file of `count` numbered lines.
inline std::string numbered_lines(int count, const std::string& stem = "text ") {
  std::string text;
  for (int k = 1; k <= count; k++) text += stem + std::to_string(k) + "\n";
  return text;
}
