// The integer, logical, branch and conditional instructions, performed one
// at a time through the instruction cycle.
#include <cstring>
#include <ostream>

#include "core_fixture.h"

namespace {

// Runs instructions one at a time and compares what each leaves behind: the result register, the
// event bits, the clock and the next address. A case puts its operands in g[200] and g[201], loads
// the encoded instruction at #100, calls step() and then reads g and cycle. Both are fixture state
// that carries over from one step to the next, so the tests that loop over cases call SetUp() at
// the top of each pass. In the arithmetic, negation and conditional-set cases an odd opcode marks
// the immediate form, and the tests use that bit to decide what goes into the Z field.
constexpr octabyte min_int = 0x8000000000000000;
constexpr octabyte max_int = 0x7FFFFFFFFFFFFFFF;
// Gives the two's complement bits of -v, so minus(7) is 0xFFFFFFFFFFFFFFF9. The negation happens
// in signed 64 bits, so v itself must not be -2^63; that value is written as min_int instead.
constexpr octabyte minus(std::int64_t v) { return octabyte(-v); }

// $200 = y and $201 = z (for register forms; immediates are in the Z
// field), rD and rM = third; the result goes to $202.
struct arith_case {
  // Has to differ from the other rows' names even after punctuation becomes underscores, because
  // the generated test name is built from it and must be unique.
  const char* name;
  // The low bit selects the immediate form, so a row needs no separate flag; an odd opcode
  // requires z to fit in 0..255.
  int op;
  octabyte y, z;     // z is the Z byte for the immediate forms
  octabyte third;    // rD for DIVU, rM for MUX
  octabyte x;
  // Overflow rows expect 0x40 and signed division by zero expects 0x80. DIVU by zero expects no
  // event.
  tetra events;      // rA's event byte afterwards (rA starts at 0)
  int a_reg;         // special register that must hold a, -1 for none
  // Expected both in g[a_reg] and in cycle.a; ignored when a_reg is none.
  octabyte a;
};

// Named by its case in test names and messages, not as raw bytes.
void PrintTo(const arith_case& c, std::ostream* os) { *os << c.name; }

// Negative, so it cannot coincide with an index into g.
constexpr int none = -1;

// Signed division rounds the quotient down and gives the remainder the divisor's sign: -7/2 is -4
// remainder 1, since 2*-4+1 = -7, and 7/-2 is -4 remainder -1. DIVU divides rD*2^64+y, but with rD
// not below z it returns rD and leaves y in rR. Some rows differ just in the event: 2^62*2 and
// -2^62*2 both give the bits of -2^63, yet the first overflows and the second fits. 8ADDUI wraps:
// 8*0x2000000000000001 is 2^64+8, so adding 7 leaves 15. SADD counts bits of y absent from z: 40-4
// = 36.
const arith_case arith_cases[] = {
    {"MUL small", 0x18, 3, 4, 0, 12, 0, none, 0},
    {"MUL 2^62*2 overflows", 0x18, 0x4000000000000000, 2, 0, min_int, 0x40, none, 0},
    {"MUL -2^62*2 fits", 0x18, minus(0x4000000000000000), 2, 0, min_int, 0, none, 0},
    {"MUL -1*-1", 0x18, neg_one_octa, neg_one_octa, 0, 1, 0, none, 0},
    {"MUL -2^63*-1 overflows", 0x18, min_int, neg_one_octa, 0, min_int, 0x40, none, 0},
    {"MULI -3*5", 0x19, minus(3), 5, 0, minus(15), 0, none, 0},
    {"MULU all ones squared", 0x1A, neg_one_octa, neg_one_octa, 0, 1, 0, rH, 0xFFFFFFFFFFFFFFFE},
    {"MULUI 2^63*4", 0x1B, min_int, 4, 0, 0, 0, rH, 2},
    {"DIV -7/2", 0x1C, minus(7), 2, 0, minus(4), 0, rR, 1},
    {"DIV 7/-2", 0x1C, 7, minus(2), 0, minus(4), 0, rR, minus(1)},
    {"DIV -7/-2", 0x1C, minus(7), minus(2), 0, 3, 0, rR, minus(1)},
    {"DIV -8/2", 0x1C, minus(8), 2, 0, minus(4), 0, rR, 0},
    {"DIV by zero", 0x1C, 12345, 0, 0, 0, 0x80, rR, 12345},
    {"DIVI by zero", 0x1D, minus(9), 0, 0, 0, 0x80, rR, minus(9)},
    {"DIV -2^63/-1 overflows", 0x1C, min_int, neg_one_octa, 0, min_int, 0x40, rR, 0},
    {"DIV -2^63/1", 0x1C, min_int, 1, 0, min_int, 0, rR, 0},
    {"DIVU rD >= z", 0x1E, 77, 3, 5, 5, 0, rR, 77},
    {"DIVU by zero", 0x1E, 77, 0, 0, 0, 0, rR, 77},
    {"DIVU 2^64/2", 0x1E, 0, 2, 1, min_int, 0, rR, 0},
    {"DIVUI 2*2^64+5 by 3", 0x1F, 5, 3, 2, 0xAAAAAAAAAAAAAAAC, 0, rR, 1},
    {"ADD overflow up", 0x20, max_int, 1, 0, min_int, 0x40, none, 0},
    {"ADD overflow down", 0x20, min_int, neg_one_octa, 0, max_int, 0x40, none, 0},
    {"ADD -1+1", 0x20, neg_one_octa, 1, 0, 0, 0, none, 0},
    {"ADDI", 0x21, 40, 2, 0, 42, 0, none, 0},
    {"ADDU no overflow", 0x22, max_int, 1, 0, min_int, 0, none, 0},
    {"SUB overflow", 0x24, min_int, 1, 0, max_int, 0x40, none, 0},
    {"SUB 0-min overflows", 0x24, 0, min_int, 0, min_int, 0x40, none, 0},
    {"SUB 1-2", 0x24, 1, 2, 0, minus(1), 0, none, 0},
    {"SUBUI 0-1", 0x27, 0, 1, 0, neg_one_octa, 0, none, 0},
    {"2ADDU", 0x28, 3, 5, 0, 11, 0, none, 0},
    {"4ADDUI", 0x2B, 3, 5, 0, 17, 0, none, 0},
    {"8ADDUI wraps", 0x2D, 0x2000000000000001, 7, 0, 15, 0, none, 0},
    {"16ADDU", 0x2E, 1, 1, 0, 17, 0, none, 0},
    {"CMP -1,1", 0x30, neg_one_octa, 1, 0, neg_one_octa, 0, none, 0},
    {"CMP 5,-3", 0x30, 5, minus(3), 0, 1, 0, none, 0},
    {"CMP equal", 0x30, min_int, min_int, 0, 0, 0, none, 0},
    {"CMPU -1,1", 0x32, neg_one_octa, 1, 0, 1, 0, none, 0},
    {"CMPUI 3,200", 0x33, 3, 200, 0, neg_one_octa, 0, none, 0},
    {"SL 3<<2", 0x38, 3, 2, 0, 12, 0, none, 0},
    {"SL -1<<1", 0x38, neg_one_octa, 1, 0, minus(2), 0, none, 0},
    {"SL 2^62<<1 overflows", 0x38, 0x4000000000000000, 1, 0, min_int, 0x40, none, 0},
    {"SLI 1<<63 overflows", 0x39, 1, 63, 0, min_int, 0x40, none, 0},
    {"SL by 64 of nonzero", 0x38, 1, 64, 0, 0, 0x40, none, 0},
    {"SL by huge of zero", 0x38, 0, neg_one_octa, 0, 0, 0, none, 0},
    {"SLU by 64", 0x3A, 1, 64, 0, 0, 0, none, 0},
    {"SLUI by 4", 0x3B, 0xF00000000000000F, 4, 0, 0xF0, 0, none, 0},
    {"SR -16>>2", 0x3C, minus(16), 2, 0, minus(4), 0, none, 0},
    {"SR negative by 64", 0x3C, minus(16), 64, 0, neg_one_octa, 0, none, 0},
    {"SR negative by huge", 0x3C, min_int, 0x100000000, 0, neg_one_octa, 0, none, 0},
    {"SR positive by 64", 0x3C, max_int, 64, 0, 0, 0, none, 0},
    {"SRU by 64", 0x3E, neg_one_octa, 64, 0, 0, 0, none, 0},
    {"SRUI by 60", 0x3F, minus(16), 60, 0, 0xF, 0, none, 0},
    {"OR", 0xC0, 0xCCCCCCCCCCCCCCCC, 0xAAAAAAAAAAAAAAAA, 0, 0xEEEEEEEEEEEEEEEE, 0, none, 0},
    {"ORN", 0xC2, 0xCCCCCCCCCCCCCCCC, 0xAAAAAAAAAAAAAAAA, 0, 0xDDDDDDDDDDDDDDDD, 0, none, 0},
    {"NOR", 0xC4, 0xCCCCCCCCCCCCCCCC, 0xAAAAAAAAAAAAAAAA, 0, 0x1111111111111111, 0, none, 0},
    {"XOR", 0xC6, 0xCCCCCCCCCCCCCCCC, 0xAAAAAAAAAAAAAAAA, 0, 0x6666666666666666, 0, none, 0},
    {"AND", 0xC8, 0xCCCCCCCCCCCCCCCC, 0xAAAAAAAAAAAAAAAA, 0, 0x8888888888888888, 0, none, 0},
    {"ANDN", 0xCA, 0xCCCCCCCCCCCCCCCC, 0xAAAAAAAAAAAAAAAA, 0, 0x4444444444444444, 0, none, 0},
    {"NAND", 0xCC, 0xCCCCCCCCCCCCCCCC, 0xAAAAAAAAAAAAAAAA, 0, 0x7777777777777777, 0, none, 0},
    {"NXOR", 0xCE, 0xCCCCCCCCCCCCCCCC, 0xAAAAAAAAAAAAAAAA, 0, 0x9999999999999999, 0, none, 0},
    {"ORI", 0xC1, 0x100, 0xFF, 0, 0x1FF, 0, none, 0},
    {"ANDNI", 0xCB, 0xFFFF, 0x0F, 0, 0xFFF0, 0, none, 0},
    {"BDIF", 0xD0, 0x1020304001FF7F80, 0x2010104002017F7F, 0, 0x0010200000FE0001, 0, none, 0},
    {"WDIF", 0xD2, 0x1234567800018000, 0x0234567900027FFF, 0, 0x1000000000000001, 0, none, 0},
    {"TDIF", 0xD4, 0x0000000500000003, 0x0000000300000005, 0, 0x0000000200000000, 0, none, 0},
    {"ODIF larger", 0xD6, neg_one_octa, 1, 0, 0xFFFFFFFFFFFFFFFE, 0, none, 0},
    {"ODIF smaller", 0xD6, 3, 5, 0, 0, 0, none, 0},
    {"MUX", 0xD8, 0x1111111111111111, 0x2222222222222222, 0xFF00FF00FF00FF00,
     0x1122112211221122, 0, none, 0},
    {"SADD", 0xDA, 0xFFFFFFFF000000FF, 0x000000000000000F, 0, 36, 0, none, 0},
    {"MOR identity", 0xDC, 0x0123456789ABCDEF, 0x8040201008040201, 0, 0x0123456789ABCDEF, 0, none, 0},
    {"MOR reverse", 0xDC, 0x0123456789ABCDEF, 0x0102040810204080, 0, 0xEFCDAB8967452301, 0, none, 0},
    {"MOR gathers all bytes", 0xDC, 0x0102040810204080, 0xFF, 0, 0xFF, 0, none, 0},
    {"MOR of zero", 0xDC, 0, 0xFFFFFFFFFFFFFFFF, 0, 0, 0, none, 0},
    {"MORI", 0xDD, 0x0300000000000003, 0x81, 0, 0x03, 0, none, 0},
    {"MXOR cancels", 0xDE, 0x0303000000000000, 0xFF00, 0, 0, 0, none, 0},
    {"MXOR", 0xDE, 0x0103, 0x0000000000FF0000, 0, 0x0000000000020000, 0, none, 0},
};

// core_cycle is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second ::testing::Test base.
class arith_table : public core_cycle, public ::testing::WithParamInterface<arith_case> {};

// Runs one row of arith_cases. The checks go beyond the result, so that an instruction which
// computes x correctly but raises a stray event, stops or jumps still fails.
TEST_P(arith_table, result_side_register_and_events) {
  const arith_case& c = GetParam();
  g[200] = c.y;
  g[201] = c.z;
  // A row uses at most one of these two, so setting both spares the test from telling DIVU and MUX
  // apart.
  g[rD] = g[rM] = c.third;
  // A filler that is no row's expected result. Without it, a row expecting 0 could pass although
  // nothing was written.
  g[202] = 0x5555;
  bool immediate = c.op & 1;
  // The Z field holds either the constant itself or the number of the register that was loaded
  // with it.
  load({instr(c.op, 202, 200, immediate ? int(c.z) : 201)});
  step();
  EXPECT_EQ(g[202], c.x);
  EXPECT_EQ(events(), c.events);
  if (c.a_reg != none) {
    EXPECT_EQ(g[c.a_reg], c.a);
    // cycle.a is the copy kept in the cycle's own state, so it has to agree with the special
    // register.
    EXPECT_EQ(cycle.a, c.a);
  }
  EXPECT_FALSE(cycle.break_requested);
  // One tetra past #100: none of these instructions changes the flow of control.
  EXPECT_EQ(cycle.next_address, 0x104u);
}

INSTANTIATE_TEST_SUITE_P(all, arith_table, ::testing::ValuesIn(arith_cases),
                         [](const auto& info) {
                           // Test names may hold just letters, digits and underscores, so "DIV
                           // -7/2" becomes DIV__7_2.
                           std::string n = info.param.name;
                           // The characters go to isalnum as unsigned char because a negative char
                           // value would be undefined there.
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST_F(core_cycle, divu_matches_128_bit_division) {
  // Independent oracle: the host's 128-bit integers.
  const octabyte rds[] = {1, 0x123456789, 0x7FFFFFFFFFFFFFFF};
  // Together with rD these form dividends up to nearly 2^127, including low halves of all zeros
  // and all ones.
  const octabyte ys[] = {0, 0xFEDCBA9876543210, neg_one_octa};
  // Each divisor has its top bit set and so exceeds each value of rD. That keeps the quotient
  // within 64 bits and stays out of the special case for rD >= z.
  const octabyte zs[] = {0x8000000000000000, 0xFFFF00000001FFFF, 0x8000FFFF00000000};
  for (octabyte d : rds)
    for (octabyte y : ys)
      for (octabyte z : zs) {
        SetUp();
        g[rD] = d;
        g[200] = y;
        g[201] = z;
        load({instr(0x1E, 202, 200, 201)});
        step();
        // The cast comes before the shift because shifting a 64-bit value by 64 is undefined. The
        // shift binds tighter than the |, so y lands in the low half.
        unsigned __int128 n = (unsigned __int128)d << 64 | y;
        EXPECT_EQ(g[202], octabyte(n / z)) << std::hex << d << " " << y << " " << z;
        EXPECT_EQ(g[rR], octabyte(n % z));
      }
}

// The two events come from consecutive instructions: 2^62*4 is 2^64, which overflows, and then
// $200 is divided by an immediate 0.
TEST_F(core_cycle, mul_overflow_then_div_by_zero_raises_only_divide_check) {
  g[200] = 0x4000000000000000;
  g[201] = 4;
  load({instr(0x18, 202, 200, 201), instr(0x1D, 203, 200, 0)});
  step();
  EXPECT_EQ(events(), 0x40u);
  // Clears the overflow bit, so the next check sees just what the division raises.
  g[rA] = 0;
  step();
  EXPECT_EQ(events(), 0x80u);
  EXPECT_EQ(g[203], 0u);
  // Division by zero hands the dividend back as the remainder.
  EXPECT_EQ(g[rR], 0x4000000000000000u);
}

// The Y field is the minuend itself and not a register number. Read as a signed byte, 200 would be
// -56 and the NEGI row would give -57 instead of 199.
TEST_F(core_cycle, neg_takes_y_as_an_unsigned_byte) {
  struct {
    int op, y;
    octabyte z, x;
    tetra events;
  } cases[] = {
      {0x34, 0, min_int, min_int, 0x40},     // NEG $X,0,$Z overflows
      {0x34, 0, 5, minus(5), 0},
      {0x35, 200, 1, 199, 0},                // NEGI: y = 200, z = 1
      {0x36, 0, 1, neg_one_octa, 0},         // NEGU: no overflow ever
      {0x36, 0, min_int, min_int, 0},
      {0x37, 3, 5, minus(2), 0},             // NEGUI
  };
  for (const auto& k : cases) {
    SetUp();
    g[201] = k.z;
    // The register form finds z in $201; the immediate form carries the same value in its Z byte,
    // and g[201] is then irrelevant.
    load({instr(k.op, 202, k.y, (k.op & 1) ? int(k.z) : 201)});
    step();
    EXPECT_EQ(g[202], k.x) << k.op;
    EXPECT_EQ(events(), k.events) << k.op;
  }
}

// The low two opcode bits place the 16-bit constant: 0 shifts it by 48, 1 by 32, 2 by 16 and 3 by
// none. SETMH of 0x1234 therefore gives 0x1234 << 32.
TEST_F(core_cycle, wyde_immediates) {
  struct {
    int op, yz;
    octabyte old_x, x;
  } cases[] = {
      {0xE1, 0x1234, 0x5555, 0x0000123400000000},   // SETMH ignores the old $X
      {0xE0, 0xFFFF, 7, 0xFFFF000000000000},        // SETH
      {0xE3, 0x8000, 0, 0x8000},                    // SETL: no sign extension
      {0xE7, 0xFFFF, 1, 0x10000},                   // INCL adds 65535
      {0xE4, 0x0001, 0xFFFF000000000000, 0},        // INCH wraps silently
      {0xEA, 0x1234, 0xFF, 0x00000000123400FF},     // ORML
      {0xED, 0xFFFF, neg_one_octa, 0xFFFF0000FFFFFFFF},   // ANDNMH
  };
  for (const auto& k : cases) {
    SetUp();
    // The INC, OR and ANDN forms combine the constant with the old $X, while the SET forms must
    // discard it.
    g[202] = k.old_x;
    load({instr_yz(k.op, 202, k.yz)});
    step();
    EXPECT_EQ(g[202], k.x) << std::hex << k.op;
    // Holds for the INCH row as well, where 0xFFFF<<48 plus 1<<48 wraps to 0.
    EXPECT_EQ(events(), 0u);
  }
}

TEST_F(core_cycle, branches_and_their_guesses) {
  struct {
    const char* name;
    int op;
    // The value of the tested register, $200.
    octabyte b;
    // Whether the condition holds, regardless of what the opcode predicts.
    bool taken;
  } cases[] = {
      {"BN negative", 0x40, neg_one_octa, true},
      {"BN zero", 0x40, 0, false},
      {"BZ zero", 0x42, 0, true},
      {"BZ nonzero", 0x42, 9, false},
      {"BP positive", 0x44, 1, true},
      {"BP zero", 0x44, 0, false},
      {"BP negative", 0x44, min_int, false},
      {"BOD odd", 0x46, 3, true},
      {"BOD even", 0x46, 2, false},
      {"BNN zero", 0x48, 0, true},
      {"BNN negative", 0x48, minus(1), false},
      {"BNZ nonzero", 0x4A, min_int, true},
      {"BNP zero", 0x4C, 0, true},
      {"BNP positive", 0x4C, 5, false},
      {"BEV even", 0x4E, 0, true},
      {"BEV odd", 0x4E, neg_one_octa, false},
      {"PBZ zero", 0x52, 0, true},
      {"PBZ nonzero", 0x52, 1, false},
      {"PBN negative", 0x50, min_int, true},
      {"PBEV odd", 0x5E, 1, false},
  };
  for (int backward = 0; backward < 2; backward++)
    for (const auto& k : cases) {
      SetUp();
      g[200] = k.b;
      // The low opcode bit picks the backward form of the same condition, so each row is run
      // twice.
      int op = k.op | backward;
      // Forward by 2 tetras, or backward by 2 tetras.
      load({instr_yz(op, 200, backward ? 0xFFFE : 2)});
      step();
      // Opcodes 0x50 to 0x5F are the probable branches, predicted taken; 0x40 to 0x4F are
      // predicted not taken.
      bool predicted = (op & 0x10) != 0;
      bool good = k.taken == predicted;
      // Offsets count from the branch itself: #100+8 forward, and 0xFFFE-0x10000 = -2 tetras, so
      // #100-8, backward.
      octabyte target = backward ? 0xF8 : 0x108;
      EXPECT_EQ(cycle.next_address, k.taken ? target : 0x104) << k.name << backward;
      // The cycle reports the decision as 1 or 0 in the low half of x.
      EXPECT_EQ(lo_tetra(cycle.x), k.taken ? 1u : 0u) << k.name;
      EXPECT_EQ(cycle.guess_was_good, good) << k.name;
      EXPECT_EQ(cycle.good_guesses, good ? 1u : 0u) << k.name;
      EXPECT_EQ(cycle.bad_guesses, good ? 0u : 1u) << k.name;
      EXPECT_EQ(g[rC], good ? 1u : 3u) << k.name;   // 1 oop, 2 more for a bad guess
      EXPECT_EQ(g[200], k.b) << "a branch writes no register";
    }
}

// A bad guess's two oops are oops like the row's: added to the whole of
// rC, so that a carry out of the low tetra reaches the mems (the clock
// never runs backwards).
TEST_F(core_cycle, bad_guess_penalty_carries_into_rc_like_any_oop) {
  // Three oops are due, 1 for the branch and 2 for the bad guess: 0xFFFFFFFE+3 is 0x100000001, so
  // the high tetra goes from 7 to 8 and 1 stays below.
  g[rC] = 0x00000007FFFFFFFE;
  load({instr_yz(0x42, 200, 2)});   // BZ $200 with $200 = 0: taken, predicted not
  step();
  EXPECT_EQ(g[rC], 0x0000000800000001u);
}

// When the condition on $Y fails, the CS forms leave $X alone and the ZS forms clear it.
TEST_F(core_cycle, conditional_sets) {
  struct {
    const char* name;
    int op;
    octabyte y, z;
    octabyte x;
  } cases[] = {
      {"CSZ nonzero keeps $X", 0x62, 5, 99, 0x77},
      {"CSZ zero sets", 0x62, 0, 99, 99},
      {"CSNI negative", 0x61, minus(1), 200, 200},
      {"CSP zero keeps", 0x64, 0, 99, 0x77},
      {"CSODI odd", 0x67, 1, 3, 3},
      {"CSNN negative keeps", 0x68, min_int, 99, 0x77},
      {"CSEV even", 0x6E, 4, 99, 99},
      {"ZSZ nonzero clears", 0x72, 5, 99, 0},
      {"ZSZ zero sets", 0x72, 0, 99, 99},
      {"ZSNPI negative", 0x7D, minus(7), 9, 9},
      {"ZSP positive", 0x74, 1, 99, 99},
      {"ZSEV odd clears", 0x7E, 1, 99, 0},
  };
  for (const auto& k : cases) {
    SetUp();
    g[200] = k.y;
    g[201] = k.z;
    // A nonzero old value is what separates a kept $X from a cleared one.
    g[202] = 0x77;
    load({instr(k.op, 202, 200, (k.op & 1) ? int(k.z) : 201)});
    step();
    EXPECT_EQ(g[202], k.x) << k.name;
  }
}

TEST_F(core_cycle, jumps_and_relative_addresses) {
  struct {
    const char* name;
    tetra inst;
    // The address that follows, and what $202 holds afterwards; the jumps must leave it at the
    // filler 0x5555.
    octabyte next, x202;
  } cases[] = {
      {"JMP forward", 0xF0000010, 0x140, 0x5555},
      {"JMPB by one", 0xF1FFFFFF, 0xFC, 0x5555},
      {"JMPB farthest", 0xF1000000, octabyte(0x100) - 0x4000000, 0x5555},
      {"GETA", instr_yz(0xF4, 202, 3), 0x104, 0x10C},
      {"GETAB", instr_yz(0xF5, 202, 0xFFFF), 0x104, 0xFC},
  };
  // Addresses are relative to the instruction at #100. JMP with 0x10 lands at #100+4*16 = #140.
  // The backward form subtracts 2^24 tetras, so 0xFFFFFF means one tetra back and 0 means
  // 0x4000000 bytes back, which wraps below zero as an unsigned address.
  for (const auto& k : cases) {
    SetUp();
    g[202] = 0x5555;
    load({k.inst});
    step();
    EXPECT_EQ(cycle.next_address, k.next) << k.name;
    EXPECT_EQ(g[202], k.x202) << k.name;
  }
}

TEST_F(core_cycle, go_links_and_jumps_through_the_old_register) {
  // X and Y name the same register, so the target 0x300+8 must be computed before the return
  // address #104 overwrites it.
  g[200] = 0x300;
  load({instr(0x9F, 200, 200, 8)});   // GOI $200,$200,8
  step();
  EXPECT_EQ(cycle.next_address, 0x308u);
  EXPECT_EQ(g[200], 0x104u);
  EXPECT_EQ(g[rC], 3u);   // GO costs 3 oops
}

}  // namespace
