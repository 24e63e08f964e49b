// Traced runs end to end: trips and exceptions, the -e, -r, -s, -t, -v and
// -q options, the register stack, resumed instructions, refusals, every
// TRAP format, and the separator after a traced stretch. Expected output
// is written from the trace formats and worked out by hand.
#include "trace_run.h"

namespace {

// Under -r the start-up UNSAVE $255 (inserted, so shown with the resumed
// head at next_address - 4 = #fc) is traced with its notes: the context
// that start-up built for G = 255 lies at #6000000000000000 .. #80, with
// argc = 1, the argument pointers, the count 2, and $255 = Main = #100.
const std::string start_up_unsave = lines({
    "             (rG,rA)=M8[#6000000000000080]=#ff00000000000000",
    "             rS-=8, rZ=M8[#6000000000000078]=#0000000000000000",
    "             rS-=8, rY=M8[#6000000000000070]=#0000000000000000",
    "             rS-=8, rX=M8[#6000000000000068]=#0000000000000000",
    "             rS-=8, rW=M8[#6000000000000060]=#0000000000000000",
    "             rS-=8, rP=M8[#6000000000000058]=#0000000000000000",
    "             rS-=8, rR=M8[#6000000000000050]=#0000000000000000",
    "             rS-=8, rM=M8[#6000000000000048]=#0000000000000000",
    "             rS-=8, rJ=M8[#6000000000000040]=#0000000000000000",
    "             rS-=8, rH=M8[#6000000000000038]=#0000000000000000",
    "             rS-=8, rE=M8[#6000000000000030]=#0000000000000000",
    "             rS-=8, rD=M8[#6000000000000028]=#0000000000000000",
    "             rS-=8, rB=M8[#6000000000000020]=#0000000000000000",
    "             rS-=8, g[255]=M8[#6000000000000018]=#0000000000000100",
    "             rS-=8, l[2]=M8[#6000000000000010]=#0000000000000002",
    "             rS-=8, l[1]=M8[#6000000000000008]=#4000000000000008",
    "             rS-=8, l[0]=M8[#6000000000000000]=#0000000000000001",
    "           (00000000000000fc: fb0000ff (UNSAVE)) #6000000000000080: rG=255, ..., rL=2",
});

// Three outcomes share one program. The enabled division trips to #10 and comes back, the disabled
// one only records its event, and the final TRIP goes to #00, where Halt(0) ends the run. That
// handler must not halt anywhere else, because only a return from #10 lets the second division and
// the TRIP be reached.
TEST(trace_runs, trips_enabled_and_disabled_exceptions_and_TRIP) {
  // Trip handlers start 16 bytes apart, so the one for divide check has room for four instructions
  // from #10. #8000 is the divide-check enable bit of rA, while #80 is its event bit. SETL $9
  // comes first so that rL is already 10, and the later writes to $2 and $3 then carry no rL note.
  run_result r = run_program(R"(
        LOC     #00
        TRAP    0,Halt,0            ; TRIP's handler
        LOC     #10
        TRAP    0,Halt,1            ; divide check: warn and go back
        RESUME
        LOC     #100
Main    SETL    $9,0
        SETL    $2,#8000
        PUT     rA,$2               ; divide check enabled
        DIV     $3,$9,$9
        PUT     rA,0                ; and disabled again
        DIV     $3,$9,$9
        TRIP    0,2,9
)",
                             {"-t1"});
  EXPECT_EQ(r.status, 0);
  // The first DIV shows a jump to #10 and no rA, since a taken trip sets no event bit; the second
  // shows rA=#00080 and no jump. The sign bit of rX, #8 in #800000001c030909, makes RESUME
  // continue at rW = #110 without repeating the DIV. TRIP 0,2,9 passes $2 = #8000 and $9 = 0 as rY
  // and rZ. The oops are 2 * 60 for the divisions, 4 * 5 for both TRAPs, RESUME and TRIP, and 4 *
  // 1 for the rest: 144.
  EXPECT_EQ(r.out, lines({
                       "         1. 0000000000000100: e3090000 (SETL) rL=10, $9=l[9] = #0",
                       "         1. 0000000000000104: e3028000 (SETL) $2=l[2] = #8000",
                       "         1. 0000000000000108: f6150002 (PUT) rA = 32768 = #8000",
                       "         1. 000000000000010c: 1c030909 (DIV) $3=l[3] = 0 / 0 = 0, rR=0, -> #10",
                       "         1. 0000000000000010: 00000001 (TRAP) Halt(1)",
                       "         1. 0000000000000014: f9000000 (RESUME) {#800000001c030909} -> #110",
                       "         1. 0000000000000110: f7150000 (PUTI) rA = 0 = #0",
                       "         1. 0000000000000114: 1c030909 (DIV) $3=l[3] = 0 / 0 = 0, rR=0, rA=#00080",
                       // The first trip moved $255 to rB and cleared it.
                       "         1. 0000000000000118: ff000209 (TRIP) rY=#8000, rZ=#0, rB=#0, g[255]=0, -> #00",
                       "         1. 0000000000000000: 00000000 (TRAP) Halt(0)",
                       "  10 instructions, 0 mems, 144 oops; 0 good guesses, 0 bad",
                       "  (halted at location #0000000000000000)",
                   }));
  // Halt with a nonzero Z does not stop the run when called from a trip handler. It reports the
  // tripped instruction at rW - 4, here #110 - 4 = #10c. The text goes to standard error and so is
  // absent from the trace compared above.
  EXPECT_EQ(r.err, "Warning: integer divide check at location 000000000000010c\n");
}

