// The untraced instruction path allocates nothing and prints nothing: a
// program that calls deep enough to spill and fill the ring, stores, loads,
// adds floats and raises an event runs to its Halt while every allocation
// through operator new is counted.
#include <cstdlib>
#include <new>

#include "core_fixture.h"

namespace {
bool counting = false;
long allocations = 0;
}  // namespace

// Replacements for the whole test program; they only count while asked to.
// (The compiler takes the free below for a mismatch with the new that it
// sees inlined; here they are the same allocator.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (counting) allocations++;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The form that does not throw (the standard library's temporary buffers)
// takes the same allocator, so that the deletes above match it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (counting) allocations++;
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
#pragma GCC diagnostic pop

namespace {

constexpr int SETL = 0xE3, PUSHJ = 0xF2, PUSHJB = 0xF3, POP = 0xF8, STOI = 0xAD, LDOI = 0x8D;
constexpr int FADD = 0x04, DIV = 0x1C, SUBI = 0x25, PBNZB = 0x5B, BZ = 0x42, TRAP = 0x00;
constexpr int GET = 0xFE, PUT = 0xF6;

using hot_path = stack_test;

TEST_F(hot_path, untraced_instructions_allocate_and_print_nothing) {
  // Main: 200 times, call Sub to a depth of 300 (three ring entries per
  // level, so the 256-entry ring spills on the way down and fills on the way
  // up), store and load an octabyte, add floats, divide by zero (an event).
  load({
      instr_yz(SETL, 0, 200),          // #100        $0 = 200
      instr_yz(SETL, 253, 300),        // #104 Loop   $253 = depth
      instr_yz(PUSHJ, 1, 0x3E),        // #108        PUSHJ $1,Sub (#200)
      instr(STOI, 0, 254, 0),          // #10C        M8[$254] = $0
      instr(LDOI, 2, 254, 0),          // #110        $2 = M8[$254]
      instr(FADD, 3, 3, 2),            // #114
      instr(DIV, 4, 0, 5),             // #118        $4 = $0 / 0
      instr(SUBI, 0, 0, 1),            // #11C
      instr_yz(PBNZB, 0, 0x10000 - 7), // #120        back to Loop
      instr(TRAP, 0, 0, 0),            // #124        Halt
  });
  place(0x200, {
      instr(SUBI, 253, 253, 1),        // #200 Sub
      instr_yz(BZ, 253, 4),            // #204        to Base
      instr(GET, 1, 0, rJ),            // #208        keep the return address
      instr_yz(PUSHJB, 5, 0x10000 - 3),// #20C        PUSHJ $5,Sub
      instr(PUT, rJ, 0, 1),            // #210
      instr_yz(POP, 0, 0),             // #214 Base   POP 0,0
  });
  g[254] = 0x2000000000000000;
  find_tetra(g[254]);   // the data and stack chunks exist before counting
  find_tetra(stack_base + 8 * 1000);
  g[rI] = 0;            // counts down past zero only after 2^64 instructions

  // The counter sees what it should.
  allocations = 0;
  counting = true;
  int* volatile probe = new int(1);
  counting = false;
  delete probe;
  ASSERT_EQ(allocations, 1);

  ::testing::internal::CaptureStdout();
  allocations = 0;
  counting = true;
  octabyte deepest = 0;
  long performed = 0;
  while (!cycle.halted && performed < 1000000) {
    perform_instruction();
    performed++;
    if (g[rS] > deepest) deepest = g[rS];
  }
  counting = false;
  const std::string out = ::testing::internal::GetCapturedStdout();

  EXPECT_TRUE(cycle.halted);
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(out, "");
  // The run did spill: with three entries a level, well over 256 were in
  // use at the deepest point.
  EXPECT_GT(deepest, stack_base + 8 * (3 * 300 - 256 - 8));
  EXPECT_EQ(g[rS], g[rO]) << "every spilled entry came back";
  EXPECT_EQ(local(0), 0u) << "the loop ran out";
  EXPECT_EQ(events(), 0x80u) << "the divide check is an event";
  // The first SETL, 200 rounds of the loop's eight and Sub's levels, and the
  // Halt. Each level performs SUBI, BZ, GET, PUSHJ, PUT and POP; the deepest
  // only SUBI, BZ and POP.
  const tetra sub_instructions = 299 * 6 + 3;
  EXPECT_EQ(lo_tetra(g[rU]), 1 + 200 * (8 + sub_instructions) + 1);
}

}  // namespace
