// The register stack: subroutine calls hide the caller's locals behind a
// hole register, POP brings them back with the results, and SAVE and
// UNSAVE move the whole register state to and from the memory stack at
// rS. Hidden ring entries go to memory one octabyte at a time (spill_one)
// when the ring is full and come back (fill_one) when POP needs them.
#pragma once
#include "core/machine.h"
#include "core/opcodes.h"
#include "core/semantics.h"

struct simulator_core;

// Stores the oldest hidden ring entry (at ring_base) at rS; rS += 8.
// The cycle calls it before taking a new local when the ring is full.
void spill_one(simulator_core& s);

// Brings back the entry below ring_base from rS - 8; rS -= 8.
void fill_one(simulator_core& s);

// SAVE and UNSAVE, which only the full cycle performs: the fields are the
// cycle's, the values o.
refusal save(simulator_core& s, operands& o);
refusal unsave(simulator_core& s, operands& o);

namespace register_stack_semantics {

// PUSHJ, PUSHJB, PUSHGO, PUSHGOI once the target is set: $X becomes the
// hole (made local first when it is not), holding X; the callee's locals
// are the caller's above it.
template <class E>
[[gnu::always_inline]] inline outcome push(E& e, operands& o) {
  int k = e.xx();
  if (k >= e.L()) {
    if (e.ring_full()) NEED(e.spill_one());
    k = e.L();
    e.set_L(k + 1);
  }
  e.ring(e.origin() + tetra(k)) = octabyte(k);
  e.lhs_push(e.origin() + tetra(k), k);
  o.x = e.instruction_address() + 4;
  e.set_special(rJ, o.x);
  const int callee_L = e.L() - 1 - k;
  e.move_origin(k + 1);
  o.b = e.special(rO);
  e.set_L(callee_L);
  o.a = octabyte(callee_L);
  return performed;
}

}  // namespace register_stack_semantics

template <byte op, class E>
[[gnu::always_inline]] inline outcome register_stack_meaning(E& e, operands& o) {
  using namespace register_stack_semantics;
  constexpr instruction_family this_family = family_register_stack;
  [[maybe_unused]] auto& [x, y, z, a, b, w] = o;

  if constexpr (false) {
  }
  MEANING(PUSHGO, PUSHGOI) {   // to y + z
    e.jump(w);
    return push(e, o);
  }
  MEANING(PUSHJ, PUSHJB) {   // to the relative target
    e.jump(z);
    return push(e, o);
  }
  MEANING(POP, POP) {   // back to rJ + 4 YZ, keeping X results
    const int kept = e.xx();
    const octabyte main_result = kept != 0 && kept <= e.L() ? e.local(kept - 1) : 0;
    if (lo_tetra(e.special(rS)) == lo_tetra(e.special(rO))) NEED(e.fill_one());
    const tetra hole = e.origin() - 1;
    const int k = int(e.ring(hole) & 0xFF);   // the caller's locals below the hole
    while (e.origin() - e.base() <= tetra(k)) NEED(e.fill_one());
    int new_L = kept <= e.L() ? k + kept : k + 1 + e.L();
    if (new_L > e.G()) new_L = e.G();
    if (new_L > k) {
      e.ring(hole) = main_result;
      e.lhs_pop(hole, main_result);
    }
    y = e.special(rJ);
    z = 4 * octabyte(tetra(e.yz()) & 0xFFFF);
    e.jump(y + z);
    e.move_origin(-(k + 1));
    b = e.special(rO);
    e.set_L(new_L);
    a = octabyte(new_L);
  }
  MEANING(SAVE, SAVE) { return save(e.sim(), o); }
  MEANING(UNSAVE, UNSAVE) { return unsave(e.sim(), o); }
  else static_assert(no_meaning_for<op>, "a row of the register-stack family has no meaning");
  return performed;
}