// The mask after -e is hexadecimal and uses the event bits of rA: #40 is integer overflow and #80
// is divide check. Selection does not depend on the trip being enabled: rA starts at 0 here, so
// the ADD only records its event and is traced all the same.
TEST(trace_runs, exceptions_selected_by_e_are_traced_alone) {
  // The four wyde instructions build #7fffffffffffffff, the largest signed octabyte, so that
  // adding 1 wraps to -9223372036854775808. The SWYM gives the run an ordinary, untraced
  // instruction right after the traced one.
  const char* source = R"(
        LOC     #100
Main    SETH    $2,#7fff
        ORMH    $2,#ffff
        ORML    $2,#ffff
        ORL     $2,#ffff
        ADD     $3,$2,1             ; integer overflow
        SWYM
        TRAP    0,Halt,0
)";
  // No -t is given, so the ADD is the sole line. The separator follows as soon as an untraced
  // instruction runs, and it stays single although SWYM and TRAP are both untraced. Because the
  // Halt is not traced either, no closing statistics appear.
  const std::string overflow = lines({
      "         1. 0000000000000110: 21030201 (ADDI) rL=4, $3=l[3] = 9223372036854775807 + 1 = -9223372036854775808, rA=#00040",
      " ...............................................",
  });
  // One option and the whole standard output it should give. Neither program prints anything of
  // its own, so an empty string means that nothing at all was traced.
  struct mask_case {
    const char* option;
    std::string expected;
  };
  // The first two rows must agree, because a bare -e includes bit #40. The other two masks have no
  // bit in common with #40, so they select nothing in this program.
  const mask_case cases[] = {
      {"-e40", overflow},
      {"-e", overflow},      // every kind
      {"-e80", ""},          // divide check only: nothing traced, no separator
      {"-e100", ""},         // TRIP only
  };
  // Each row is a separate run of the same source, and the checks do not stop at a failure. The
  // option is added to the message because the expected text alone does not tell the rows apart:
  // two of them are equal and two are empty.
  for (const mask_case& c : cases) {
    run_result r = run_program(source, {c.option});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.expected) << c.option;
  }

  // TRIP's own trip is selected by #100 alone. $0 is argc = 1 and $255
  // is still Main.
  const char* trip = R"(
        LOC     #00
        TRAP    0,Halt,0
        LOC     #100
Main    TRIP    0,0,0
)";
  // TRIP 0,0,0 reads $0 for both operands, which is why rY and rZ are each 1, and the old $255 =
  // #100 goes to rB. The separator is caused by the Halt at #00, which -e100 does not select. The
  // bare -e row pins down that its default mask leaves bit #100 out.
  const mask_case trip_cases[] = {
      {"-e100", lines({
                    "         1. 0000000000000100: ff000000 (TRIP) rY=#1, rZ=#1, rB=#100, g[255]=0, -> #00",
                    " ...............................................",
                })},
      {"-e", ""},
  };
  for (const mask_case& c : trip_cases) {
    run_result r = run_program(trip, {c.option});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.expected) << "TRIP with " << c.option;
  }
}

