// The untraced engine against the full cycle: random programs run once one
// instruction at a time through the full cycle and once as the run loop
// runs them (the untraced engine's blocks wherever it may go, the full
// cycle for the rest) must leave the same machine behind: every register,
// the ring and its pointers, every counter, every tetra of memory with its
// execution count, and the same trace output.
//
// The programs mix integer, memory, branch, register-stack,
// special-register and floating-point instructions over local, marginal
// and global registers, with counted loops (so that blocks run many times
// and loop to themselves), stores into the code itself (the next
// instruction, the block being run, a block further on), branches into
// the middle of blocks, trips, spills and fills, frames that wrap around
// the ring's end. A run goes in stretches that rI ends; between two
// stretches both runs get the same change, as the debugger would make
// it: a breakpoint or tracepoint set or cleared inside a block, a code
// tetra rewritten, rL lowered, rG moved, the -t limit changed.
//
// The same programs check the debugger's history: after any number of
// recorded instructions, stepping back must leave the machine exactly as
// it was before them.
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/fast_path.h"
#include "core/history.h"
#include "core_fixture.h"

namespace {

constexpr octabyte code_base = 0x100;
constexpr int code_tetras = 128;
constexpr octabyte data_base = 0x2000000000000000;
// Global registers that the programs use as bases: the data, and the code.
constexpr int data_register = 254, code_register = 253;

// A register number: mostly small locals, some marginal ones, some
// globals (the start has rG = 32 before any PUT).
int random_register(std::mt19937_64& rng) {
  switch (rng() % 8) {
    case 0: return int(250 + rng() % 6);
    case 1: return int(rng() % 64);
    default: return int(rng() % 12);
  }
}

// One instruction. Opcodes that would reach the host (TRAP other than
// Halt) are left out; everything else may appear, weighted toward the
// common ones.
tetra random_instruction(std::mt19937_64& rng) {
  static const byte common[] = {
      0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35,
      0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x28, 0x2B, 0x2F,
      0xC0, 0xC1, 0xC6, 0xC7, 0xC8, 0xCB, 0xCC, 0xCF, 0xE0, 0xE3, 0xE5, 0xE7, 0xE9, 0xEE,
      0x40, 0x43, 0x44, 0x4A, 0x4D, 0x4E, 0x50, 0x53, 0x5A, 0x5B, 0x5C, 0x5F, 0xF0, 0xF1,
      0x60, 0x63, 0x6A, 0x6F, 0x70, 0x75, 0x7A, 0x7F, 0x80, 0x81, 0x82, 0x85, 0x86, 0x88,
      0x8B, 0x8C, 0x8D, 0x8F, 0x92, 0x93, 0xA0, 0xA1, 0xA2, 0xA5, 0xA6, 0xA8, 0xAB, 0xAC,
      0xAD, 0xAF, 0xB2, 0xB3, 0xB4, 0xB5, 0xF2, 0xF3, 0xF8, 0xF4, 0xF5, 0xFE, 0xF6, 0xF7,
      0x18, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0xD0, 0xD5, 0xD8, 0xDA, 0xDC, 0xDF, 0x9E, 0x9F,
      0x04, 0x06, 0x10, 0x14, 0x01, 0x05, 0x08, 0x0B, 0x17, 0x15, 0xFD, 0x9A, 0xB9, 0x94,
      0x95, 0x90, 0xB0, 0xBE, 0xBF, 0xFC};
  byte op = (rng() % 16 == 0) ? byte(rng() % 256) : common[rng() % sizeof common];
  if (op == 0x00 || op == 0xF9 || op == 0xFF) op = 0xFD;   // TRAP, RESUME, TRIP: SWYM
  int x = random_register(rng), y = random_register(rng), z = random_register(rng);
  if (op == 0xF6 || op == 0xF7) x = int(rng() % 32), y = 0;     // PUT
  if (op == 0xFE) y = 0, z = int(rng() % 32);                     // GET
  if (op == 0xF8) x = int(rng() % 4);                             // POP
  if (op == 0xFC) x = y = 0, z = int(rng() % 8);                  // SYNC
  if ((op & 0xF0) == 0x40 || (op & 0xF0) == 0x50 || (op & 0xFE) == 0xF0 ||
      (op & 0xFE) == 0xF2 || (op & 0xFE) == 0xF4) {
    // Relative: a short way forward or back (the odd opcode backward).
    const int distance = int(rng() % 12);
    if ((op & 0xFE) == 0xF0)   // JMP: 24 bits
      return tetra(op) << 24 | tetra((op & 1) ? 0x1000000 - distance : distance);
    return tetra(op) << 24 | tetra(x) << 16 | tetra((op & 1) ? 0x10000 - distance : distance);
  }
  if (op >= 0x80 && op <= 0xBF && op != 0x98) {
    // Memory: mostly through the data base, sometimes through the code
    // (stores into the program itself) or any register, with a small
    // offset.
    switch (rng() % 8) {
      case 0: break;
      case 1: case 2: y = code_register; break;
      default: y = data_register; break;
    }
    z = int(rng() % (y == code_register ? 4 * code_tetras : 64));
    if ((op & 1) == 0) op = byte(op | 1);   // the offset as an immediate
  }
  if (op >= 0x01 && op <= 0x17 && (op & 0x0C) != 0 && op != 0x10 && op != 0x14) {
    y = int(rng() % 5);   // a rounding mode, sometimes refused
  }
  return instr(op, x, y, z);
}

// A counted loop of `body.size() + 3` tetras that runs the body `times`
// times: SETL the counter, the body, SUBI 1 from it, PBNZB (or PBPB, so
// that a counter that the body changes ends it all the same) back to the
// body's start.
std::vector<tetra> counted_loop(std::mt19937_64& rng, const std::vector<tetra>& body, int counter,
                                int times) {
  std::vector<tetra> loop;
  loop.push_back(instr_yz(0xE3, counter, times));   // SETL counter,times
  loop.insert(loop.end(), body.begin(), body.end());
  loop.push_back(instr(0x25, counter, counter, 1));   // SUBI
  const int back = int(body.size()) + 1;
  const byte branch = rng() % 2 ? 0x5B : 0x55;        // PBNZB, PBPB
  loop.push_back(tetra(branch) << 24 | tetra(counter) << 16 | tetra(0x10000 - back));
  return loop;
}

std::vector<tetra> random_program(std::mt19937_64& rng) {
  std::vector<tetra> program;
  while (int(program.size()) < code_tetras) {
    if (rng() % 5 == 0) {
      std::vector<tetra> body;
      const int length = int(1 + rng() % 6);
      for (int i = 0; i < length; i++) body.push_back(random_instruction(rng));
      const int counter = rng() % 3 == 0 ? int(246 + rng() % 4) : int(rng() % 12);
      const std::vector<tetra> loop = counted_loop(rng, body, counter, int(1 + rng() % 40));
      if (program.size() + loop.size() > std::size_t(code_tetras)) break;
      program.insert(program.end(), loop.begin(), loop.end());
    } else {
      program.push_back(random_instruction(rng));
    }
  }
  while (int(program.size()) < code_tetras) program.push_back(random_instruction(rng));
  return program;
}

struct machine_image {
  std::vector<octabyte> g, ring;
  tetra ring_origin, ring_base;
  int G, L;
  octabyte next_address;
  tetra good, bad;
  bool halted, break_requested;
  std::vector<tetra> data, counts;
  std::string out;
};

// What a run is given: its seed and how it is run.
struct run_plan {
  std::uint64_t seed;
  bool breakpoints;   // breakpoints and tracepoints at the start
  tetra trace_limit;  // -t
  bool stack_notes;   // -r
  int stretches;      // the changes between stretches, one fewer than them
};

class fast_path_differential : public stack_test {
 protected:
  // The program and the starting state for one plan.
  void prepare(const run_plan& plan) {
    SetUp();
    std::mt19937_64 rng(plan.seed);
    const std::vector<tetra> program = random_program(rng);
    for (int i = 0; i < code_tetras; i++) memory_value(code_base + 4 * octabyte(i)) = program[std::size_t(i)];
    for (int i = 0; i < 32; i++) memory_value(data_base + 4 * octabyte(i)) = tetra(rng());
    // Some frames start near the ring's end, so that they wrap.
    if (rng() % 3 == 0) {
      const tetra origin = tetra(ring_size - 1 - rng() % 12);
      machine.ring_origin = machine.ring_base = origin;
      g[rO] = g[rS] = stack_base + 8 * octabyte(origin);
    }
    for (int k = 0; k < 12; k++) local(k) = rng() % 4 == 0 ? octabyte(rng()) : rng() % 16;
    set_rL(int(rng() % 12));
    for (int k = 246; k < 256; k++) g[k] = rng() % 3 == 0 ? octabyte(rng()) : rng() % 100;
    g[data_register] = data_base;
    g[code_register] = code_base;
    g[rA] = rng() % 3 == 0 ? (rng() % 256) << 8 : 0;   // some trips enabled
    g[rD] = rng() % 2;
    g[rE] = octabyte(0x3F50000000000000);
    if (plan.breakpoints) {
      for (int k = 0; k < 3; k++) {
        const octabyte a = (rng() % 2 ? code_base : data_base) + 4 * (rng() % code_tetras);
        find_tetra(a)->flags = byte(1u << (rng() % 4));
      }
    }
    options.trace_count_limit = plan.trace_limit;
    options.trace_register_stack = plan.stack_notes;
    cycle.next_address = code_base;
  }

