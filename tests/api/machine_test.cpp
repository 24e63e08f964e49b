// The library's face, call by call: starting and every way a start fails,
// runs to the end and a stop at a time, each reason a run stops for,
// registers by the debugger's names, memory, breakpoints, the frame
// buffer, and the outputs. What a machine prints and the code it ends with
// are compared with a rarizav process given the same command line and
// input, or with the texts the machine is specified to print.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "api/rarizav.h"
#include "assemble.h"
#include "memory/memory.h"
#include "run.h"
#include "sim/simulator.h"

namespace {

using rarizav::machine;
using rarizav::machine_ptr;
using rarizav::machine_setup;
using rarizav::output;
using rarizav::stop;
using rarizav::stop_reason;

const std::string hello_source = R"(        LOC     #100
Main    GETA    $255,greeting
        TRAP    0,Fputs,StdOut
        TRAP    0,Halt,0
greeting BYTE   "Hello, world!",10,0
)";

// Counts $1 down from 10 and halts: #100 SETL, #104 SUB, #108 PBP, #10c
// TRAP.
const std::string count_source = R"(        LOC     #100
Main    SETL    $1,10
loop    SUB     $1,$1,1
        PBP     $1,loop
        TRAP    0,Halt,0
)";

// Stores into the data segment (#2000000000000008) and loads it back:
// #100 SETH, #104 SETL, #108 STO, #10c LDO, #110 TRAP.
const std::string store_source = R"(        LOC     #100
Main    SETH    $1,#2000
        SETL    $2,77
        STO     $2,$1,8
        LDO     $3,$1,8
        TRAP    0,Halt,0
)";

// For ever, a jump to itself.
const std::string forever_source = R"(        LOC     #100
Main    JMP     Main
)";

// A new chunk of memory at every turn, for ever.
const std::string hungry_source = R"(        LOC     #100
Main    SETH    $1,#2000
loop    STO     $1,$1,0
        INCML   $1,1
        JMP     loop
)";

// An instruction fetched from the data segment is privileged.
const std::string privileged_source = R"(        LOC     #100
Main    SETH    $1,#2000
        GO      $0,$1,0
)";

// The frame buffer's first tetra and its last.
const std::string drawing_source = R"(        LOC     #100
Main    SETH    $1,#5000
        SETML   $2,#8001
        INCL    $2,#00FF
        STT     $2,$1,0
        SETL    $3,9596
        STT     $2,$1,$3
        TRAP    0,Halt,0
)";

struct program_files {
  temp_dir dir;
  std::string object(const std::string& name, const std::string& source) const {
    return assemble(dir, name, source);
  }
};

// A machine on `words` (a whole command line) with its outputs kept.
machine_ptr machine_on(std::vector<std::string> words, std::string input = "") {
  machine_setup setup;
  setup.words = std::move(words);
  setup.input.bytes = std::move(input);
  return rarizav::create(std::move(setup));
}

machine_ptr started(const std::string& program, std::vector<std::string> options = {}) {
  options.push_back(program);
  machine_ptr m = machine_on(options);
  EXPECT_EQ(rarizav::start(*m).reason, stop_reason::ready) << rarizav::captured(*m, output::err);
  return m;
}

std::uint64_t reg(const machine& m, const char* name) {
  std::optional<std::uint64_t> v = rarizav::register_value(m, name);
  EXPECT_TRUE(v.has_value()) << name;
  return v.value_or(0);
}