// SAVE and UNSAVE must mirror each other: octabytes are stored upwards from #6000000000000000 and
// loaded back from the top down. Each moves 4 locals, their count, $255, 12 special registers and
// (rG,rA), which is 19 octabytes, so the last one lies at 18 * 8 = #90. The start-up context has
// two locals fewer and therefore ends at #80.
TEST(trace_runs, save_and_unsave_with_register_stack_notes) {
  // Setting $3 raises rL from 2 to 4 and makes $2 a zero local, so the saved block differs from
  // the start-up one. SAVE stores $255 before replacing it with the address of the topmost
  // octabyte. UNSAVE needs that address as its operand and then brings back the old value, #100.
  run_result r = run_program(R"(
        LOC     #100
Main    SETL    $3,7
        SAVE    $255
        UNSAVE  $255
        TRAP    0,Halt,0
)",
                             {"-t1", "-r"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, start_up_unsave + lines({
      "         1. 0000000000000100: e3030007 (SETL) rL=4, $3=l[3] = #7",
      // The notes list the source line even without -l, the file's name
      // first; no gap is filled (the gap limit is 0 without -l).
      "\"prog.qxs\"",
      "line 4:             SAVE    $255",
      // SAVE: the four locals and their count, $255, twelve special
      // registers and (rG,rA), each at rS.
      "             M8[#6000000000000000]=l[0]=#0000000000000001, rS+=8",
      "             M8[#6000000000000008]=l[1]=#4000000000000008, rS+=8",
      "             M8[#6000000000000010]=l[2]=#0000000000000000, rS+=8",
      "             M8[#6000000000000018]=l[3]=#0000000000000007, rS+=8",
      "             M8[#6000000000000020]=l[4]=#0000000000000004, rS+=8",
      "             M8[#6000000000000028]=g[255]=#0000000000000100, rS+=8",
      "             M8[#6000000000000030]=rB=#0000000000000000, rS+=8",
      "             M8[#6000000000000038]=rD=#0000000000000000, rS+=8",
      "             M8[#6000000000000040]=rE=#0000000000000000, rS+=8",
      "             M8[#6000000000000048]=rH=#0000000000000000, rS+=8",
      "             M8[#6000000000000050]=rJ=#0000000000000000, rS+=8",
      "             M8[#6000000000000058]=rM=#0000000000000000, rS+=8",
      "             M8[#6000000000000060]=rR=#0000000000000000, rS+=8",
      "             M8[#6000000000000068]=rP=#0000000000000000, rS+=8",
      "             M8[#6000000000000070]=rW=#0000000000000000, rS+=8",
      "             M8[#6000000000000078]=rX=#0000000000000000, rS+=8",
      "             M8[#6000000000000080]=rY=#0000000000000000, rS+=8",
      "             M8[#6000000000000088]=rZ=#0000000000000000, rS+=8",
      "             M8[#6000000000000090]=(rG,rA)=#ff00000000000000, rS+=8",
      // SAVE shows no rL itself, so the drop to 0 gets the note.
      "         1. 0000000000000104: faff0000 (SAVE) rL=0, $255=g[255] = #6000000000000090",
      "line 5:             UNSAVE  $255",
      "             (rG,rA)=M8[#6000000000000090]=#ff00000000000000",
      "             rS-=8, rZ=M8[#6000000000000088]=#0000000000000000",
      "             rS-=8, rY=M8[#6000000000000080]=#0000000000000000",
      "             rS-=8, rX=M8[#6000000000000078]=#0000000000000000",
      "             rS-=8, rW=M8[#6000000000000070]=#0000000000000000",
      "             rS-=8, rP=M8[#6000000000000068]=#0000000000000000",
      "             rS-=8, rR=M8[#6000000000000060]=#0000000000000000",
      "             rS-=8, rM=M8[#6000000000000058]=#0000000000000000",
      "             rS-=8, rJ=M8[#6000000000000050]=#0000000000000000",
      "             rS-=8, rH=M8[#6000000000000048]=#0000000000000000",
      "             rS-=8, rE=M8[#6000000000000040]=#0000000000000000",
      "             rS-=8, rD=M8[#6000000000000038]=#0000000000000000",
      "             rS-=8, rB=M8[#6000000000000030]=#0000000000000000",
      "             rS-=8, g[255]=M8[#6000000000000028]=#0000000000000100",
      "             rS-=8, l[4]=M8[#6000000000000020]=#0000000000000004",
      "             rS-=8, l[3]=M8[#6000000000000018]=#0000000000000007",
      "             rS-=8, l[2]=M8[#6000000000000010]=#0000000000000000",
      "             rS-=8, l[1]=M8[#6000000000000008]=#4000000000000008",
      "             rS-=8, l[0]=M8[#6000000000000000]=#0000000000000001",
      "         1. 0000000000000108: fb0000ff (UNSAVE) #6000000000000090: rG=255, ..., rL=4",
      "         1. 000000000000010c: 00000000 (TRAP) Halt(0)",
      "  4 instructions, 40 mems, 8 oops; 0 good guesses, 0 bad",
      "  (halted at location #000000000000010c)",
  }));
}

