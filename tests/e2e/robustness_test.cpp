// Hostile files and unlucky hosts, end to end with the real executable:
// source and command files that never end or block, writes to a full
// device, a lost standard output, closed standard descriptors, memory asked
// for beyond the cap, and termination signals during a run.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assemble.h"
#include "qxo_writer.h"
#include "run.h"

using std::string;

namespace {

// The largest resident size of any child this test process waited for,
// in MiB.
long peak_child_mib() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss / 1024;
}

std::vector<std::int64_t> octabytes_of(const string& bytes) {
  std::vector<std::int64_t> v;
  for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t o = 0;
    for (std::size_t k = 0; k < 8; k++) o = (o << 8) | static_cast<unsigned char>(bytes[i + k]);
    v.push_back(std::int64_t(o));
  }
  return v;
}

// A program whose instruction at #100 comes from source file 0, `name`.
string program_naming_source(const string& name) {
  qxo_writer w;
  w.preamble(0).file(0, name).line(1).loc(0x100).data({0x00000000});
  return w.postamble(255, {0x100}).bytes();
}

// Runs the simulator under a time limit, so that a run that hangs is a
// failure (status 124) instead of a stuck suite.
run_result run_limited(std::vector<string> args, const string& input = "", const string& cwd = "") {
  std::vector<string> argv = {"/usr/bin/timeout", "20", RARIZAV_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, input, cwd);
}

// ---------------------------------------------------------------------------
// Source and command files that are not regular files.

TEST(hostile_sources, a_device_or_fifo_named_as_source_is_not_read) {
  temp_dir dir;
  string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const string& name : {string("/dev/zero"), fifo}) {
    string program = dir.file("named.qxo");
    write_file(program, program_naming_source(name));
    // The listing of traced lines, the profile's listing, and everything.
    for (const char* option : {"-t9 -l", "-L", "-v"}) {
      run_result r = run_process({"/bin/sh", "-c", string("exec /usr/bin/timeout 20 \"$0\" ") + option + " \"$1\"",
                                  RARIZAV_PATH, program});
      EXPECT_EQ(r.status, 0) << name << " with " << option << ": " << r.err;
      EXPECT_NE(r.err.find("Warning: I can't open file " + name + "; source listing omitted.\n"),
                string::npos)
          << name << " with " << option << ": " << r.err;
    }
  }
}

TEST(hostile_sources, a_device_or_fifo_is_no_command_file) {
  temp_dir dir;
  string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  string program = dir.file("halt.qxo");
  write_file(program, halt_program());
  for (const string& name : {string("/dev/zero"), fifo}) {
    run_result r = run_limited({"-i", program}, "i" + name + "\nq\n");
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_NE(r.out.find("Can't open file `" + name + "'!\n"), string::npos) << name << ": " << r.out;
  }
}

// ---------------------------------------------------------------------------
// Writes that never reach the host.

const char* const full_device_source = R"(
        LOC     #100
Main    GETA    $2,results
        GETA    $255,open_full
        TRAP    0,Fopen,3
        STO     $255,$2,0
        GETA    $255,write_6
        TRAP    0,Fwrite,3
        STO     $255,$2,8
        GETA    $255,hello
        TRAP    0,Fputs,3
        STO     $255,$2,16
        GETA    $255,wide
        TRAP    0,Fputws,3
        STO     $255,$2,24
        TRAP    0,Fclose,3
        STO     $255,$2,32
        GETA    $255,report
        TRAP    0,Fwrite,StdErr
        TRAP    0,Halt,0
report  OCTA    results,40
        LOC     #4000
full    BYTE    "/dev/full",0
        LOC     #4010
hello   BYTE    "hello",0
        LOC     #4020
wide    WYDE    #0048,#0069,0
        LOC     #4100
open_full OCTA  full,OpenWrite
write_6 OCTA    hello,6
        LOC     #8000
results OCTA    0
)";

TEST(full_device, every_write_primitive_reports_the_lost_bytes) {
  struct stat st;
  if (stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full on this host";
  temp_dir dir;
  string program = assemble(dir, "full", full_device_source);
  run_result r = run_limited({program});
  ASSERT_EQ(r.status, 0) << r.err;
  // Fopen succeeds; Fwrite's 6 bytes are all lost; Fputs and Fputws fail;
  // the close reports the failed writes.
  EXPECT_EQ(octabytes_of(r.err), (std::vector<std::int64_t>{0, -6, -1, -1, -1}));
}

const char* const hello_source = R"(
        LOC     #100
Main    GETA    $255,text
        TRAP    0,Fputs,StdOut
        TRAP    0,Halt,0
text    BYTE    "hello",10,0
)";

