// The register stack: subroutine calls hide the caller's locals behind a
// hole register, POP brings them back with the results, and SAVE/UNSAVE
// move the whole register state to and from the memory stack at rS.
// Hidden ring entries go to memory one octabyte at a time (spill_one) when
// the ring is full and come back (fill_one) when POP needs them.
#include "core/register_stack.h"

#include <cstdio>
#include <iterator>

#include "core/machine.h"
#include "core/opcodes.h"
#include "core/semantics.h"
#include "core/services.h"
#include "core/simulator_core.h"
#include "core/watched_memory.h"
#include "core/special.h"
#include "memory/memory.h"
#include "base/options.h"

namespace {

// The notes printed under -r, before the instruction's own trace line.
const char spill_note[] = "             M8[#%08x%08x]=l[%d]=#%08x%08x, rS+=8\n";
const char fill_note[] = "             rS-=8, l[%d]=M8[#%08x%08x]=#%08x%08x\n";
const char save_global_note[] = "             M8[#%08x%08x]=g[%d]=#%08x%08x, rS+=8\n";
const char save_special_note[] = "             M8[#%08x%08x]=%s=#%08x%08x, rS+=8\n";
const char unsave_status_note[] = "             (rG,rA)=M8[#%08x%08x]=#%08x%08x\n";
const char unsave_special_note[] = "             rS-=8, %s=M8[#%08x%08x]=#%08x%08x\n";
const char unsave_global_note[] = "             rS-=8, g[%d]=M8[#%08x%08x]=#%08x%08x\n";
const char status_name[] = "(rG,rA)";

// The special registers that SAVE stores after the globals, in order;
// UNSAVE loads them in the reverse order.
constexpr special_register saved_specials[] = {rB, rD, rE, rH, rJ, rM, rR,
                                               rP, rW, rX, rY, rZ};

// Memory traffic of the register stack, with the breakpoint rule. rS is a
// multiple of 8, so both tetras of an octabyte lie in one chunk and one
// lookup finds them; another address is looked up tetra by tetra.
void octa_records(simulator_core& s, octabyte address, memory_flag breakpoint, tetra*& hi, tetra*& lo) {
  hi = touch_tetra(s, address, breakpoint);
  if ((address & 7) == 0) {
    lo = hi + 1;
    note_breakpoint(s.cycle, tetra_flags(chunk_of(s.memory, address), address + 4), breakpoint);
  } else {
    lo = touch_tetra(s, address + 4, breakpoint);
  }
}

octabyte read_octa(simulator_core& s, octabyte address) {
  tetra *hi, *lo;
  octa_records(s, address, read_break, hi, lo);
  return make_octa(*hi, *lo);
}

void write_octa(simulator_core& s, octabyte address, octabyte value) {
  tetra *hi, *lo;
  octa_records(s, address, write_break, hi, lo);
  *hi = hi_tetra(value);
  *lo = lo_tetra(value);
}

// A note under -r: the instruction becomes traced, and its source line
// comes first whether or not the listing is on.
bool begin_note(simulator_core& s) {
  if (!s.options.trace_register_stack) return false;
  cycle_state& c = s.cycle;
  c.tracing = true;
  if (c.current_line != 0) s.services->show_source_line(s, c.current_file, c.current_line);
  return true;
}

bool ring_is_full(const machine_state& m) {
  return m.ring_origin + tetra(m.L) - m.ring_base == tetra(m.local_ring_size);
}

// Stores one octabyte of SAVE's register image at rS; rS += 8.
void save_octa(simulator_core& sim, octabyte value, int global, const char* name) {
  octabyte& s = sim.machine.g[rS];
  write_octa(sim, s, value);
  if (begin_note(sim)) {
    if (name)
      std::fprintf(sim.streams.out, save_special_note, hi_tetra(s), lo_tetra(s), name,
                   hi_tetra(value), lo_tetra(value));
    else
      std::fprintf(sim.streams.out, save_global_note, hi_tetra(s), lo_tetra(s), global,
                   hi_tetra(value), lo_tetra(value));
  }
  s += 8;
  sim.machine.ring_base += 1;
}

// Loads one octabyte of UNSAVE's register image: rS -= 8 first.
octabyte unsave_octa(simulator_core& sim, int global, const char* name) {
  octabyte& s = sim.machine.g[rS];
  s -= 8;
  octabyte value = read_octa(sim, s);
  if (begin_note(sim)) {
    if (name)
      std::fprintf(sim.streams.out, unsave_special_note, name, hi_tetra(s), lo_tetra(s),
                   hi_tetra(value), lo_tetra(value));
    else
      std::fprintf(sim.streams.out, unsave_global_note, global, hi_tetra(s), lo_tetra(s),
                   hi_tetra(value), lo_tetra(value));
  }
  return value;
}

// PUSHJ, PUSHJB, PUSHGO, PUSHGOI once the target is set.
void push(simulator_core& s) {
  machine_state& m = s.machine;
  cycle_state& c = s.cycle;
  int x = c.xx;
  if (x >= m.L) {
    if (ring_is_full(m)) spill_one(s);
    x = m.L;
    set_rL(m, m.L + 1);
  }
  tetra hole = ring_index(m, x);
  m.l[hole] = octabyte(x);
  // The left part "l[hole]=X, " is composed only if the line is printed.
  c.lhs_kind = lhs_push;
  c.lhs_ring_index = hole;
  c.lhs_register = byte(x);
  m.g[rJ] = c.instruction_address + 4;
  c.x = m.g[rJ];
  int callee_L = m.L - 1 - x;
  m.ring_origin += tetra(x + 1);
  m.g[rO] += 8 * octabyte(x + 1);
  c.b = m.g[rO];
  set_rL(m, callee_L);
  c.a = octabyte(callee_L);
}

void pop(simulator_core& s) {
  machine_state& m = s.machine;
  cycle_state& c = s.cycle;
  int x = c.xx;
  octabyte main_result = 0;
  if (x != 0 && x <= m.L) main_result = m.l[ring_index(m, x - 1)];
  if (lo_tetra(m.g[rS]) == lo_tetra(m.g[rO])) fill_one(s);
  tetra hole = (m.ring_origin - 1) & m.local_ring_mask;
  int k = int(m.l[hole] & 0xFF);
  while (m.ring_origin - m.ring_base <= tetra(k)) fill_one(s);
  int new_L = x <= m.L ? k + x : k + 1 + m.L;
  if (new_L > m.G) new_L = m.G;
  if (new_L > k) {
    m.l[hole] = main_result;
    // The left part "l[hole]=#result, " is composed only if the line is printed.
    c.lhs_kind = lhs_pop;
    c.lhs_ring_index = hole;
    c.lhs_value = main_result;
  }
  c.y = m.g[rJ];
  c.z = 4 * octabyte(tetra(c.yz) & 0xFFFF);
  c.next_address = c.y + c.z;
  m.ring_origin -= tetra(k + 1);
  m.g[rO] -= 8 * octabyte(k + 1);
  c.b = m.g[rO];
  set_rL(m, new_L);
  c.a = octabyte(new_L);
}

refusal save(simulator_core& s) {
  machine_state& m = s.machine;
  cycle_state& c = s.cycle;
  if (c.xx < m.G || c.yy != 0 || c.zz != 0) return refused_illegal;
  if (ring_is_full(m)) spill_one(s);
  int locals = m.L;
  m.l[ring_index(m, locals)] = octabyte(locals);
  m.ring_origin += tetra(locals + 1);
  m.g[rO] += 8 * octabyte(locals + 1);
  set_rL(m, 0);
  while (lo_tetra(m.g[rO]) != lo_tetra(m.g[rS])) spill_one(s);
  for (int k = m.G; k < 256; k++) save_octa(s, m.g[k], k, nullptr);
  for (special_register r : saved_specials)
    save_octa(s, m.g[r], 0, special_register_names[r]);
  octabyte status = (octabyte(m.G) << 56) | lo_tetra(m.g[rA]);
  save_octa(s, status, 0, status_name);
  m.ring_origin = m.ring_base;
  m.g[rO] = m.g[rS];
  c.x = m.g[rS] - 8;
  return performed;
}

refusal unsave(simulator_core& sim) {
  machine_state& m = sim.machine;
  cycle_state& c = sim.cycle;
  if (c.xx != 0 || c.yy != 0) return refused_illegal;
  c.z &= ~octabyte(7);
  octabyte& s = m.g[rS];
  s = c.z;   // rS = z + 8, then rS -= 8 before the first load
  octabyte status = read_octa(sim, s);
  if (begin_note(sim))
    std::fprintf(sim.streams.out, unsave_status_note, hi_tetra(s), lo_tetra(s),
                 hi_tetra(status), lo_tetra(status));
  // A global threshold below 32 cannot come from SAVE; it would have the
  // loads below run into the special registers. Such an image keeps the
  // smallest legal threshold instead.
  int new_G = int(status >> 56);
  if (new_G < 32) new_G = 32;
  c.x = octabyte(new_G);
  set_rA(m, lo_tetra(status) & 0x3FFFF);
  for (int i = int(std::size(saved_specials)) - 1; i >= 0; i--) {
    special_register r = saved_specials[i];
    m.g[r] = unsave_octa(sim, 0, special_register_names[r]);
  }
  for (int k = 255; k >= new_G; k--) m.g[k] = unsave_octa(sim, k, nullptr);
  m.ring_base = lo_tetra(s) / 8;
  fill_one(sim);
  int k = int(m.l[m.ring_base & m.local_ring_mask] & 0xFF);
  for (int i = 0; i < k; i++) fill_one(sim);
  m.ring_origin = m.ring_base;
  m.g[rO] = s;
  set_rG(m, new_G);
  set_rL(m, k < new_G ? k : new_G);
  c.a = octabyte(m.L);
  return performed;
}

}  // namespace