// Both ways of calling a subroutine are covered, one returning a value and one returning nothing.
// The trace shows how the registers are renumbered: a push with $X hides $0 to $X, moves rO up by
// 8 * (X + 1) bytes and stores X in the hole l[X], from which POP later knows how far to go back.
TEST(trace_runs, pushj_pushgo_and_pop) {
  // PUSHJ $2 hides three registers, so the caller's $3 becomes $0 of Sub, which overwrites the 7
  // with 42. PUSHGO uses $4 both as its target and as its hole, so the address must be read before
  // l[4] is set to 4. The SWYM is never reached.
  run_result r = run_program(R"(
        LOC     #100
Main    SETL    $3,7
        PUSHJ   $2,Sub
        GETA    $4,Sub2
        PUSHGO  $4,$4,0
        TRAP    0,Halt,0
        SWYM
Sub     SETL    $0,42
        POP     1,0
Sub2    POP     0,0
)",
                             {"-t1", "-r"});
  // PUSHJ moves rO by 3 * 8 = #18 and leaves rL = 4 - 3 = 1. POP 1,0 puts 42 into the hole l[2],
  // giving rL = 2 + 1 = 3. PUSHGO moves rO by 5 * 8 = #28 and leaves no locals. POP 0,0 drops its
  // hole, so rL is 4 and not 5.
  EXPECT_EQ(r.status, 0);
  // No spill or fill is needed, so -r adds nothing after the start-up.
  EXPECT_EQ(r.out, start_up_unsave + lines({
      "         1. 0000000000000100: e3030007 (SETL) rL=4, $3=l[3] = #7",
      "         1. 0000000000000104: f2020005 (PUSHJ) l[2]=2, rO=#6000000000000018, rL=1, rJ=#108, -> #118",
      "         1. 0000000000000118: e300002a (SETL) $0=l[3] = #2a",
      "         1. 000000000000011c: f8010000 (POP) l[2]=#2a, rL=3, rO=#6000000000000000, -> #108",
      "         1. 0000000000000108: f4040006 (GETA) rL=5, $4=l[4] = #120",
      "         1. 000000000000010c: bf040400 (PUSHGOI) l[4]=4, rO=#6000000000000028, rL=0, rJ=#110, -> #120",
      // POP 0,0 returns nothing: the left part is empty.
      "         1. 0000000000000120: f8000000 (POP) rL=4, rO=#6000000000000000, -> #110",
      "         1. 0000000000000110: 00000000 (TRAP) Halt(0)",
      "  8 instructions, 0 mems, 18 oops; 0 good guesses, 0 bad",
      "  (halted at location #0000000000000110)",
  }));
}

