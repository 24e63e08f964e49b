// The folders of src/ form a stack, and a file includes only its own
// folder and the folders below it. (A lower layer that must reach a higher
// one calls a function pointer the higher one registered.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

namespace {

// From the bottom up.
const std::map<std::string, int> layer_of = {
    {"platform", 0}, {"base", 1},  {"arith", 2},    {"memory", 3}, {"core", 4},
    {"io", 5},       {"trace", 6}, {"debugger", 7}, {"sim", 8},    {"api", 9},
    {"shell", 10},
};

TEST(layers, no_file_includes_a_folder_above_its_own) {
  namespace fs = std::filesystem;
  const fs::path src = fs::path(SOURCE_DIR) / "src";
  const std::regex include_line("^\\s*#\\s*include\\s+\"([a-z_0-9]+)/");
  int files = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(src)) {
    if (!e.is_regular_file()) continue;
    const std::string folder = fs::relative(e.path(), src).begin()->string();
    const auto own = layer_of.find(folder);
    ASSERT_NE(own, layer_of.end()) << "a folder without a layer: " << folder;
    files++;
    std::ifstream in(e.path());
    std::string line;
    for (int number = 1; std::getline(in, line); number++) {
      std::smatch m;
      if (!std::regex_search(line, m, include_line)) continue;
      const auto included = layer_of.find(m[1].str());
      if (included == layer_of.end()) continue;   // not a folder of src/
      EXPECT_LE(included->second, own->second)
          << e.path().string() << ":" << number << " includes upward: " << line;
    }
  }
  EXPECT_GT(files, 50) << "the source tree was not found at " << src;
}

}  // namespace
