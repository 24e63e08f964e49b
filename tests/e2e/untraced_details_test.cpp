// Details of the instruction cycle that an untraced run must keep as the
// traced one does: an instruction address that is not a multiple of 4
// (after a GO) keeps its low bits in relative addresses, also for code
// that ran before at its own address; and GET binds
// its destination before it reads, so that GET of rL sees the rise of rL
// that a marginal $X causes. Each program prints one letter or digit;
// the expected ones are worked out by hand below.
#include "trace_run.h"

namespace {

struct detail_case {
  const char* name;
  const char* source;
  const char* out;
};

const detail_case detail_cases[] = {
    // The block at here (#114) runs twice: at its own address, printing
    // the 'A' at text from out; then, after GO to #116, from #116, #11a,
    // ... . A relative address is then 2 more: GETA gives text + 2, so
    // LDBU reads 'C', and out + 2, where the STB puts the letter before
    // the 10 and the 0 that end the text. The PBNZ at #12c (run as #12e)
    // falls through to #132, the Halt's tetra. A relative address kept
    // from the first run would print "AA".
    {"the_same_code_again_from_an_address_that_is_not_a_multiple_of_4", R"(
        LOC     #100
Main    GETA    $1,here
        SETL    $6,2
        JMP     here
again   ADDU    $1,$1,2
        GO      $2,$1,0
here    GETA    $4,text
        LDBU    $3,$4,0
        GETA    $255,out
        STB     $3,$255,0
        TRAP    0,Fputs,StdOut
        SUBU    $6,$6,1
        PBNZ    $6,again
        TRAP    0,Halt,0
text    BYTE    "ABCD"
out     BYTE    "?",0,"?",10,0
)",
     "AC\n"},
    // The start-up leaves rL = 2. Binding the marginal $5 raises rL to 6
    // before GET reads it.
    {"GET_of_rL_into_a_marginal_register", R"(
        LOC     #100
Main    GET     $5,rL
        ADDU    $3,$5,'0'
        GETA    $255,out
        STB     $3,$255,0
        TRAP    0,Fputs,StdOut
        TRAP    0,Halt,0
out     BYTE    "?",10,0
)",
     "6\n"},
};

TEST(untraced_details, runs_keep_the_cycles_details) {
  for (const detail_case& c : detail_cases) {
    SCOPED_TRACE(c.name);
    run_result r = run_program(c.source);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out);
  }
}

}  // namespace
