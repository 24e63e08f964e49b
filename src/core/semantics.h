// What an instruction means, written once for both engines.
//
// Each family's file (integer_semantics.h, floating.h, memory_access.h,
// register_stack.h, special.h) holds one function template
//
//   template <byte op, class E> outcome FAMILY_meaning(E& e, operands& o)
//
// whose body is a chain of MEANING(FIRST, LAST) { ... } entries, one per
// group of rows that mean the same thing (by their names in the opcode
// table); `op` is the opcode, a constant. A body reads and writes the
// instruction's values (x, y, z, a, b, w: what the trace shows, gathered
// and written back by the engine) and reaches everything else through
// the engine `e`, whose type gives each primitive its own meaning:
//
//   the cycle's (cycle_steps.h): the simulator's records, with the
//     breakpoint rule, the -r notes and everything the trace line shows;
//   the untraced engine's (blocks.cpp): the run's locals, with nothing
//     recorded for a trace; a primitive that cannot be done there without
//     the full cycle says so and the instruction goes to the full cycle.
//
// The primitives of an engine:
//   fields        e.xx(), e.yy(), e.zz() (the bytes X, Y, Z), e.yz() (the
//                 low 16 bits)
//   control       e.raise(bits)        exception bits (rA's enable layout)
//                 e.jump(target)       the next instruction's address
//                 e.next_address()     the address after this instruction
//                 e.instruction_address()
//                 e.guess(good)        a branch's guess, scored
//   registers     e.special(r), e.set_special(r, v)  plain special registers
//                 e.put_special(r, v)  PUT's rules (rG, rL, rA, refusals)
//                 e.L(), e.G(), e.local(k), e.ring(counter), e.origin(),
//                 e.base(), e.ring_full(), e.set_L(n), e.move_origin(n)
//                 e.spill_one(), e.fill_one()   (false: not here)
//   memory        e.tetra_to_read(w), e.octa_to_read(w), e.tetra_to_write(w),
//                 e.octa_to_write(w)   the data (null: not here), with the
//                                      breakpoint rule
//                 e.shown_octa(w)      the octabyte at w, for the trace only
//   floating      e.rounding_mode(), e.rounding_used(r)
//   trace only    e.rhs(format), e.lhs_push(hole, x), e.lhs_pop(hole, v),
//                 e.old_rL(n)
//   full cycle    e.sim(): the simulator, for the instructions that only
//                 the full cycle performs (TRAP, RESUME, SAVE, UNSAVE)
//
// The order inside a body matters to the untraced engine, which may give
// an instruction to the full cycle part way: a body raises exceptions and
// gives up (NEED, MEMORY) before any effect that the full cycle would not
// repeat to the same result. Memory stores and special-register writes
// that depend only on the operands may come first, and so may spills and
// fills, which converge; $X is written by the engine after the body.
#pragma once
#include "arith/octabyte.h"
#include "core/opcodes.h"

// How an instruction ended.
enum refusal : int {
  performed = 0,
  refused_illegal,
  refused_privileged,
  not_here,   // the untraced engine leaves it to the full cycle
};
using outcome = refusal;

// The values of one instruction, as the trace line shows them.
struct operands {
  octabyte x = 0, y = 0, z = 0, a = 0, b = 0, w = 0;
};

// The body that follows is the meaning of the rows FIRST to LAST, which
// must exist and lie in the family of the function.
#define MEANING(first, last) \
  else if constexpr (meaning_covers(op, #first, #last, this_family))

// The untraced engine gives the instruction to the full cycle unless
// `condition` holds (in the full cycle it always does).
#define NEED(condition)                   \
  do {                                    \
    if (!(condition)) [[unlikely]]        \
      return not_here;                    \
  } while (0)
// A pointer to the data an access needs, or the full cycle.
#define MEMORY(name, access) \
  auto* const name = (access); \
  NEED(name != nullptr)

// Reached only by a row of a family that has no meaning for it.
template <byte op>
constexpr bool no_meaning_for = false;

// Not a constant expression: a MEANING whose rows are out of order or of
// another family does not compile.
bool meaning_rows_are_wrong();

constexpr bool meaning_covers(byte op, const char* first, const char* last,
                              instruction_family family) {
  const int f = find_opcode(first), l = find_opcode(last);
  if (f < 0 || l < 0 || f > l) return meaning_rows_are_wrong();
  for (int k = f; k <= l; k++)
    if (opcode_table[k].family != family) return meaning_rows_are_wrong();
  return op >= f && op <= l;
}
