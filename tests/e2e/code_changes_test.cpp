// Programs whose code changes under them, run untraced from end to end:
// stores of every width into the next instruction and into a loop's body,
// CSWAP, an Fread into code, and the loader's fix-ups. Whatever the
// simulator remembers about an instruction between two executions, the
// next execution must see the tetra as it is now.
//
// Each program ends by storing the byte in $3 into a text and printing
// it, so the letter tells which instructions really ran. The expected
// letters, counters and profile lines are worked out by hand below.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trace_run.h"

using std::string;

namespace {

// Runs `source` as prog.qxo in `dir` with the options.
run_result run_in(const temp_dir& dir, const string& source, const std::vector<string>& options = {}) {
  string program = assemble(dir, "prog", source);
  std::vector<string> argv = {RARIZAV_PATH};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(program);
  return run_process(argv, "", dir.path);
}

// The tail of every program: prints the byte in $3 and a newline.
const char* const show_tail = R"(
show    GETA    $255,text
        STB     $3,$255,0
        TRAP    0,Fputs,StdOut
        TRAP    0,Halt,0
text    BYTE    "?",10,0
)";

// A loop of four passes over body (#120). $3 starts at 'A'; the body
// adds 1. At the end of the second pass ($6 = 2) the store at #130 patches
// the body so that it adds 10: 'A' + 1 + 1 + 10 + 10 = 'W'. A patch seen
// one pass late gives 'N'; one never seen gives 'E'.
//   #100 SETL $3,'A'   #104 SETL $6,4   #108 GETA $4,body
//   #10c .. #11c five set-up slots (SWYM where unused)
//   #120 body ADDU $3,$3,1   #124 SUBU $6,$6,1   #128 CMPU $7,$6,2
//   #12c PBNZ $7,skip        #130 the store       #134 skip PBNZ $6,body
//   #138 show ...            #144 TRAP 0,Halt,0
//   #200 pair: ADDU $3,$3,10 and SUBU $6,$6,1, the body's first
//        octabyte as the patch makes it
string patching_program(const std::vector<string>& setup, const string& store) {
  string s = R"(
        LOC     #100
Main    SETL    $3,'A'
        SETL    $6,4
        GETA    $4,body
)";
  for (std::size_t k = 0; k < 5; k++) s += "        " + (k < setup.size() ? setup[k] : string("SWYM")) + "\n";
  s += R"(body    ADDU    $3,$3,1
        SUBU    $6,$6,1
        CMPU    $7,$6,2
        PBNZ    $7,skip
        )" + store + R"(
skip    PBNZ    $6,body
)";
  s += show_tail;
  s += R"(
        LOC     #200
pair    OCTA    #2303030a27060601
)";
  return s;
}

struct patch_case {
  const char* name;
  std::vector<string> setup;
  string store;
  int mems;   // loads and stores, the store's own and the STB of show
  int oops;
};

// 33 instructions in each run: 3 + 5 slots + passes of 5, 6, 5, 5 + 4.
// Oops: one each, 5 for each TRAP, 2 for each of the two bad guesses (the
// PBNZ on $7 falling through in pass 2, the one on $6 in pass 4): 45;
// CSWAP costs 2 oops and 2 mems.
const patch_case patch_cases[] = {
    {"STTU_a_whole_tetra", {"GETA $8,pair", "LDTU $5,$8,0"}, "STTU $5,$4,0", 3, 45},
    {"STT_signed", {"GETA $8,pair", "LDT $5,$8,0"}, "STT $5,$4,0", 3, 45},
    {"STB_the_Z_byte", {"SETL $5,10"}, "STB $5,$4,3", 2, 45},
    {"STBU_the_Z_byte", {"SETL $5,10"}, "STBU $5,$4,3", 2, 45},
    {"STW_the_YZ_wyde", {"SETL $5,#030a"}, "STW $5,$4,2", 2, 45},
    {"STHT_the_high_half", {"GETA $8,pair", "LDOU $5,$8,0"}, "STHT $5,$4,0", 3, 45},
    {"STO_the_body_and_the_next", {"GETA $8,pair", "LDOU $5,$8,0"}, "STO $5,$4,0", 3, 45},
    {"STOU", {"GETA $8,pair", "LDOU $5,$8,0"}, "STOU $5,$4,0", 3, 45},
    {"STUNC", {"GETA $8,pair", "LDOU $5,$8,0"}, "STUNC $5,$4,0", 3, 45},
    // rP holds the body's octabyte as it was, so the swap succeeds.
    {"CSWAP",
     {"GETA $8,pair", "LDOU $5,$8,0", "LDOU $9,$4,0", "PUT rP,$9"},
     "CSWAP $5,$4,0",
     5,
     46},
};