// RESUME takes the kind from the top byte of rX and the instruction from its low half. The
// inserted instruction is shown on its own line without a count in front, at rW - 4. That equals
// the address of RESUME here only because Back directly follows it. It does count as an
// instruction: the first program has 12 of its own, and the total is 13.
TEST(trace_runs, resumed_instructions_of_kinds_1_and_2) {
  // In kind 1 the fields #04 and #05 of #20030405 are ignored, so $4 and $5 play no part and $3
  // becomes rY + rZ = 30 + 12 = 42. In kind 2 only the X field of #2005 counts: $5 receives rZ =
  // 12, and byte #40 of the high half is added to rA as an overflow event. SETL $9 makes the
  // targets local beforehand, so no rL note appears.
  const traced_case cases[] = {
      {"kind 1: ADD $3,$4,$5 with rY and rZ", R"(
        LOC     #100
Main    SETL    $9,0
        SETH    $2,#0100            ; kind 1: ADD $3,$4,$5 with rY and rZ
        ORML    $2,#2003
        ORL     $2,#0405
        PUT     rX,$2
        SETL    $3,30
        PUT     rY,$3
        PUT     rZ,12
        GETA    $4,Back
        PUT     rW,$4
        RESUME
Back    TRAP    0,Halt,0
)",
       lines({
           "         1. 0000000000000100: e3090000 (SETL) rL=10, $9=l[9] = #0",
           "         1. 0000000000000104: e0020100 (SETH) $2=l[2] = #100000000000000",
           "         1. 0000000000000108: ea022003 (ORML) $2=l[2] = #100000000000000 | #20030000 = #100000020030000",
           "         1. 000000000000010c: eb020405 (ORL) $2=l[2] = #100000020030000 | #405 = #100000020030405",
           "         1. 0000000000000110: f6190002 (PUT) rX = 72057594574996485 = #100000020030405",
           "         1. 0000000000000114: e303001e (SETL) $3=l[3] = #1e",
           "         1. 0000000000000118: f61a0003 (PUT) rY = 30 = #1e",
           "         1. 000000000000011c: f71b000c (PUTI) rZ = 12 = #c",
           "         1. 0000000000000120: f4040003 (GETA) $4=l[4] = #12c",
           "         1. 0000000000000124: f6180004 (PUT) rW = 300 = #12c",
           "         1. 0000000000000128: f9000000 (RESUME) {#100000020030405} -> #12c",
           "           (0000000000000128: 2003rYrZ (ADD)) $3=l[3] = 30 + 12 = 42",
           "         1. 000000000000012c: 00000000 (TRAP) Halt(0)",
           "  13 instructions, 0 mems, 21 oops; 0 good guesses, 0 bad",
           "  (halted at location #000000000000012c)",
       })},
      {"kind 2: $5 = rZ, raising overflow", R"(
        LOC     #100
Main    SETL    $9,0
        SETH    $2,#0200            ; kind 2: $5 = rZ, raising overflow
        ORMH    $2,#4000
        ORML    $2,#2005
        PUT     rX,$2
        PUT     rZ,12
        GETA    $4,Back
        PUT     rW,$4
        RESUME
Back    TRAP    0,Halt,0
)",
       lines({
           "         1. 0000000000000100: e3090000 (SETL) rL=10, $9=l[9] = #0",
           "         1. 0000000000000104: e0020200 (SETH) $2=l[2] = #200000000000000",
           "         1. 0000000000000108: e9024000 (ORMH) $2=l[2] = #200000000000000 | #400000000000 = #200400000000000",
           "         1. 000000000000010c: ea022005 (ORML) $2=l[2] = #200400000000000 | #20050000 = #200400020050000",
           "         1. 0000000000000110: f6190002 (PUT) rX = 144185557357232128 = #200400020050000",
           "         1. 0000000000000114: f71b000c (PUTI) rZ = 12 = #c",
           "         1. 0000000000000118: f4040003 (GETA) $4=l[4] = #124",
           "         1. 000000000000011c: f6180004 (PUT) rW = 292 = #124",
           "         1. 0000000000000120: f9000000 (RESUME) {#200400020050000} -> #124",
           "           (0000000000000120: ..05..rZ (SET)) $5=l[5] = 12 = #c, rA=#00040",
           "         1. 0000000000000124: 00000000 (TRAP) Halt(0)",
           "  11 instructions, 0 mems, 19 oops; 0 good guesses, 0 bad",
           "  (halted at location #0000000000000124)",
       })},
  };
  for (const traced_case& c : cases) check_traced(c);
}