// The whole run as the command line gives it.
struct outcome {
  int status = -1;
  std::string out, err;
  bool operator==(const outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const outcome& o) {
  return os << "status " << o.status << "\n--- out ---\n" << o.out << "--- err ---\n" << o.err;
}

outcome of_process(const std::vector<std::string>& words, const std::string& input, const temp_dir& dir) {
  std::vector<std::string> argv = {RARIZAV_PATH};
  argv.insert(argv.end(), words.begin(), words.end());
  run_result r = run_process(argv, input, dir.path);
  return {r.status, r.out, r.err};
}

outcome of_machine(machine& m, const stop& last) {
  return {rarizav::exit_status(last.exit_code), rarizav::captured(m, output::out),
          rarizav::captured(m, output::err)};
}

// ---------------------------------------------------------------------------
// Starting.

// Each way a command line fails before anything runs: the stop, its code
// and its message as the specification gives them, and everything the
// machine printed as the process prints it.
TEST(machine_start, failures_are_stops_with_the_message_the_command_line_prints) {
  program_files files;
  const std::string hello = files.object("hello", hello_source);
  write_file(files.dir.file("source.qxs"), hello_source);
  write_file(files.dir.file("garbage.qxo"), std::string("\x98\x09\x01\x01garbage", 11));
  std::vector<std::string> too_many(24, "w");
  struct failure {
    const char* what;
    std::vector<std::string> words;
    stop_reason reason;
    int code;
    const char* message;   // its start, when the whole is long
  } cases[] = {
      {"no program file", {"-s"}, stop_reason::failed, -1, "Usage: rarizav <options> progfile"},
      {"an unknown option", {"-x", hello}, stop_reason::failed, -1, "rarizav: unknown option '-x'\nUsage:"},
      {"a missing file", {"nope"}, stop_reason::failed, -3, "Can't open the object file nope or nope.qxo!\n"},
      {"a bad object file", {files.dir.file("garbage.qxo")}, stop_reason::failed, -4,
       "Bad object file! (Try running ZOVided.)\n"},
      {"a source given as the object file", {files.dir.file("source.qxs")}, stop_reason::failed, -4,
       "Bad object file! (Try running ZOVided.)\n"},
      {"a ring that is not a power of 2", {"-c300", hello}, stop_reason::failed, -2,
       "Panic: The number of local registers must be a power of 2!\n"},
      {"a ring too large for the machine", {"-c4294967296", hello}, stop_reason::failed, -2,
       "Panic: No room for the local registers!\n"},
      {"too many words", too_many, stop_reason::failed, -1, "Too many command line arguments\n"},
      {"the help", {"-h"}, stop_reason::ended, 0, ""},
  };
  for (const failure& c : cases) {
    SCOPED_TRACE(c.what);
    machine_ptr m = machine_on(c.words);
    const stop s = rarizav::start(*m);
    EXPECT_EQ(s.reason, c.reason);
    EXPECT_EQ(s.exit_code, c.code);
    EXPECT_EQ(s.message.rfind(c.message, 0), 0u) << s.message;
    EXPECT_EQ(s.message, rarizav::captured(*m, output::err));
    EXPECT_EQ(of_machine(*m, s), of_process(c.words, "", files.dir));
    // Over: a run gives the same stop back and runs nothing.
    const stop again = rarizav::run(*m);
    EXPECT_EQ(again.reason, c.reason);
    EXPECT_EQ(again.exit_code, c.code);
    EXPECT_EQ(rarizav::step(*m).instructions, 0u);
  }
}

// -D writes the dump and ends the run with 1, as the command line does.
TEST(machine_start, a_dump_ends_the_run_with_1) {
  program_files files;
  const std::string hello = files.object("hello", hello_source);
  const std::string by_machine = files.dir.file("machine.dump");
  const std::string by_process = files.dir.file("process.dump");
  rarizav::machine_setup setup;
  setup.values.dump_file = by_machine;
  setup.program = hello;
  machine_ptr m = rarizav::create(std::move(setup));
  const stop s = rarizav::start(*m);
  EXPECT_EQ(s.reason, stop_reason::ended);
  EXPECT_EQ(s.exit_code, 1);
  EXPECT_EQ(of_process({"-D" + by_process, hello}, "", files.dir).status, 1);
  EXPECT_EQ(read_file(by_machine), read_file(by_process));
  EXPECT_FALSE(read_file(by_machine).empty());
}

// The ends that need the host to fail: a dump that cannot be written all
// (the command line's end is compared), and no room for a source file's
// name (the loader's allocation made to fail).
TEST(machine_start, a_failed_dump_and_no_room_for_a_name_are_failed_stops) {
  program_files files;
  const std::string hello = files.object("hello", hello_source);
  if (std::FILE* probe = std::fopen("/dev/full", "wb")) {
    std::fclose(probe);
    machine_ptr m = machine_on({"-D/dev/full", hello});
    const stop s = rarizav::start(*m);
    EXPECT_EQ(s.reason, stop_reason::failed);
    EXPECT_EQ(s.exit_code, -2);
    EXPECT_EQ(s.message, "Panic: Can't write the dump file!\n");
    EXPECT_EQ(of_machine(*m, s), of_process({"-D/dev/full", hello}, "", files.dir));
  }
  machine_ptr m = machine_on({hello});
  rarizav::simulator_of(*m).loader.allocate_name = [](std::size_t, std::size_t) -> void* { return nullptr; };
  const stop s = rarizav::start(*m);
  EXPECT_EQ(s.reason, stop_reason::failed);
  EXPECT_EQ(s.exit_code, -5);
  EXPECT_EQ(s.message, "No room to store the file name!\n");
  EXPECT_EQ(rarizav::run(*m).reason, stop_reason::failed);
}

// The object file from bytes: the same run as from its file; argument 0 is
// the name given.
TEST(machine_start, an_object_file_from_bytes_runs_as_its_file_does) {
  program_files files;
  const std::string hello = files.object("hello", hello_source);
  const std::string bytes = read_file(hello);
  machine_setup setup;
  setup.program = "greeter";
  setup.object = std::vector<unsigned char>(bytes.begin(), bytes.end());
  machine_ptr m = rarizav::create(std::move(setup));
  ASSERT_EQ(rarizav::start(*m).reason, stop_reason::ready);
  EXPECT_EQ(rarizav::memory(*m, 0x4000000000000018, 8), (std::vector<unsigned char>{'g', 'r', 'e', 'e', 't', 'e', 'r', 0}));
  const stop s = rarizav::run(*m);
  EXPECT_EQ(s.reason, stop_reason::ended);
  EXPECT_EQ(rarizav::captured(*m, output::out), "Hello, world!\n");

  machine_setup empty;
  empty.object = std::vector<unsigned char>();
  machine_ptr none = rarizav::create(std::move(empty));
  const stop bad = rarizav::start(*none);
  EXPECT_EQ(bad.reason, stop_reason::failed);
  EXPECT_EQ(bad.message, "Bad object file! (Try running ZOVided.)\n");
}

// Options as values say what their words say.
TEST(machine_start, options_as_values_are_their_words) {
  program_files files;
  const std::string count = files.object("count", count_source);
  machine_setup setup;
  setup.values.trace_count = 2;
  setup.values.statistics = true;
  setup.values.trace_exceptions = 0xff;
  setup.values.profile_listing = 1;
  setup.program = count;
  machine_ptr m = rarizav::create(std::move(setup));
  ASSERT_EQ(rarizav::start(*m).reason, stop_reason::ready);
  const stop s = rarizav::run(*m);
  EXPECT_EQ(of_machine(*m, s), of_process({"-t2", "-s", "-eff", "-L1", count}, "", files.dir));
}

// ---------------------------------------------------------------------------
// Runs a stop at a time.

TEST(machine_runs, steps_and_limits_count_instruction_cycles) {
  program_files files;
  machine_ptr m = started(files.object("count", count_source));
  // The first cycle is the inserted UNSAVE that sets up $0, $1, rL and rG.
  stop s = rarizav::step(*m);
  EXPECT_EQ(s.reason, stop_reason::limit);
  EXPECT_EQ(s.instructions, 1u);
  EXPECT_EQ(reg(*m, "$0"), 1u);                   // argc
  EXPECT_EQ(reg(*m, "$1"), 0x4000000000000008u);  // argv
  EXPECT_EQ(reg(*m, "rL"), 2u);
  EXPECT_EQ(reg(*m, "rU"), 0u);                   // the UNSAVE is free
  EXPECT_EQ(rarizav::next_address(*m), 0x100u);
  s = rarizav::run(*m, 3);                        // SETL, SUB, PBP
  EXPECT_EQ(s.reason, stop_reason::limit);
  EXPECT_EQ(s.instructions, 3u);
  EXPECT_EQ(rarizav::next_address(*m), 0x104u);
  EXPECT_EQ(reg(*m, "$1"), 9u);
  EXPECT_EQ(reg(*m, "rU"), 3u);
  s = rarizav::run(*m, 1000);
  EXPECT_EQ(s.reason, stop_reason::halted);
  EXPECT_EQ(s.instructions, 2u * 9 + 1);          // SUB and PBP nine more times, the TRAP
  EXPECT_EQ(s.address, 0x10cu);
  EXPECT_EQ(reg(*m, "$1"), 0u);
  // Halted stays halted; the run to the end ends it.
  EXPECT_EQ(rarizav::step(*m).reason, stop_reason::halted);
  EXPECT_EQ(rarizav::step(*m).instructions, 0u);
  s = rarizav::run(*m);
  EXPECT_EQ(s.reason, stop_reason::ended);
  EXPECT_EQ(s.exit_code, 0);
  EXPECT_EQ(rarizav::run(*m, 5).reason, stop_reason::ended);
}

// A run cut into pieces of any size gives, byte for byte, what one run
// gives: traced and untraced, with input, with the debugger.
TEST(machine_runs, a_run_in_pieces_gives_what_one_run_gives) {
  program_files files;
  struct piece_case {
    const char* example;
    std::vector<std::string> options;
    std::string input;
  } cases[] = {
      {"reverse", {}, "one\ntwo\nthree\n"},
      {"float", {}, ""},
      {"tour", {"-t100", "-r", "-s"}, ""},
      {"trip", {"-t3", "-P"}, ""},
      {"calls", {}, ""},
  };
  for (const piece_case& c : cases) {
    const std::string object =
        files.object(c.example, read_file(std::string(SOURCE_DIR) + "/examples/" + c.example + ".qxs"));
    std::vector<std::string> words = c.options;
    words.push_back(object);
    const outcome whole = of_process(words, c.input, files.dir);
    for (std::uint64_t piece : {1, 7, 1000}) {
      SCOPED_TRACE(std::string(c.example) + " in pieces of " + std::to_string(piece));
      machine_ptr m = machine_on(words, c.input);
      stop s = rarizav::start(*m);
      for (int k = 0; k < 1000000 && s.reason != stop_reason::halted; k++) {
        s = rarizav::run(*m, piece);
        ASSERT_TRUE(s.reason == stop_reason::limit || s.reason == stop_reason::halted ||
                    s.reason == stop_reason::breakpoint)
            << rarizav::reason_name(s.reason);
      }
      s = rarizav::run(*m);
      EXPECT_EQ(of_machine(*m, s), whole);
    }
  }
}

TEST(machine_runs, each_stop_has_its_reason) {
  program_files files;
  {
    SCOPED_TRACE("an execute breakpoint stops after its instruction");
    machine_ptr m = started(files.object("count", count_source));
    EXPECT_EQ(rarizav::set_breakpoints(*m, 0x108, "x"), "");
    stop s = rarizav::run(*m, 1000);
    EXPECT_EQ(s.reason, stop_reason::breakpoint);
    EXPECT_EQ(s.address, 0x108u);
    EXPECT_EQ(reg(*m, "$1"), 9u);
    s = rarizav::run(*m, 1000);
    EXPECT_EQ(s.reason, stop_reason::breakpoint);
    EXPECT_EQ(reg(*m, "$1"), 8u);
    EXPECT_EQ(rarizav::set_breakpoints(*m, 0x108, ""), "");
    EXPECT_EQ(rarizav::run(*m, 1000).reason, stop_reason::halted);
  }
  {
    SCOPED_TRACE("write and read breakpoints");
    machine_ptr m = started(files.object("store", store_source));
    EXPECT_EQ(rarizav::set_breakpoints(*m, 0x200000000000000c, "rw"), "");
    stop s = rarizav::run(*m, 1000);
    EXPECT_EQ(s.reason, stop_reason::breakpoint);
    EXPECT_EQ(s.address, 0x108u);   // the STO
    s = rarizav::run(*m, 1000);
    EXPECT_EQ(s.reason, stop_reason::breakpoint);
    EXPECT_EQ(s.address, 0x10cu);   // the LDO
    EXPECT_EQ(reg(*m, "$3"), 77u);
  }
  {
    SCOPED_TRACE("rI reaching zero");
    machine_ptr m = started(files.object("count", count_source));
    EXPECT_EQ(rarizav::set_register(*m, "rI", 5), "");
    const stop s = rarizav::run(*m, 1000);
    EXPECT_EQ(s.reason, stop_reason::interval);
    EXPECT_EQ(s.instructions, 6u);   // the UNSAVE, which takes none of rI, and five more
    EXPECT_EQ(reg(*m, "rI"), 0u);
  }
  {
    SCOPED_TRACE("a refused instruction, then the end of the run as the command line has it");
    const std::string object = files.object("privileged", privileged_source);
    machine_ptr m = started(object);
    stop s = rarizav::run(*m, 1000);
    EXPECT_EQ(s.reason, stop_reason::refused);
    EXPECT_EQ(s.message, "privileged instruction!");
    EXPECT_EQ(s.address, 0x2000000000000000u);
    s = rarizav::run(*m);
    EXPECT_EQ(s.reason, stop_reason::ended);
    EXPECT_EQ(of_machine(*m, s), of_process({object}, "", files.dir));
  }
}

// A stop asked for on another thread stops a program that never ends, on
// the untraced path and on the full cycle; the machine then goes on where
// it stopped.
TEST(machine_runs, request_stop_stops_a_run_from_another_thread) {
  program_files files;
  const std::string forever = files.object("forever", forever_source);
  for (const char* trace : {"-t0", "-t1000000000"}) {
    SCOPED_TRACE(trace);
    machine_setup setup;
    setup.words = {trace, forever};
    setup.trace = rarizav::output_sink{nullptr, [](void*, const char*, std::size_t) {}, nullptr};
    machine_ptr m = rarizav::create(std::move(setup));
    ASSERT_EQ(rarizav::start(*m).reason, stop_reason::ready);
    for (int round = 0; round < 3; round++) {
      std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        rarizav::request_stop(*m);
      });
      const stop s = round == 1 ? rarizav::run(*m, ~std::uint64_t(0)) : rarizav::run(*m);
      stopper.join();
      EXPECT_EQ(s.reason, stop_reason::interrupted);
      EXPECT_GT(s.instructions, 0u);
      EXPECT_EQ(rarizav::next_address(*m), 0x100u);
    }
    // Every instruction after the UNSAVE was the JMP, counted in rU.
    EXPECT_EQ(reg(*m, "rU") + 1, rarizav::simulator_of(*m).run.cycles);
  }
  // Asked for before a run, the stop comes before its first instruction.
  machine_ptr m = started(forever);
  rarizav::request_stop(*m);
  const stop s = rarizav::run(*m, 10);
  EXPECT_EQ(s.reason, stop_reason::interrupted);
  EXPECT_EQ(s.instructions, 0u);
  EXPECT_EQ(rarizav::run(*m, 10).reason, stop_reason::limit);
}