  machine_image image() {
    machine_image m;
    m.g.assign(machine.g, machine.g + 256);
    m.ring.assign(ring, ring + ring_size);
    m.ring_origin = machine.ring_origin;
    m.ring_base = machine.ring_base;
    m.G = machine.G;
    m.L = machine.L;
    m.next_address = cycle.next_address;
    m.good = cycle.good_guesses;
    m.bad = cycle.bad_guesses;
    m.halted = cycle.halted;
    m.break_requested = cycle.break_requested;
    for (octabyte base : {octabyte(0), data_base, stack_base}) {
      for (int i = 0; i < 1024; i++) {
        m.data.push_back(memory_read(memory, base + 4 * octabyte(i)));
        m.counts.push_back(tetra_record(memory, base + 4 * octabyte(i))->count);
      }
    }
    return m;
  }

  // A change between stretches, as the debugger makes them.
  void change(std::mt19937_64& rng) {
    const octabyte tetra_address = code_base + 4 * (rng() % code_tetras);
    switch (rng() % 7) {
      case 0:   // an execute breakpoint or tracepoint set or cleared inside the code
      case 1: {
        memory_tetra* t = find_tetra(tetra_address);
        t->flags ^= rng() % 2 ? exec_break : trace_point;
        break;
      }
      case 2:   // a code tetra rewritten
        memory_value(tetra_address) = random_instruction(rng);
        break;
      case 3:   // rL lowered, as PUT does
        write_special_register(rL, rng() % (machine.L + 1));
        break;
      case 4:   // rG moved
        write_special_register(rG, octabyte(std::max(machine.L, 32) + int(rng() % 200)));
        break;
      case 5:   // -t changed
        options.trace_count_limit = tetra(rng() % 4);
        break;
      default:   // a read or write breakpoint on the data
        find_tetra(data_base + 4 * (rng() % 32))->flags ^= rng() % 2 ? read_break : write_break;
        break;
    }
  }