// A refused instruction still counts and still gets its trace line, with the refusal in place of a
// result. The run then halts at that very location, and the exit status remains 0, as check_traced
// demands.
TEST(trace_runs, refused_instructions_end_the_run) {
  // Nothing was stored at #2000000000000000, so the word fetched there is zero, which would read
  // as TRAP 0,Halt,0 in the program's text. The refusal has to win over that meaning, hence no
  // Halt(0) in the line. Its total is SETH 1, GO 3 and TRAP 5, or 9 oops.
  const traced_case cases[] = {
      {"GO into the data segment", R"(
        LOC     #100
Main    SETH    $2,#2000
        GO      $3,$2,0
)",
       lines({
           "         1. 0000000000000100: e0022000 (SETH) rL=3, $2=l[2] = #2000000000000000",
           "         1. 0000000000000104: 9f030200 (GOI) rL=4, $3=l[3] = #108, -> #2000000000000000",
           "         1. 2000000000000000: 00000000 (TRAP) privileged instruction!",
           "  3 instructions, 0 mems, 9 oops; 0 good guesses, 0 bad",
           "  (halted at location #2000000000000000)",
       })},
      {"PUT to rC", R"(
        LOC     #100
Main    PUT     rC,5
)",
       lines({
           "         1. 0000000000000100: f7080005 (PUTI) illegal instruction!",
           "  1 instruction, 0 mems, 1 oop; 0 good guesses, 0 bad",
           "  (halted at location #0000000000000100)",
       })},
      // The destination $2 became local before the refusal; the line
      // still shows no rL note.
      {"LDVTS", R"(
        LOC     #100
Main    LDVTS   $2,$0,0
)",
       lines({
           "         1. 0000000000000100: 99020000 (LDVTSI) privileged instruction!",
           "  1 instruction, 0 mems, 1 oop; 0 good guesses, 0 bad",
           "  (halted at location #0000000000000100)",
       })},
  };
  for (const traced_case& c : cases) check_traced(c);
}