TEST(full_device, a_lost_standard_output_ends_with_the_panic) {
  struct stat st;
  if (stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full on this host";
  temp_dir dir;
  string program = assemble(dir, "hello", hello_source);
  for (const char* options : {"", "-t9 -s"}) {
    run_result r = run_process({"/bin/sh", "-c", string("exec \"$0\" ") + options + " \"$1\" > /dev/full",
                                RARIZAV_PATH, program});
    EXPECT_EQ(r.status, 254) << options << ": " << r.err;
    EXPECT_EQ(r.err, "Panic: Can't write the standard output!\n") << options;
  }
}

// ---------------------------------------------------------------------------
// Closed standard descriptors: a program's file never receives the
// simulator's own output.

const char* const own_file_source = R"(
        LOC     #100
Main    GETA    $255,open_out
        TRAP    0,Fopen,3
        GETA    $255,data
        TRAP    0,Fputs,3
        TRAP    0,Fclose,3
        TRAP    0,Halt,0
        LOC     #4000
name    BYTE    "out.txt",0
        LOC     #4010
data    BYTE    "data",0
        LOC     #4100
open_out OCTA   name,OpenWrite
)";

TEST(closed_descriptors, trace_lines_stay_out_of_the_programs_file) {
  temp_dir dir;
  string program = assemble(dir, "own", own_file_source);
  for (const char* closing : {">&-", "2>&-", "<&- >&- 2>&-"}) {
    run_result r = run_process(
        {"/bin/sh", "-c", string("exec \"$0\" -t9 -s \"$1\" ") + closing, RARIZAV_PATH, program}, "",
        dir.path);
    EXPECT_EQ(r.status, 0) << closing << ": " << r.err;
    EXPECT_EQ(read_file(dir.file("out.txt")), "data") << closing;
  }
}

// ---------------------------------------------------------------------------
// Memory beyond the cap ends in the panic, not in the host's killer, and
// the process never grows to the size asked for.

const char* const huge_read_source = R"(
        LOC     #100
Main    GETA    $255,open_zero
        TRAP    0,Fopen,3
        GETA    $255,read_all
        TRAP    0,Fread,3
        TRAP    0,Halt,0
        LOC     #4000
zero    BYTE    "/dev/zero",0
        LOC     #4100
open_zero OCTA  zero,OpenReadBinary
read_all OCTA   #2000000000000000,#FFFFFFFF
)";

TEST(memory_cap, requests_beyond_the_cap_panic_in_bounded_memory) {
  temp_dir dir;
  string halt = dir.file("halt.qxo");
  write_file(halt, halt_program());
  string huge_read = assemble(dir, "huge_read", huge_read_source);
  struct {
    std::vector<string> args;
    const char* message;
  } rows[] = {
      // An 8 GiB ring under a 64 MiB cap.
      {{"-c1073741824", halt}, "Panic: No room for the local registers!\n"},
      // A 2 GB line buffer.
      {{"-b2000000000", halt}, "Panic: No room for the source line buffer!\n"},
      // One Fread of #FFFFFFFF bytes from /dev/zero fills simulated memory
      // up to the cap.
      {{huge_read}, "Panic: Can't allocate any more memory!\n"},
  };
  for (const auto& row : rows) {
    std::vector<string> argv = {"/usr/bin/env", "RARIZAV_MEMORY_LIMIT=64", "/usr/bin/timeout", "60", RARIZAV_PATH};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    run_result r = run_process(argv);
    EXPECT_EQ(r.status, 254) << row.args[0] << ": " << r.err;
    EXPECT_EQ(r.err, row.message) << row.args[0];
  }
  // Every run stayed near the cap, far below what was asked for.
  EXPECT_LT(peak_child_mib(), 256);
}

TEST(memory_cap, a_setting_that_is_not_a_number_of_mebibytes_is_refused) {
  temp_dir dir;
  string halt = dir.file("halt.qxo");
  write_file(halt, halt_program());
  for (const char* setting : {"64M", "0", "lots"}) {
    run_result r = run_process({"/usr/bin/env", string("RARIZAV_MEMORY_LIMIT=") + setting, RARIZAV_PATH, halt});
    EXPECT_EQ(r.status, 254) << setting;
    EXPECT_EQ(r.err, "Panic: RARIZAV_MEMORY_LIMIT must be a positive whole number of MiB!\n") << setting;
  }
}

// ---------------------------------------------------------------------------
// Termination signals: the run ends at an instruction boundary with its
// output whole, and the exit status is 128 plus the signal.

const char* const endless_source = R"(
        LOC     #100