// Memory exhausted deep inside an instruction: the panic is a stop with the
// command line's message and code, the machine can be looked into, never
// run again, and gives back everything when it goes (the sanitizers' build
// checks that).
TEST(machine_runs, memory_exhausted_inside_an_instruction_is_a_failed_stop) {
  program_files files;
  const std::string hungry = files.object("hungry", hungry_source);
  machine_setup setup;
  setup.program = hungry;
  setup.memory_limit = std::size_t(1) << 20;
  machine_ptr m = rarizav::create(std::move(setup));
  ASSERT_EQ(rarizav::start(*m).reason, stop_reason::ready);
  const stop s = rarizav::run(*m, 100000000);
  EXPECT_EQ(s.reason, stop_reason::failed);
  EXPECT_EQ(s.exit_code, -2);
  EXPECT_EQ(s.message, "Panic: Can't allocate any more memory!\n");
  EXPECT_GT(s.instructions, 100u);
  EXPECT_EQ(s.address, 0x104u);   // the STO into a new chunk
  // As the command line with the same cap.
  setenv("RARIZAV_MEMORY_LIMIT", "1", 1);
  const outcome process = of_process({hungry}, "", files.dir);
  unsetenv("RARIZAV_MEMORY_LIMIT");
  EXPECT_EQ(of_machine(*m, s), process);
  // Its registers are where the panic left them: $1 ran through the chunks,
  // one more at each turn of three instructions after the SETH, and the
  // counters and the next instruction are those of the STO that failed.
  const std::uint64_t turns = (reg(*m, "$1") - 0x2000000000000000) >> 16;
  EXPECT_GT(turns, 100u);
  EXPECT_EQ(reg(*m, "rU"), 1 + 3 * turns);
  EXPECT_EQ(s.instructions, 2 + 3 * turns);   // and the UNSAVE
  EXPECT_EQ(rarizav::next_address(*m), 0x108u);
  EXPECT_EQ(rarizav::memory(*m, 0x2000000000000000, 8)[0], 0x20);
  EXPECT_EQ(rarizav::set_memory(*m, 0x100, "x", 1), "the machine's run is over");
  EXPECT_EQ(rarizav::set_register(*m, "$1", 0), "the machine's run is over");
  const stop again = rarizav::run(*m, 10);
  EXPECT_EQ(again.reason, stop_reason::failed);
  EXPECT_EQ(again.instructions, 0u);
  EXPECT_EQ(rarizav::run(*m).message, s.message);
}