// The calls run in an order in which each depends on the one before: the file is created and
// written, then rewound before each new read, and closed before the standard streams are used. The
// trace words cover the call codes from 0 (Halt) to #a (Ftell).
TEST(trace_runs, every_trap_format) {
  // A TRAP leaves its result in $255, so the argument must be loaded again before each call that
  // takes one. Calls with two operands get the address of a pair of octabytes. The eight bytes of
  // Name put Text at #208, and the six pairs from #210 on put Wide at #270. Code starts at #100
  // and ends at #163, clear of the data at #200.
  run_result r = run_program(R"(
        LOC     #200
Name    BYTE    "out.bin",0
Text    BYTE    "Hello",0
        LOC     #210
Open    OCTA    Name,OpenUpdateBinary
Write   OCTA    Text,5
Read    OCTA    Buf,5
Gets    OCTA    Buf,4
Getws   OCTA    Buf,2
Line    OCTA    Buf,5
Wide    WYDE    'O','K',0
        LOC     #280
Buf     OCTA    0
        LOC     #100
Main    SETL    $255,Open
        TRAP    0,Fopen,3
        SETL    $255,Write
        TRAP    0,Fwrite,3
        SETL    $255,0
        TRAP    0,Fseek,3
        TRAP    0,Ftell,3
        SETL    $255,Read
        TRAP    0,Fread,3
        SETL    $255,0
        TRAP    0,Fseek,3
        SETL    $255,Gets
        TRAP    0,Fgets,3
        SETL    $255,0
        TRAP    0,Fseek,3
        SETL    $255,Getws
        TRAP    0,Fgetws,3
        TRAP    0,Fclose,3
        SETL    $255,Text
        TRAP    0,Fputs,StdOut
        SETL    $255,Wide
        TRAP    0,Fputws,StdErr
        SETL    $255,Line
        TRAP    0,Fgets,StdIn
        TRAP    0,Halt,0
)",
                             {"-t1"}, "x\n");
  // The last Fgets leaves 2 in $255, and the run still ends with status 0.
  EXPECT_EQ(r.status, 0);
  // Fread and Fwrite return 0 when the full size was transferred. Fgets with size 4 reads "Hel"
  // and returns 3, as one place is kept for the terminator; Fgetws with size 2 likewise reads one
  // wyde, the bytes "He", and returns 1. From standard input, "x" and its newline give 2. The oops
  // are 14 TRAPs at 5 and 11 SETLs at 1, together 81.
  EXPECT_EQ(r.out, lines({
      "         1. 0000000000000100: e3ff0210 (SETL) $255=g[255] = #210",
      "         1. 0000000000000104: 00000103 (TRAP) $255 = Fopen(3,M8[#210]=#200,M8[#218]=4) = 0",
      "         1. 0000000000000108: e3ff0220 (SETL) $255=g[255] = #220",
      "         1. 000000000000010c: 00000603 (TRAP) $255 = Fwrite(3,M8[#220]=#208,M8[#228]=5) = 0",
      "         1. 0000000000000110: e3ff0000 (SETL) $255=g[255] = #0",
      "         1. 0000000000000114: 00000903 (TRAP) $255 = Fseek(3,0) = 0",
      "         1. 0000000000000118: 00000a03 (TRAP) $255 = Ftell(3) = 0",
      "         1. 000000000000011c: e3ff0230 (SETL) $255=g[255] = #230",
      "         1. 0000000000000120: 00000303 (TRAP) $255 = Fread(3,M8[#230]=#280,M8[#238]=5) = 0",
      "         1. 0000000000000124: e3ff0000 (SETL) $255=g[255] = #0",
      "         1. 0000000000000128: 00000903 (TRAP) $255 = Fseek(3,0) = 0",
      "         1. 000000000000012c: e3ff0240 (SETL) $255=g[255] = #240",
      "         1. 0000000000000130: 00000403 (TRAP) $255 = Fgets(3,M8[#240]=#280,M8[#248]=4) = 3",
      "         1. 0000000000000134: e3ff0000 (SETL) $255=g[255] = #0",
      "         1. 0000000000000138: 00000903 (TRAP) $255 = Fseek(3,0) = 0",
      "         1. 000000000000013c: e3ff0250 (SETL) $255=g[255] = #250",
      "         1. 0000000000000140: 00000503 (TRAP) $255 = Fgetws(3,M8[#250]=#280,M8[#258]=2) = 1",
      "         1. 0000000000000144: 00000203 (TRAP) $255 = Fclose(3) = 0",
      "         1. 0000000000000148: e3ff0208 (SETL) $255=g[255] = #208",
      // The program's own output comes before the line of its TRAP.
      "Hello         1. 000000000000014c: 00000701 (TRAP) $255 = Fputs(StdOut,#208) = 5",
      "         1. 0000000000000150: e3ff0270 (SETL) $255=g[255] = #270",
      "         1. 0000000000000154: 00000802 (TRAP) $255 = Fputws(StdErr,#270) = 2",
      "         1. 0000000000000158: e3ff0260 (SETL) $255=g[255] = #260",
      "         1. 000000000000015c: 00000400 (TRAP) $255 = Fgets(StdIn,M8[#260]=#280,M8[#268]=5) = 2",
      "         1. 0000000000000160: 00000000 (TRAP) Halt(0)",
      "  25 instructions, 0 mems, 81 oops; 0 good guesses, 0 bad",
      "  (halted at location #0000000000000160)",
  }));
  // Wydes are written with the high byte first, and the terminating zero wyde is not written, so
  // two characters give four bytes. The length is passed explicitly because a string built from
  // the literal alone would end at its leading zero byte.
  EXPECT_EQ(r.err, std::string("\0O\0K", 4));
}