Main    SETL    $0,0
loop    ADDU    $0,$0,1
        JMP     loop
)";

TEST(termination_signals, a_traced_run_ends_with_whole_lines) {
  temp_dir dir;
  string program = assemble(dir, "endless", endless_source);
  struct {
    const char* signal;
    int status;
  } rows[] = {{"TERM", 128 + 15}, {"HUP", 128 + 1}};
  for (const auto& row : rows) {
    run_result r = run_process(
        {"/usr/bin/timeout", "--preserve-status", "-s", row.signal, "0.5", RARIZAV_PATH, "-t2000000000", program});
    EXPECT_EQ(r.status, row.status) << row.signal << ": " << r.err;
    ASSERT_FALSE(r.out.empty()) << row.signal;
    EXPECT_EQ(r.out.back(), '\n') << row.signal << ": the output was cut inside a line";
  }
}

TEST(termination_signals, the_prompt_waiting_for_a_command_ends_at_once) {
  temp_dir dir;
  string halt = dir.file("halt.qxo");
  write_file(halt, halt_program());
  // Standard input stays open (and empty) until sleep ends.
  run_result r = run_process({"/bin/sh", "-c",
                              "sleep 3 | timeout --preserve-status -s TERM 0.5 \"$0\" -i \"$1\"",
                              RARIZAV_PATH, halt});
  EXPECT_EQ(r.status, 128 + 15) << r.err;
  EXPECT_EQ(r.out, "qoxu> ");
}

// A program blocked on a FIFO, reading it as its standard input (-f) or
// opening one itself, ends at SIGTERM or SIGHUP with 128 plus the signal,
// what it wrote before intact.
const char* const read_stdin_source = R"(
        LOC     #100
Main    GETA    $255,before
        TRAP    0,Fputs,StdOut
        GETA    $255,line
        TRAP    0,Fgets,StdIn
        GETA    $255,after
        TRAP    0,Fputs,StdOut
        TRAP    0,Halt,0
before  BYTE    "before",10,0
        LOC     #200
after   BYTE    "after",10,0
        LOC     #300
line    OCTA    #2000000000000000,100
)";

const char* const open_fifo_source = R"(
        LOC     #100
Main    GETA    $255,before
        TRAP    0,Fputs,StdOut
        GETA    $255,open_fifo
        TRAP    0,Fopen,3
        GETA    $255,after
        TRAP    0,Fputs,StdOut
        TRAP    0,Halt,0
before  BYTE    "before",10,0
        LOC     #200
after   BYTE    "after",10,0
        LOC     #300
name    BYTE    "fifo",0
        LOC     #310
open_fifo OCTA  name,OpenRead
)";

TEST(termination_signals, a_program_waiting_on_a_fifo_ends_with_its_output_whole) {
  temp_dir dir;
  const string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const string reader = assemble(dir, "reader", read_stdin_source);
  const string opener = assemble(dir, "opener", open_fifo_source);
  struct {
    const char* signal;
    int status;
  } signals[] = {{"TERM", 128 + 15}, {"HUP", 128 + 1}};
  for (const auto& s : signals) {
    SCOPED_TRACE(s.signal);
    {
      // A writer that never writes: the program waits for its data.
      int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(writer, 0);
      run_result r = run_process({"/usr/bin/timeout", "-k", "5", "--preserve-status", "-s", s.signal, "0.5",
                                  RARIZAV_PATH, "-f" + fifo, reader});
      close(writer);
      EXPECT_EQ(r.status, s.status) << r.err;
      EXPECT_EQ(r.out, "before\n");
    }
    {
      // No writer at all: the program's own Fopen waits for one.
      run_result r = run_process({"/usr/bin/timeout", "-k", "5", "--preserve-status", "-s", s.signal, "0.5",
                                  RARIZAV_PATH, opener},
                                 "", dir.path);
      EXPECT_EQ(r.status, s.status) << r.err;
      EXPECT_EQ(r.out, "before\n");
    }
  }
}

// -D typed at the debugger's prompt leaves the file as it was (it used to
// empty it, and no dump ever came) and says why.
TEST(debugger_options, a_dump_asked_for_at_the_prompt_leaves_the_file_alone) {
  temp_dir dir;
  const string halt = dir.file("halt.qxo");
  write_file(halt, halt_program());
  const string kept = dir.file("kept.dump");
  write_file(kept, "precious");
  run_result r = run_limited({"-i", halt}, "-D" + kept + "\nq\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Sorry, a dump can only be asked for on the command line; " + kept + " is left as it was.\n");
  EXPECT_EQ(read_file(kept), "precious");
}

}  // namespace