  // Runs until a stop: Halt, a refusal, rI reaching zero or a breakpoint;
  // then makes a change and runs again, `plan.stretches` times.
  machine_image run(const run_plan& plan, bool through_untraced_engine) {
    std::mt19937_64 rng(plan.seed * 31 + 7);
    ::testing::internal::CaptureStdout();
    for (int stretch = 0; stretch <= plan.stretches && !cycle.halted; stretch++) {
      if (stretch > 0) change(rng);
      g[rI] = 50 + rng() % 3000;   // the stretch ends when rI reaches zero
      cycle.break_requested = false;
      for (int step = 0; step < 200000 && !cycle.halted; step++) {
        if (through_untraced_engine && untraced_run_allowed()) run_untraced();
        perform_instruction();
        if (cycle.break_requested && !cycle.resuming) break;
      }
    }
    std::string out = ::testing::internal::GetCapturedStdout();
    machine_image m = image();
    m.out = out;
    return m;
  }

  // Every register, the ring and its pointers, the counters, memory and
  // the execution counts of `got` as in `want`.
  void expect_same(const machine_image& want, const machine_image& got, const std::string& what) {
    for (int k = 0; k < 256; k++) ASSERT_EQ(want.g[k], got.g[k]) << what << ", g[" << k << "]";
    for (int k = 0; k < ring_size; k++) ASSERT_EQ(want.ring[k], got.ring[k]) << what << ", l[" << k << "]";
    ASSERT_EQ(want.ring_origin, got.ring_origin) << what;
    ASSERT_EQ(want.ring_base, got.ring_base) << what;
    ASSERT_EQ(want.G, got.G) << what;
    ASSERT_EQ(want.L, got.L) << what;
    ASSERT_EQ(want.next_address, got.next_address) << what;
    ASSERT_EQ(want.good, got.good) << what;
    ASSERT_EQ(want.bad, got.bad) << what;
    ASSERT_EQ(want.halted, got.halted) << what;
    ASSERT_EQ(want.break_requested, got.break_requested) << what;
    for (std::size_t i = 0; i < want.data.size(); i++) {
      ASSERT_EQ(want.data[i], got.data[i]) << what << ", tetra " << i;
      ASSERT_EQ(want.counts[i], got.counts[i]) << what << ", count " << i;
    }
  }

