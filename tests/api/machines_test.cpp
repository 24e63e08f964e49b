// Machines as values: several in one process, one after the other and
// at once on two threads, each on streams of its own, give byte for byte
// what a separate rarizav process gives for the same program, options and
// standard input. The programs are the examples: floating point in two
// rounding modes, trips (one of them with the warning on handle 2), output
// on handles 1 and 2, standard input read line by line, and traced runs
// beside untraced ones.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/rarizav.h"
#include "assemble.h"
#include "run.h"

namespace {

// What a run wrote on its two streams, and how it ended.
struct outcome {
  int status = -1;   // the exit code as a POSIX shell sees it
  std::string out, err;
  bool operator==(const outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const outcome& o) {
  return os << "status " << o.status << "\n--- out ---\n" << o.out << "--- err ---\n" << o.err;
}

struct run_case {
  const char* name;
  const char* example;              // examples/<example>.qxs
  std::vector<std::string> options;
  std::string input;
};

// The whole run of `object` on a machine of its own, with its outputs
// kept and its input given as bytes.
outcome run_in_process(const std::string& object, const run_case& c) {
  rarizav::machine_setup setup;
  setup.words = c.options;
  setup.program = object;
  setup.input.bytes = c.input;
  rarizav::machine_ptr m = rarizav::create(std::move(setup));
  rarizav::stop s = rarizav::start(*m);
  if (s.reason == rarizav::stop_reason::ready) s = rarizav::run(*m);
  outcome o;
  o.status = rarizav::exit_status(s.exit_code);
  o.out = rarizav::captured(*m, rarizav::output::out);
  o.err = rarizav::captured(*m, rarizav::output::err);
  return o;
}

outcome run_as_process(const std::string& object, const run_case& c, const temp_dir& dir) {
  std::vector<std::string> argv = {RARIZAV_PATH};
  argv.insert(argv.end(), c.options.begin(), c.options.end());
  argv.push_back(object);
  const run_result r = run_process(argv, c.input, dir.path);
  return {r.status, r.out, r.err};
}

const run_case cases[] = {
    {"reverse_one_input", "reverse", {}, "first\nsecond\nthird\n"},
    {"reverse_other_input", "reverse", {}, "a\nb\n"},
    {"float_untraced", "float", {}, ""},
    {"float_traced", "float", {"-t1000", "-s"}, ""},
    {"tour_traced_with_the_stack", "tour", {"-t100", "-r", "-e"}, ""},
    {"trip_warning_on_handle_2", "trip", {}, ""},
    {"trip_traced", "trip", {"-t3", "-P"}, ""},
    {"interactive", "tour", {"-i"}, "n\nn\ns\nrA#\nc\nq\n"},
};

class machines : public ::testing::Test {
 protected:
  temp_dir dir;
  std::vector<std::string> objects;      // by case
  std::vector<outcome> expected;         // by case, from a process each

  void SetUp() override {
    for (const run_case& c : cases) {
      const std::string source = read_file(std::string(SOURCE_DIR) + "/examples/" + c.example + ".qxs");
      objects.push_back(assemble(dir, c.example, source));
      expected.push_back(run_as_process(objects.back(), c, dir));
    }
  }
};

TEST_F(machines, one_after_the_other_each_gives_what_a_process_gives) {
  for (std::size_t k = 0; k < std::size(cases); k++) {
    SCOPED_TRACE(cases[k].name);
    ASSERT_EQ(expected[k].status, 0) << expected[k];
    EXPECT_EQ(run_in_process(objects[k], cases[k]), expected[k]);
  }
}

// A second run in the same process starts from a fresh value, not from
// what the first one left: it gives what the first gave.
TEST_F(machines, a_second_run_gives_what_the_first_gave) {
  for (std::size_t k = 0; k < std::size(cases); k++) {
    SCOPED_TRACE(cases[k].name);
    const outcome first = run_in_process(objects[k], cases[k]);
    const outcome second = run_in_process(objects[k], cases[k]);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second, expected[k]);
  }
}

// Two at once: the same program with different inputs, different programs,
// tracing on one and not on the other. Each pair runs several times, so
// that the two threads meet at different points of their runs.
TEST_F(machines, at_once_on_two_threads_each_gives_what_a_process_gives) {
  const std::pair<int, int> pairs[] = {{0, 1}, {2, 3}, {4, 5}, {6, 2}, {3, 4}, {7, 0}};
  for (const std::pair<int, int>& pair : pairs) {
    const int a = pair.first, b = pair.second;
    SCOPED_TRACE(std::string(cases[a].name) + " with " + cases[b].name);
    for (int round = 0; round < 10; round++) {
      outcome first, second;
      std::thread one([&] { first = run_in_process(objects[a], cases[a]); });
      std::thread other([&] { second = run_in_process(objects[b], cases[b]); });
      one.join();
      other.join();
      EXPECT_EQ(first, expected[a]) << "round " << round;
      EXPECT_EQ(second, expected[b]) << "round " << round;
      if (HasFailure()) return;
    }
  }
}

// Eight at once, every case on a thread of its own, several rounds.
TEST_F(machines, eight_at_once_each_gives_what_a_process_gives) {
  static_assert(std::size(cases) == 8);
  for (int round = 0; round < 5; round++) {
    std::vector<outcome> got(std::size(cases));
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < std::size(cases); k++)
      threads.emplace_back([&, k] { got[k] = run_in_process(objects[k], cases[k]); });
    for (std::thread& t : threads) t.join();
    for (std::size_t k = 0; k < std::size(cases); k++) EXPECT_EQ(got[k], expected[k]) << cases[k].name;
    if (HasFailure()) return;
  }
}

}  // namespace