void spill_one(simulator_core& sim) {
  machine_state& m = sim.machine;
  tetra i = m.ring_base & m.local_ring_mask;
  octabyte& s = m.g[rS];
  octabyte value = m.l[i];
  write_octa(sim, s, value);
  if (begin_note(sim))
    std::fprintf(sim.streams.out, spill_note, hi_tetra(s), lo_tetra(s), int(i), hi_tetra(value),
                 lo_tetra(value));
  s += 8;
  m.ring_base += 1;
}

void fill_one(simulator_core& sim) {
  machine_state& m = sim.machine;
  m.ring_base -= 1;
  octabyte& s = m.g[rS];
  s -= 8;
  tetra i = m.ring_base & m.local_ring_mask;
  octabyte value = read_octa(sim, s);
  m.l[i] = value;
  if (begin_note(sim))
    std::fprintf(sim.streams.out, fill_note, int(i), hi_tetra(s), lo_tetra(s), hi_tetra(value),
                 lo_tetra(value));
}

refusal perform_register_stack(simulator_core& s) {
  cycle_state& c = s.cycle;
  switch (c.op) {
    case opcode_named("PUSHJ"): case opcode_named("PUSHJB"):   // to the relative target
      c.next_address = c.z;
      push(s);
      return performed;
    case opcode_named("PUSHGO"): case opcode_named("PUSHGOI"):   // to y + z
      c.next_address = c.w;
      push(s);
      return performed;
    case opcode_named("POP"):
      pop(s);
      return performed;
    case opcode_named("SAVE"):
      return save(s);
    case opcode_named("UNSAVE"):
      return unsave(s);
  }
  return refused_illegal;
}
