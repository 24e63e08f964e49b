// The register stack: subroutine calls hide the caller's locals behind a
// hole register, POP brings them back with the results, and SAVE/UNSAVE
// move the whole register state to and from the memory stack at rS.
// Hidden ring entries go to memory one octabyte at a time (spill_one) when
// the ring is full and come back (fill_one) when POP needs them.
#include "core/register_stack.h"

#include <cstdio>
#include <iterator>

#include "core/history.h"
#include "core/machine.h"
#include "core/opcodes.h"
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
octabyte read_octa(simulator_core& s, octabyte address) {
  if ((address & 7) == 0) {
    const tetra* t = tetra_to_read(s, address, 2);
    return make_octa(t[0], t[1]);
  }
  const tetra hi = *tetra_to_read(s, address);
  return make_octa(hi, *tetra_to_read(s, address + 4));
}

void write_octa(simulator_core& s, octabyte address, octabyte value) {
  if ((address & 7) == 0) {
    tetra* t = tetra_to_write(s, address, 2);
    t[0] = hi_tetra(value);
    t[1] = lo_tetra(value);
    return;
  }
  *tetra_to_write(s, address) = hi_tetra(value);
  *tetra_to_write(s, address + 4) = lo_tetra(value);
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

}  // namespace

refusal save(simulator_core& s, operands& o) {
  machine_state& m = s.machine;
  const cycle_state& c = s.cycle;
  if (c.xx < m.G || c.yy != 0 || c.zz != 0) return refused_illegal;
  if (ring_is_full(m)) spill_one(s);
  int locals = m.L;
  note_register(m, m.l[ring_index(m, locals)]);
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
  o.x = m.g[rS] - 8;
  return performed;
}

refusal unsave(simulator_core& sim, operands& o) {
  machine_state& m = sim.machine;
  const cycle_state& c = sim.cycle;
  if (c.xx != 0 || c.yy != 0) return refused_illegal;
  o.z &= ~octabyte(7);
  octabyte& s = m.g[rS];
  s = o.z;   // rS = z + 8, then rS -= 8 before the first load
  octabyte status = read_octa(sim, s);
  if (begin_note(sim))
    std::fprintf(sim.streams.out, unsave_status_note, hi_tetra(s), lo_tetra(s),
                 hi_tetra(status), lo_tetra(status));
  // A global threshold below 32 cannot come from SAVE; it would have the
  // loads below run into the special registers. Such an image keeps the
  // smallest legal threshold instead.
  int new_G = int(status >> 56);
  if (new_G < 32) new_G = 32;
  o.x = octabyte(new_G);
  set_rA(m, lo_tetra(status) & 0x3FFFF);
  for (int i = int(std::size(saved_specials)) - 1; i >= 0; i--) {
    special_register r = saved_specials[i];
    m.g[r] = unsave_octa(sim, 0, special_register_names[r]);
  }
  for (int k = 255; k >= new_G; k--) {
    const octabyte value = unsave_octa(sim, k, nullptr);
    note_register(m, m.g[k]);
    m.g[k] = value;
  }
  m.ring_base = lo_tetra(s) / 8;
  fill_one(sim);
  int k = int(m.l[m.ring_base & m.local_ring_mask] & 0xFF);
  for (int i = 0; i < k; i++) fill_one(sim);
  m.ring_origin = m.ring_base;
  m.g[rO] = s;
  set_rG(m, new_G);
  set_rL(m, k < new_G ? k : new_G);
  o.a = octabyte(m.L);
  return performed;
}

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
  note_register(m, m.l[i]);
  m.l[i] = value;
  if (begin_note(sim))
    std::fprintf(sim.streams.out, fill_note, int(i), hi_tetra(s), lo_tetra(s), hi_tetra(value),
                 lo_tetra(value));
}