TEST(code_changes, a_store_into_a_loop_body_takes_effect_on_the_next_pass) {
  for (const patch_case& c : patch_cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    run_result r = run_in(dir, patching_program(c.setup, c.store), {"-s"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "W\n  33 instructions, " + std::to_string(c.mems) + " mems, " +
                         std::to_string(c.oops) +
                         " oops; 6 good guesses, 2 bad\n"
                         "  (halted at location #0000000000000144)\n");
  }
}

// The profile lists every executed tetra as it is now, the patched body
// with its new opcode's name, and the counts of the four passes.
TEST(code_changes, the_profile_shows_the_patched_body_and_exact_counts) {
  temp_dir dir;
  run_result r = run_in(dir, patching_program(patch_cases[0].setup, patch_cases[0].store), {"-P"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, lines({
                       "W",
                       "",
                       "Program profile:",
                       "         1. 0000000000000100: e3030041 (SETL)",
                       "         1. 0000000000000104: e3060004 (SETL)",
                       "         1. 0000000000000108: f4040006 (GETA)",
                       "         1. 000000000000010c: f408003d (GETA)",
                       "         1. 0000000000000110: 8b050800 (LDTUI)",
                       "         1. 0000000000000114: fd000000 (SWYM)",
                       "         1. 0000000000000118: fd000000 (SWYM)",
                       "         1. 000000000000011c: fd000000 (SWYM)",
                       "         4. 0000000000000120: 2303030a (ADDUI)",
                       "         4. 0000000000000124: 27060601 (SUBUI)",
                       "         4. 0000000000000128: 33070602 (CMPUI)",
                       "         4. 000000000000012c: 5a070002 (PBNZ)",
                       "         1. 0000000000000130: ab050400 (STTUI)",
                       "         4. 0000000000000134: 5b06fffb (PBNZB)",
                       "         1. 0000000000000138: f4ff0004 (GETA)",
                       "         1. 000000000000013c: a103ff00 (STBI)",
                       "         1. 0000000000000140: 00000701 (TRAP)",
                       "         1. 0000000000000144: 00000000 (TRAP)",
                       "  33 instructions, 3 mems, 45 oops; 6 good guesses, 2 bad",
                       "  (halted at location #0000000000000144)",
                   }));
}

// Stores into the instruction right after the store, which has never run
// (a tetra store, a byte store) or which ran on the pass before.
struct next_case {
  const char* name;
  const char* source;
};

const next_case next_cases[] = {
    // SETL $3,'E' at next becomes SETL $3,'W' (#e3030057) just before it runs.
    {"a_tetra_never_run", R"(
        LOC     #100
Main    GETA    $4,next
        SETML   $5,#e303
        INCL    $5,'W'
        STTU    $5,$4,0
next    SETL    $3,'E'
        JMP     show
)"},
    // Only the low byte of the next instruction changes: 'E' becomes 'W'.
    {"a_byte_never_run", R"(
        LOC     #100
Main    GETA    $4,next
        SETL    $5,'W'
        STB     $5,$4,3
next    SETL    $3,'E'
        JMP     show
)"},
    // Two passes: the first runs next as SETL $3,'E', then the store before
    // it turns it into SETL $3,'W' for the second.
    {"a_tetra_run_on_the_pass_before", R"(
        LOC     #100
Main    GETA    $4,next
        SETL    $5,'W'
        SETL    $6,2
again   SUBU    $6,$6,1
        BNZ     $6,next
        STB     $5,$4,3
next    SETL    $3,'E'
        BNZ     $6,again
        JMP     show
)"},
};

TEST(code_changes, a_store_into_the_next_instruction_takes_effect_at_once) {
  for (const next_case& c : next_cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    run_result r = run_in(dir, string(c.source) + show_tail);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "W\n");
  }
}

// code.bin holds SETL $3,'W'. The program reads it over an instruction:
// one that has run before (slot, run once as SETL $3,'E', then again), or
// the instruction right after the Fread.
struct fread_case {
  const char* name;
  const char* source;
};

const fread_case fread_cases[] = {
    {"an_instruction_run_before", R"(
        LOC     #100
Main    GETA    $255,open
        TRAP    0,Fopen,3
        SETL    $6,2
slot    SETL    $3,'E'
        SUBU    $6,$6,1
        BZ      $6,show
        GETA    $255,into
        TRAP    0,Fread,3
        JMP     slot
        LOC     #410
into    OCTA    slot,4
)"},
    {"the_instruction_after_the_Fread", R"(
        LOC     #100
Main    GETA    $255,open
        TRAP    0,Fopen,3
        GETA    $255,into
        TRAP    0,Fread,3
after   SETL    $3,'E'
        JMP     show
        LOC     #410
into    OCTA    after,4
)"},
};

const char* const fread_data = R"(
        LOC     #400
name    BYTE    "code.bin",0
        LOC     #420
open    OCTA    name,OpenReadBinary
)";