  void compare(const run_plan& plan) {
    prepare(plan);
    const machine_image full = run(plan, false);
    prepare(plan);
    const machine_image fast = run(plan, true);
    ASSERT_EQ(full.out, fast.out) << "seed " << plan.seed;
    expect_same(full, fast, "seed " + std::to_string(plan.seed));
  }

  // Records up to `length` instructions with an image before each, then
  // steps back in strides of random length, each landing where an image
  // was taken.
  void step_back_and_compare(const run_plan& plan, int length) {
    prepare(plan);
    start_history(sim);
    std::mt19937_64 rng(plan.seed * 17 + 3);
    ::testing::internal::CaptureStdout();
    std::vector<machine_image> before;
    for (int k = 0; k < length; k++) {
      // Changes between instructions, before their images: rI reaching
      // zero on the way, and a refused instruction's halt taken back, as
      // the debugger would see it go on.
      if (k % 50 == 0) g[rI] = 10 + rng() % 40;
      cycle.halted = false;
      before.push_back(image());
      before.back().break_requested = false;
      cycle.break_requested = false;
      perform_recorded_instruction(sim);
    }
    ::testing::internal::GetCapturedStdout();
    std::size_t done = before.size();
    while (done > 0) {
      const std::size_t n = 1 + std::size_t(rng() % std::min<std::size_t>(done, 40));
      const step_back_result r = step_back(sim, n);
      ASSERT_EQ(r.stepped, n) << "seed " << plan.seed;
      done -= n;
      machine_image now = image();
      now.break_requested = false;
      expect_same(before[done], now, "seed " + std::to_string(plan.seed) + ", back to " + std::to_string(done));
    }
    ASSERT_EQ(step_back(sim, 1).stepped, 0u) << "seed " << plan.seed;
  }
};

int iterations() {
  const char* text = std::getenv("RARIZAV_FAST_PATH_ITERATIONS");
  return text != nullptr ? std::atoi(text) : 1500;
}

TEST_F(fast_path_differential, untraced_runs_leave_the_machine_as_the_full_cycle_does) {
  for (int seed = 1; seed <= iterations(); seed++) {
    compare({std::uint64_t(seed), false, 0, false, 0});
    if (HasFatalFailure()) return;
  }
}

TEST_F(fast_path_differential, changes_between_stretches_take_effect_in_the_blocks) {
  for (int seed = 1; seed <= iterations() / 2; seed++) {
    compare({std::uint64_t(seed) * 6151, seed % 3 == 0, tetra(seed % 4 == 0 ? 2 : 0), false, 6});
    if (HasFatalFailure()) return;
  }
}

TEST_F(fast_path_differential, breakpoints_trace_limits_and_stack_notes_stop_and_print_alike) {
  for (int seed = 1; seed <= iterations() / 3; seed++) {
    compare({std::uint64_t(seed) * 7919, true, 0, false, 0});
    if (HasFatalFailure()) return;
    compare({std::uint64_t(seed) * 104729, false, 2, false, 0});
    if (HasFatalFailure()) return;
    compare({std::uint64_t(seed) * 15485863, seed % 2 == 0, 0, true, 2});
    if (HasFatalFailure()) return;
  }
}

}  // namespace

namespace {

TEST_F(fast_path_differential, stepping_back_leaves_the_machine_as_it_was_before_the_instructions) {
  for (int seed = 1; seed <= iterations() / 10; seed++) {
    const run_plan plan{std::uint64_t(seed) * 2654435761u, seed % 3 == 0, tetra(seed % 5 == 0 ? 2 : 0),
                        seed % 4 == 0, 0};
    step_back_and_compare(plan, 100 + seed % 300);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