// ---------------------------------------------------------------------------
// Registers, memory, breakpoints and the frame buffer.

TEST(machine_registers, names_as_the_debugger_names_them) {
  program_files files;
  machine_ptr m = started(files.object("count", count_source));
  rarizav::step(*m);   // the UNSAVE: rL = 2, rG = 255 (one global register, $255)
  rarizav::run(*m, 2);  // SETL $1,10 and SUB: $1 = 9
  const simulator& s = rarizav::simulator_of(*m);
  const struct {
    const char* name;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"$1", 9},
      {"$0", 1},
      {"l[1]", s.machine.l[1]},
      {"l1", s.machine.l[1]},
      {"g[255]", s.machine.g[255]},
      {"g255", s.machine.g[255]},
      {"$255", s.machine.g[255]},
      {"$100", 0},                      // marginal: reads as zero
      {"g[19]", 255},                   // rG
      {"rG", 255},
      {"rL", 2},
      {"rN", 0x010001003a12cf0e},
      {"rZZ", 0},
      {"rBB", 0},
      {"l[255]", s.machine.l[255]},
      {"l[256]", std::nullopt},        // beyond the ring of 256
      {"$256", std::nullopt},
      {"g[256]", std::nullopt},
      {"g[1", std::nullopt},
      {"$", std::nullopt},
      {"$-1", std::nullopt},
      {"rQQ", std::nullopt},
      {"r", std::nullopt},
      {"x1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(rarizav::register_value(*m, c.name), c.value) << c.name;
}

TEST(machine_registers, set_as_the_debugger_sets_them) {
  program_files files;
  const std::string count = files.object("count", count_source);
  machine_ptr fresh = machine_on({count});
  EXPECT_EQ(rarizav::set_register(*fresh, "$1", 5), "the machine has not started");

  machine_ptr m = started(count);
  rarizav::step(*m);   // rL = 2, rG = 255
  const struct {
    const char* name;
    std::uint64_t value;
    const char* message;
    const char* read_back;   // where the value is then seen
    std::uint64_t seen;
  } cases[] = {
      {"$1", 5, "", "l[1]", 5},
      {"$255", 7, "", "g[255]", 7},
      {"$100", 1, "a marginal register (between rL and rG) cannot be set", "$100", 0},
      {"l[7]", 8, "", "l7", 8},
      {"g[200]", 3, "", "g200", 3},
      {"rC", 123, "", "rC", 123},
      {"rI", 9, "", "g[12]", 9},
      {"rN", 1, "the register cannot be set (PUT calls it illegal)", "rN", 0x010001003a12cf0e},
      {"rK", 1, "the register cannot be set (PUT calls it privileged)", "rK", ~std::uint64_t(0)},
      {"rA", 0x40000, "the register does not take that value", "rA", 0},
      {"rA", 0x10000, "", "rA", 0x10000},
      {"rL", 1, "", "rL", 1},
      {"rL", 2, "the register does not take that value", "rL", 1},
      {"zz", 1, "no register is named 'zz'", "rL", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rarizav::set_register(*m, c.name, c.value), c.message);
    EXPECT_EQ(reg(*m, c.read_back), c.seen);
  }
  // rA's rounding field took effect: 1 is rounding off.
  EXPECT_EQ(rarizav::simulator_of(*m).machine.rounding_mode, round_off);
}

TEST(machine_memory, bytes_in_and_out_big_endian_and_looking_creates_nothing) {
  program_files files;
  machine_ptr m = started(files.object("count", count_source));
  const memory_state& store = rarizav::simulator_of(*m).memory;
  const std::size_t chunks = store.chunk_count;
  EXPECT_EQ(rarizav::memory(*m, 0x3000000000000000, 16), std::vector<unsigned char>(16, 0));
  EXPECT_EQ(store.chunk_count, chunks);

  const unsigned char bytes[] = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(rarizav::set_memory(*m, 0x2000000000000003, bytes, sizeof bytes), "");
  EXPECT_EQ(rarizav::memory(*m, 0x2000000000000002, 9),
            (std::vector<unsigned char>{0, 1, 2, 3, 4, 5, 6, 7, 0}));
  // The tetras hold them most significant byte first.
  const tetra* t = existing_tetra(store, 0x2000000000000004);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(*t, 0x02030405u);
  // The program sees them.
  EXPECT_EQ(rarizav::memory(*m, 0x100, 4), (std::vector<unsigned char>{0xe3, 0x01, 0x00, 0x0a}));   // SETL $1,10

  EXPECT_EQ(rarizav::set_memory(*m, 0x8000000000000000, bytes, 1), "memory from #8000000000000000 on is privileged");
  EXPECT_EQ(rarizav::set_memory(*m, 0x7FFFFFFFFFFFFFFF, bytes, 2), "memory from #8000000000000000 on is privileged");
  EXPECT_EQ(rarizav::set_breakpoints(*m, 0x100, "xq"), "breakpoints are of the kinds r, w and x");
  EXPECT_EQ(rarizav::set_tracepoint(*m, 0x2000000000000000, true), "instructions are traced below #2000000000000000 only");
}

// A store over an instruction that has run is seen by the next run of it.
TEST(machine_memory, an_instruction_changed_from_outside_runs_changed) {
  program_files files;
  machine_ptr m = started(files.object("count", count_source));
  rarizav::run(*m, 4);   // UNSAVE, SETL, SUB, PBP: the loop's forms are made
  const unsigned char sub_2[] = {0x25, 0x01, 0x01, 0x02};   // SUB $1,$1,2
  EXPECT_EQ(rarizav::set_memory(*m, 0x104, sub_2, 4), "");
  rarizav::run(*m, 1000);
  EXPECT_EQ(reg(*m, "$1"), std::uint64_t(-1));   // 9, 7, 5, 3, 1, -1
}

TEST(machine_memory, the_frame_buffer_is_9600_bytes_from_its_address) {
  program_files files;
  machine_ptr m = started(files.object("drawing", drawing_source));
  EXPECT_EQ(rarizav::frame_buffer(*m), std::vector<unsigned char>(9600, 0));
  EXPECT_EQ(rarizav::run(*m, 100).reason, stop_reason::halted);
  const std::vector<unsigned char> frame = rarizav::frame_buffer(*m);
  ASSERT_EQ(frame.size(), 9600u);
  std::vector<unsigned char> expected(9600, 0);
  for (std::size_t at : {std::size_t(0), std::size_t(9596)}) {
    expected[at] = 0x80;
    expected[at + 1] = 0x01;
    expected[at + 3] = 0xFF;
  }
  EXPECT_EQ(frame, expected);
}

TEST(machine_memory, a_tracepoint_traces_its_instruction_every_time) {
  program_files files;
  machine_ptr m = started(files.object("count", count_source));
  EXPECT_EQ(rarizav::set_tracepoint(*m, 0x104, true), "");
  rarizav::run(*m);
  const std::string out = rarizav::captured(*m, output::out);
  int sub_lines = 0;
  for (std::size_t at = 0; (at = out.find("(SUBI)", at)) != std::string::npos; at++) sub_lines++;
  EXPECT_EQ(sub_lines, 10) << out;
  EXPECT_EQ(out.find("(PBP"), std::string::npos) << out;
}

// ---------------------------------------------------------------------------
// Outputs and input.

void append_to(void* context, const char* bytes, std::size_t size) {
  static_cast<std::string*>(context)->append(bytes, size);
}

TEST(machine_streams, functions_get_the_bytes_a_process_writes) {
  program_files files;
  const std::string trip = files.object("trip", read_file(std::string(SOURCE_DIR) + "/examples/trip.qxs"));
  std::string out, err;
  machine_setup setup;
  setup.words = {"-t3", trip};
  setup.out = {nullptr, append_to, &out};
  setup.err = {nullptr, append_to, &err};
  machine_ptr m = rarizav::create(std::move(setup));
  rarizav::start(*m);
  const stop s = rarizav::run(*m);
  EXPECT_EQ((outcome{rarizav::exit_status(s.exit_code), out, err}), of_process({"-t3", trip}, "", files.dir));
  EXPECT_FALSE(err.empty()) << "the trip warning goes to handle 2";
  EXPECT_EQ(rarizav::captured(*m, output::out), "") << "given to the function, not kept";
}

// The simulator's own text apart: the program's output alone on `out`,
// and the trace, as the process prints it less the program's output.
TEST(machine_streams, the_trace_apart_from_the_programs_output) {
  program_files files;
  const std::string hello = files.object("hello", hello_source);
  machine_setup setup;
  setup.words = {"-t10", "-s", hello};
  setup.trace = rarizav::output_sink{};
  machine_ptr m = rarizav::create(std::move(setup));
  rarizav::start(*m);
  EXPECT_EQ(rarizav::run(*m).reason, stop_reason::ended);
  const std::string greeting = "Hello, world!\n";
  EXPECT_EQ(rarizav::captured(*m, output::out), greeting);
  std::string traced = of_process({"-t10", "-s", hello}, "", files.dir).out;
  const std::size_t at = traced.find(greeting);
  ASSERT_NE(at, std::string::npos) << traced;
  traced.erase(at, greeting.size());
  EXPECT_EQ(rarizav::captured(*m, output::trace), traced);
}

// Standard input a byte at a time from a function, and from a host stream,
// reads as the same bytes piped to a process.
TEST(machine_streams, input_from_a_function_or_a_host_stream) {
  program_files files;
  const std::string reverse = files.object("reverse", read_file(std::string(SOURCE_DIR) + "/examples/reverse.qxs"));
  const std::string text = "first\nsecond\nno newline";
  const outcome expected = of_process({reverse}, text, files.dir);
  ASSERT_EQ(expected.status, 0);

  struct trickle {
    std::string text;
    std::size_t at = 0;
  } source{text};
  machine_setup by_function;
  by_function.program = reverse;
  by_function.input.context = &source;
  by_function.input.read = [](void* context, char* bytes, std::size_t room) -> std::size_t {
    trickle& t = *static_cast<trickle*>(context);
    if (room == 0 || t.at == t.text.size()) return 0;
    bytes[0] = t.text[t.at++];
    return 1;
  };
  machine_ptr m = rarizav::create(std::move(by_function));
  rarizav::start(*m);
  EXPECT_EQ(of_machine(*m, rarizav::run(*m)), expected);

  std::FILE* host = std::tmpfile();
  std::fputs(text.c_str(), host);
  std::rewind(host);
  machine_setup by_stream;
  by_stream.program = reverse;
  by_stream.input.stream = host;
  machine_ptr n = rarizav::create(std::move(by_stream));
  rarizav::start(*n);
  EXPECT_EQ(of_machine(*n, rarizav::run(*n)), expected);
  n.reset();
  std::fclose(host);
}

// ---------------------------------------------------------------------------
// The debugger with the caller at its prompt.

// The calls that go on with a debugger command that the limit cut short:
// run(m, limit) after "c", step_over or finish after "o" or "f".
stop go_on(machine& m, const std::string& command, std::uint64_t limit) {
  if (command == "o") return rarizav::step_over(m, limit);
  if (command == "f") return rarizav::finish(m, limit);
  return rarizav::run(m, limit);
}

// A session of commands, each given with `limit` and gone on with until
// its run has stopped, then "q" as the end of the console's input gives
// it, unless the run is over: what the machine printed and its code.
outcome session(const std::vector<std::string>& words, const std::vector<std::string>& commands,
                std::uint64_t limit) {
  machine_ptr m = machine_on(words);
  stop s = rarizav::start(*m);
  EXPECT_EQ(s.reason, stop_reason::ready);
  for (const std::string& c : commands) {
    if (s.reason == stop_reason::ended || s.reason == stop_reason::failed) break;
    s = rarizav::command(*m, c, limit);
    for (int k = 0; k < 100000 && s.reason == stop_reason::limit; k++) s = go_on(*m, c.substr(0, 1), limit);
  }
  if (s.reason != stop_reason::ended && s.reason != stop_reason::failed) s = rarizav::command(*m, "q");
  EXPECT_EQ(s.reason, stop_reason::ended);
  return of_machine(*m, s);
}

// Scripts typed at the prompt of `rarizav -i`: the machine given the same
// lines one call at a time writes the same bytes and ends with the same
// code, whether each run goes in one call or in slices.
TEST(machine_debugger, a_session_of_commands_writes_what_the_command_line_writes) {
  program_files files;
  const std::string calls = files.object("calls", read_file(std::string(SOURCE_DIR) + "/examples/calls.qxs"));
  const std::string count = files.object("count", count_source);
  const std::string script = files.dir.file("script");
  write_file(script, " a comment, shown\nbx :print\nc\n\nl0#\nf\nB\n");
  struct script_case {
    const char* name;
    std::string program;
    std::vector<std::string> options;
    std::vector<std::string> commands;
    bool in_slices;   // a command file is read whole, so not in slices
  } cases[] = {
      {"breakpoints", calls, {}, {"bx :fact", "c", "c", "B", "$0!", "b :fact", "c", "s", "c"}, true},
      {"steps", calls, {"-s"}, {"n", "", "n", "o", "o", "n", "n", "o", "g255#", "n"}, true},
      {"finish", calls, {}, {"bx :one", "c", "f", "f", "f", "rJ#", "d:fact,3", "f", "c"}, true},
      {"halt then n", count, {"-t2"}, {"c", "n"}, true},
      {"halt then o", count, {}, {"n", "@10c", "o", "o"}, true},
      {"quit early", calls, {"-P"}, {"n", "n", "q", "n"}, true},
      {"bad commands", count, {}, {"z", "n n", "bq100", "M#2000000000000000=", "H", "c"}, true},
      {"command file", calls, {}, {"i" + script, "n", "i/no/such/file", "c"}, false},
  };
  for (const script_case& c : cases) {
    std::vector<std::string> words = c.options;
    words.insert(words.begin(), "-i");
    words.push_back(c.program);
    std::string input;
    for (const std::string& line : c.commands) input += line + "\n";
    const outcome expected = of_process(words, input, files.dir);
    for (std::uint64_t limit : {rarizav::no_limit, std::uint64_t(1), std::uint64_t(3)}) {
      if (limit != rarizav::no_limit && !c.in_slices) continue;
      SCOPED_TRACE(std::string(c.name) + " with the limit " + std::to_string(limit));
      EXPECT_EQ(session(words, c.commands, limit), expected);
    }
  }
}

// What each call stops with, on calls.qxs: #100 SETL, #104 PUSHJ fact,
// #108 SET, #10c PUSHJ print, #110 TRAP Halt.
TEST(machine_debugger, each_call_stops_with_its_reason) {
  program_files files;
  const std::string calls = files.object("calls", read_file(std::string(SOURCE_DIR) + "/examples/calls.qxs"));
  machine_ptr m = started(calls);
  EXPECT_FALSE(rarizav::interactive(*m));
  stop s = rarizav::traced_step(*m);   // the inserted UNSAVE
  EXPECT_EQ(s.reason, stop_reason::stepped);
  EXPECT_EQ(s.instructions, 1u);
  EXPECT_EQ(rarizav::next_address(*m), 0x100u);
  s = rarizav::traced_step(*m);
  EXPECT_EQ(s.reason, stop_reason::stepped);
  EXPECT_EQ(s.address, 0x100u);
  EXPECT_NE(rarizav::captured(*m, output::out).find("(SETL)"), std::string::npos) << "n traces its instruction";

  // o over the PUSHJ of 10!: the whole recursion, traced at its return.
  s = rarizav::step_over(*m);
  EXPECT_EQ(s.reason, stop_reason::stepped);
  EXPECT_EQ(rarizav::next_address(*m), 0x108u);
  EXPECT_EQ(reg(*m, "$0"), 3628800u);
  EXPECT_GT(s.instructions, 40u);

  // Into print with a breakpoint; f out of it in slices of 5.
  s = rarizav::command(*m, "bx :print");
  EXPECT_EQ(s.reason, stop_reason::prompt);
  EXPECT_EQ(s.instructions, 0u);
  s = rarizav::command(*m, "c");
  EXPECT_EQ(s.reason, stop_reason::breakpoint);
  const std::uint64_t print = s.address;
  EXPECT_EQ(rarizav::next_address(*m), print + 4);
  std::uint64_t performed = 0;
  s = rarizav::finish(*m, 5);
  for (; s.reason == stop_reason::limit; s = rarizav::finish(*m, 5)) {
    EXPECT_EQ(s.instructions, 5u);
    performed += s.instructions;
  }
  performed += s.instructions;
  EXPECT_EQ(s.reason, stop_reason::stepped);
  EXPECT_EQ(rarizav::next_address(*m), 0x110u);
  EXPECT_GT(performed, 20u);
  EXPECT_NE(rarizav::captured(*m, output::out).find("3628800\n"), std::string::npos);

  // The halt, then the end that n makes after it.
  EXPECT_FALSE(rarizav::halted(*m));
  s = rarizav::traced_step(*m);
  EXPECT_EQ(s.reason, stop_reason::halted);
  EXPECT_EQ(s.address, 0x110u);
  EXPECT_TRUE(rarizav::halted(*m));
  s = rarizav::traced_step(*m);
  EXPECT_EQ(s.reason, stop_reason::ended);
  EXPECT_EQ(s.exit_code, 0);
  EXPECT_EQ(rarizav::command(*m, "n").reason, stop_reason::ended) << "a run that is over stays over";
}

// A run toward a return that the limit cut short is given up by any other
// call that runs; a stop asked for at the prompt is spent by the command.
TEST(machine_debugger, a_cut_short_return_is_given_up_and_a_stop_spent) {
  program_files files;
  const std::string calls = files.object("calls", read_file(std::string(SOURCE_DIR) + "/examples/calls.qxs"));
  machine_ptr m = started(calls);
  rarizav::run(*m, 2);   // the UNSAVE and the SETL: at the PUSHJ
  ASSERT_EQ(rarizav::next_address(*m), 0x104u);
  EXPECT_EQ(rarizav::step_over(*m, 10).reason, stop_reason::limit);
  // n, not the rest of o: one instruction.
  EXPECT_EQ(rarizav::traced_step(*m).instructions, 1u);
  // And a new o from inside fact, where the next instruction is no call.
  const std::uint64_t at = rarizav::next_address(*m);
  EXPECT_EQ(rarizav::step_over(*m, 10).instructions, 1u);
  EXPECT_EQ(rarizav::next_address(*m), at + 4);

  rarizav::request_stop(*m);
  stop s = rarizav::command(*m, "s");
  EXPECT_EQ(s.reason, stop_reason::prompt);
  s = rarizav::command(*m, "n");
  EXPECT_EQ(s.reason, stop_reason::stepped) << "the stop was spent by the command before";
  rarizav::request_stop(*m);
  EXPECT_EQ(rarizav::finish(*m).reason, stop_reason::interrupted);
}

// The typed line after its prompt on the echo output; the interactive
// switch; where the lines of the source went.
TEST(machine_debugger, echo_interactive_and_source_lines) {
  program_files files;
  const std::string count = files.object("count", count_source);
  machine_setup setup;
  setup.words = {count};
  setup.echo = rarizav::output_sink{};
  machine_ptr m = rarizav::create(std::move(setup));
  ASSERT_EQ(rarizav::start(*m).reason, stop_reason::ready);
  rarizav::command(*m, "B\nignored");
  rarizav::command(*m, "bx104");
  EXPECT_EQ(rarizav::captured(*m, output::echo), "B\nbx104\n");
  EXPECT_EQ(rarizav::captured(*m, output::out), "qoxu> qoxu> ");

  EXPECT_EQ(rarizav::set_interactive(*m, true), "");
  EXPECT_TRUE(rarizav::interactive(*m));

  // count_source's lines 2 to 5 are #100 to #10c, of file 0.
  const std::optional<rarizav::source_position> at = rarizav::source_of(*m, 0x104);
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(at->file, 0);
  EXPECT_EQ(at->line, 3);
  EXPECT_FALSE(rarizav::source_of(*m, 0x110).has_value());
  EXPECT_FALSE(rarizav::source_of(*m, 0x3000000).has_value());
  EXPECT_EQ(rarizav::address_of_line(*m, 0, 5), std::optional<std::uint64_t>(0x10c));
  EXPECT_FALSE(rarizav::address_of_line(*m, 0, 1).has_value());
  EXPECT_FALSE(rarizav::address_of_line(*m, 1, 3).has_value());

  EXPECT_EQ(rarizav::command(*m, "q").reason, stop_reason::ended);
  EXPECT_EQ(rarizav::set_interactive(*m, false), "the machine's run is over");
}

// The debugger knows the symbols of an object file given as bytes, as it
// knows a file's.
TEST(machine_debugger, an_object_from_bytes_has_its_symbols) {
  program_files files;
  const std::string calls = files.object("calls", read_file(std::string(SOURCE_DIR) + "/examples/calls.qxs"));
  const std::string bytes = read_file(calls);
  machine_setup setup;
  setup.object = std::vector<unsigned char>(bytes.begin(), bytes.end());
  machine_ptr m = rarizav::create(std::move(setup));
  ASSERT_EQ(rarizav::start(*m).reason, stop_reason::ready);
  EXPECT_EQ(rarizav::command(*m, "bx :print").reason, stop_reason::prompt);
  const stop s = rarizav::command(*m, "c");
  EXPECT_EQ(s.reason, stop_reason::breakpoint);
  EXPECT_EQ(s.address, 0x13cu);   // after the 15 tetras of Main and fact
  EXPECT_EQ(rarizav::captured(*m, output::out).find("There is no symbol"), std::string::npos);
}

}  // namespace