// The limit of -t applies to each instruction's own count, not to the run as a whole. In the third
// pass SUB and PBP exceed it and are left out, with one separator for the pair, while the final
// TRAP is on its first execution and is traced again.
TEST(trace_runs, t2_traces_two_passes_then_one_separator) {
  run_result r = run_program(R"(
        LOC     #100
Main    SETL    $2,3
Loop    SUB     $2,$2,1
        PBP     $2,Loop
        TRAP    0,Halt,0
)",
                             {"-t2"});
  EXPECT_EQ(r.status, 0);
  // $2 goes from 3 to 2, 1 and 0, so the probable branch is taken twice (good) and falls through
  // once (bad). The untraced pass still counts: 1 + 3 * 2 + 1 = 8 instructions. The oops are 1 for
  // SETL, 3 for SUB, 1 + 1 + 3 for the branches and 5 for TRAP, which makes 14.
  EXPECT_EQ(r.out, lines({
      "         1. 0000000000000100: e3020003 (SETL) rL=3, $2=l[2] = #3",
      "         1. 0000000000000104: 25020201 (SUBI) $2=l[2] = 3 - 1 = 2",
      "         1. 0000000000000108: 5502ffff (PBPB) 2>0?  Yes, -> #104",
      "         2. 0000000000000104: 25020201 (SUBI) $2=l[2] = 2 - 1 = 1",
      "         2. 0000000000000108: 5502ffff (PBPB) 1>0?  Yes, -> #104",
      " ...............................................",
      "         1. 000000000000010c: 00000000 (TRAP) Halt(0)",
      "  8 instructions, 0 mems, 14 oops; 2 good guesses, 1 bad",
      "  (halted at location #000000000000010c)",
  }));
}

// The totals are running sums, not figures for one instruction: 1 oop after SETL, then 1 + 5 = 6
// after TRAP. The first block also checks the singular forms "1 instruction" and "1 oop".
TEST(trace_runs, s_prints_statistics_after_each_traced_instruction) {
  run_result r = run_program(R"(
        LOC     #100
Main    SETL    $2,1
        TRAP    0,Halt,0
)",
                             {"-t1", "-s"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, lines({
      "         1. 0000000000000100: e3020001 (SETL) rL=3, $2=l[2] = #1",
      "  1 instruction, 0 mems, 1 oop; 0 good guesses, 0 bad",
      "         1. 0000000000000104: 00000000 (TRAP) Halt(0)",
      "  2 instructions, 0 mems, 6 oops; 0 good guesses, 0 bad",
      "  (halted at location #0000000000000104)",
      // And once more at the end of the run, because -s is on.
      "  2 instructions, 0 mems, 6 oops; 0 good guesses, 0 bad",
      "  (halted at location #0000000000000104)",
  }));
}

TEST(trace_runs, v_shows_almost_everything_and_q_after_it_only_the_program) {
  const char* source = R"(
        LOC     #100
Main    GETA    $255,Message
        TRAP    0,Fputs,StdOut
        TRAP    0,Halt,0
Message BYTE    "Hi",10,0
)";
  // The start-up UNSAVE gets a statistics line as well, and its zeros show that it is not charged
  // to the program. "Hi" appears before the source line of its TRAP, because the call has already
  // run when its listing and trace are printed.
  run_result verbose = run_program(source, {"-v"});
  EXPECT_EQ(verbose.status, 0);
  // The start-up UNSAVE with its notes, each line with its statistics,
  // source lines before the trace lines with gaps of up to 10 filled.
  const std::string start = start_up_unsave + lines({
      "  0 instructions, 0 mems, 0 oops; 0 good guesses, 0 bad",
      "\"prog.qxs\"",
      "line 1:     ",
      "line 2:             LOC     #100",
      "line 3:     Main    GETA    $255,Message",
      "         1. 0000000000000100: f4ff0003 (GETA) $255=g[255] = #10c",
      "  1 instruction, 0 mems, 1 oop; 0 good guesses, 0 bad",
      "Hi",
      "line 4:             TRAP    0,Fputs,StdOut",
      "         1. 0000000000000104: 00000701 (TRAP) $255 = Fputs(StdOut,#10c) = 3",
      "  2 instructions, 0 mems, 6 oops; 0 good guesses, 0 bad",
      "line 5:             TRAP    0,Halt,0",
      "         1. 0000000000000108: 00000000 (TRAP) Halt(0)",
      "  3 instructions, 0 mems, 11 oops; 0 good guesses, 0 bad",
      "  (halted at location #0000000000000108)",
  });
  // Only the beginning is compared, so whatever -v prints after the halt is left unchecked. If the
  // output is too short, substr returns what there is and the comparison fails normally.
  EXPECT_EQ(verbose.out.substr(0, start.size()), start);

  // The order of the options matters: -q has to come after -v to undo what it switched on. What
  // remains is the program's own three bytes, without a separator or statistics.
  run_result quiet = run_program(source, {"-v", "-q"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "Hi\n");
}

}  // namespace