TEST(code_changes, an_Fread_into_code_is_what_runs_next) {
  for (const fread_case& c : fread_cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    write_file(dir.file("code.bin"), string("\xe3\x03\x00\x57", 4));
    run_result r = run_in(dir, string(c.source) + fread_data + "        LOC     #180\n" + show_tail);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "W\n");
  }
}

// Forward references of every kind the assembler leaves to the loader:
// a branch, a JMP over more than 65535 tetras (long form, 24 bits), a JMP
// and a branch to labels that lie lower in memory but later in the file
// (long forms), a GETA, a PUSHJ, and an octabyte holding a later label
// that GO jumps through. Each stop adds 1 to $3: 'A' + 6 = 'G'; a wrong
// fix-up jumps astray or halts without printing.
const char* const fixups_source = R"(
        LOC     #100
Main    SETL    $3,'A'
        BNN     $3,one            ; forward branch
        TRAP    0,Halt,0
one     ADDU    $3,$3,1           ; 'B'
        JMP     far               ; forward, 1 MiB on
        LOC     #100000
far     ADDU    $3,$3,1           ; 'C'
        JMP     back              ; lower in memory, later in the file
        LOC     #200
back    ADDU    $3,$3,1           ; 'D'
        GETA    $4,where          ; forward GETA
        LDOU    $5,$4,0           ; the octabyte: the address of mid
        GO      $6,$5,0
        LOC     #300
where   OCTA    mid               ; a later label: an octabyte fix-up
        LOC     #1000
mid     ADDU    $3,$3,1           ; 'E'
        PBNZ    $3,up             ; lower in memory, later in the file
        TRAP    0,Halt,0
        LOC     #400
up      ADDU    $3,$3,1           ; 'F'
        PUSHJ   $7,sub            ; forward PUSHJ: $7 = 1
        ADDU    $3,$3,$7          ; 'G'
        JMP     show
sub     SETL    $0,1
        POP     1,0
)";

TEST(code_changes, the_loaders_fix_ups_patch_the_code_that_runs) {
  temp_dir dir;
  string source = string(fixups_source) + show_tail;
  // The object file has every kind of fix-up the program is meant to have.
  string program = assemble(dir, "prog", source);
  run_result listing = run_process({ZOVIDED_PATH, program});
  ASSERT_EQ(listing.status, 0) << listing.err;
  EXPECT_NE(listing.out.find("fix: octabyte at #0000000000000300"), string::npos) << listing.out;
  EXPECT_NE(listing.out.find("fix: tetra at #0000000000000110"), string::npos) << listing.out;
  EXPECT_NE(listing.out.find("24 bits"), string::npos) << listing.out;
  EXPECT_NE(listing.out.find("16 bits"), string::npos) << listing.out;

  run_result r = run_process({RARIZAV_PATH, program}, "", dir.path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "G\n");

  // Resolved by the assembler instead, the same memory and the same run.
  string resolved = dir.file("resolved.qxo");
  run_result assembled = run_process({QXOAS_PATH, "-r", "-o", resolved, dir.file("prog.qxs")});
  ASSERT_EQ(assembled.status, 0) << assembled.err;
  EXPECT_EQ(run_process({ZOVIDED_PATH, resolved}).out.find("fix:"), string::npos);
  EXPECT_EQ(run_process({RARIZAV_PATH, resolved}, "", dir.path).out, "G\n");
}

}  // namespace