// ---------------------------------------------------------------------------
// Stepping back.

namespace {

TEST(machine_history, step_back_takes_back_instructions_as_the_debuggers_step_back_does) {
  program_files files;
  // With -i the runs and steps are recorded, without the debugger's prompt.
  machine_ptr m = started(files.object("count", count_source), {"-i"});
  rarizav::step(*m);         // the UNSAVE
  rarizav::run(*m, 3);       // SETL, SUB, PBP: $1 = 9
  rarizav::stepped_back back = rarizav::step_back(*m, 2);
  EXPECT_EQ(back.instructions, 2u);
  EXPECT_EQ(back.message, "Stepped back 2 instructions; now at location #0000000000000104.\n");
  EXPECT_EQ(reg(*m, "$1"), 10u);
  EXPECT_EQ(reg(*m, "rU"), 1u);
  back = rarizav::step_back(*m, 10);
  EXPECT_EQ(back.instructions, 2u);
  EXPECT_EQ(back.message,
            "Stepped back 2 instructions; now at location #0000000000000100.\n"
            "No older instruction to step back over.\n");
  EXPECT_EQ(reg(*m, "rL"), 0u);   // before the UNSAVE
  // It runs on from there as it first did.
  EXPECT_EQ(rarizav::run(*m, 1000).reason, stop_reason::halted);
  EXPECT_EQ(reg(*m, "rU"), 2u * 10 + 2);
}

TEST(machine_history, memory_comes_back_and_a_change_from_outside_forgets) {
  program_files files;
  machine_ptr m = started(files.object("store", store_source), {"-i"});
  rarizav::run(*m, 4);   // the UNSAVE, SETH, SETL, STO
  EXPECT_EQ(rarizav::memory(*m, 0x2000000000000008, 8)[7], 77);
  EXPECT_EQ(rarizav::step_back(*m, 1).instructions, 1u);
  EXPECT_EQ(rarizav::memory(*m, 0x2000000000000008, 8)[7], 0);
  EXPECT_EQ(rarizav::set_register(*m, "$2", 5), "");
  const rarizav::stepped_back back = rarizav::step_back(*m, 1);
  EXPECT_EQ(back.instructions, 0u);
  EXPECT_EQ(back.message, "No instruction to step back over.\n");
}

TEST(machine_history, without_the_debugger_nothing_is_recorded) {
  program_files files;
  machine_ptr m = started(files.object("count", count_source));
  rarizav::run(*m, 4);
  const rarizav::stepped_back back = rarizav::step_back(*m, 1);
  EXPECT_EQ(back.instructions, 0u);
  EXPECT_EQ(back.message, "No instruction to step back over.\n");
  EXPECT_EQ(reg(*m, "rU"), 3u);
}

}  // namespace
