// The steps of the instruction cycle, inline so that the run loop's loop
// holds the whole cycle of an instruction fetched from memory (the common
// case); the rare steps stay out of line in cycle.cpp.
#pragma once
#include "core/dispatch.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "core/services.h"
#include "core/simulator_core.h"
#include "core/special.h"
#include "memory/memory.h"
#include "base/options.h"

namespace cycle_steps {

// Instructions are fetched from the text segment only.
constexpr octabyte first_privileged_instruction = data_segment;

// Out of line, in cycle.cpp.
void make_local(simulator_core& s, int xx);
void refuse(simulator_core& s, refusal outcome);
void handle_exceptions(simulator_core& s);
void perform_inserted_instruction(simulator_core& s);

// Fetching from memory: the instruction's tetra is counted, and its
// breakpoint and trace bits decide whether it is traced.
[[gnu::always_inline]] inline void fetch_from_memory(simulator_core& s) {
  cycle_state& c = s.cycle;
  memory_state& m = s.memory;
  const octabyte address = c.instruction_address = c.next_address;
  // The fetch's own chunk never lies in the frame buffer (whose lookups
  // ask for a repaint), so one comparison of keys decides.
  memory_chunk* chunk = m.fetch_chunk;
  if (chunk == nullptr || chunk->key != (address & ~octabyte(chunk_bytes - 1))) [[unlikely]] {
    chunk = chunk_of(m, address);
    note_frame_access(m, address);
    if (chunk->book == nullptr) allocate_book(m, chunk);
    if (hi_tetra(address) != frame_buffer_hi) m.fetch_chunk = chunk;
  }
  const int i = tetra_index(address);
  memory_tetra* t = &chunk->book[i];
  c.current_instruction = chunk->data[i];
  c.current_file = t->file;
  c.current_line = t->line;
  const tetra count = ++t->count;
  const byte flags = t->flags;
  if (flags & exec_break) c.break_requested = true;
  // Three cheap tests, combined without branches.
  c.tracing = c.break_requested | ((flags & trace_point) != 0) |
              (count <= s.options.trace_count_limit);
  c.next_address = address + 4;
}

// An instruction inserted by RESUME comes from rX and counts as being at
// the address before the one it resumes.
[[gnu::always_inline]] inline void fetch_inserted(simulator_core& s) {
  cycle_state& c = s.cycle;
  c.instruction_address = c.next_address - 4;
  c.current_instruction = lo_tetra(s.machine.g[rX]);
}

// What decoding finds in the instruction. The operands are gathered in
// locals and stored once, so that no step waits on a value it has just
// written to the cycle state.
struct decoded_instruction {
  byte op, xx, yy, zz;
  std::int32_t yz;
  const opcode_info* row;
  byte flags;
  octabyte y = 0, z = 0, b = 0;
};

// The fields, and the cycle's record of this instruction started afresh.
[[gnu::always_inline]] inline decoded_instruction decode(simulator_core& s) {
  cycle_state& c = s.cycle;
  const tetra inst = c.current_instruction;
  decoded_instruction d{byte(inst >> 24), byte(inst >> 16), byte(inst >> 8), byte(inst),
                        std::int32_t(inst & 0xFFFF), nullptr, 0};
  d.row = &opcode_table[d.op];
  d.flags = d.row->flags;
  c.op = d.op;
  c.xx = d.xx;
  c.yy = d.yy;
  c.zz = d.zz;
  c.x = c.a = 0;
  c.instruction_exceptions = 0;
  c.lhs_text = "";
  c.lhs_kind = lhs_none;
  c.old_rL = s.machine.L;
  return d;
}

// A relative address: y is the next instruction, z the target, which the
// odd member of a pair reaches backward.
[[gnu::always_inline]] inline void resolve_relative(cycle_state& c, decoded_instruction& d) {
  if (!(d.flags & relative_address)) return;
  if (has_long_offset(d.op)) {
    d.yz = std::int32_t(c.current_instruction & 0xFFFFFF);
    if (is_odd_of_pair(d.op)) d.yz -= 0x1000000;
  } else if (is_odd_of_pair(d.op)) {
    d.yz -= 0x10000;
  }
  d.y = c.next_address;
  d.z = c.instruction_address + octabyte(std::int64_t(d.yz) * 4);
}

// The operands of an instruction that RESUME inserts with rY and rZ
// (kind 1), or as "set $X to rZ" (kind 2: an ORI raising rX's exceptions).
[[gnu::always_inline]] inline void gather_inserted_operands(simulator_core& s, decoded_instruction& d) {
  cycle_state& c = s.cycle;
  const octabyte* g = s.machine.g;
  if (c.resume_kind == 1) {
    d.y = g[rY];
    d.z = g[rZ];
  } else {
    d.op = opcode_named("ORI");
    c.op = d.op;
    d.row = &opcode_table[d.op];
    d.flags = x_destination;
    d.y = g[rZ];
    d.z = 0;
    c.instruction_exceptions = hi_tetra(g[rX]) & 0xFF00;
  }
}

// The operands through the register rule, in the order the flags say.
[[gnu::always_inline]] inline void gather_operands(const machine_state& m, decoded_instruction& d) {
  if (d.flags & x_source) d.b = register_value(m, d.xx);
  if (d.row->third) d.b = m.g[d.row->third];
  if (d.flags & z_immediate) {
    d.z = d.zz;
  } else if (d.flags & z_register) {
    d.z = register_value(m, d.zz);
  } else if (d.row->family == family_wyde_immediate) {
    d.z = octabyte(tetra(d.yz)) << (48 - 16 * (d.op & 3));
    d.y = d.b;
  }
  if (d.flags & y_immediate) {
    d.y = d.yy;
  } else if (d.flags & y_register) {
    d.y = register_value(m, d.yy);
  }
}

// $X as a place to write, made local first when it is marginal; null for
// an instruction without a destination.
[[gnu::always_inline]] inline octabyte* bind_destination(simulator_core& s, const decoded_instruction& d) {
  cycle_state& c = s.cycle;
  machine_state& m = s.machine;
  if (!(d.flags & x_destination)) return nullptr;
  c.lhs_register = d.xx;
  if (d.xx >= m.G) {
    c.lhs_kind = lhs_global;
    return &m.g[d.xx];
  }
  if (d.xx >= m.L) [[unlikely]] make_local(s, d.xx);
  const tetra i = ring_index(m, d.xx);
  c.lhs_kind = lhs_local;
  c.lhs_ring_index = i;
  return &m.l[i];
}

// rC, rU and rI advance, except for the start-up UNSAVE (inserted while rU
// is zero), which is free; rI reaching zero stops the run after a traced
// instruction. (Only RESUME sets resuming during an instruction fetched
// from memory.)
[[gnu::always_inline]] inline void advance_counters(simulator_core& s, const opcode_info& row) {
  cycle_state& c = s.cycle;
  octabyte* g = s.machine.g;
  if (c.resuming && g[rU] == 0) [[unlikely]] return;
  g[rC] += octabyte(row.mems) << 32;
  g[rC] += row.oops;
  g[rU] += 1;
  if (--g[rI] == 0) [[unlikely]] {
    c.break_requested = true;
    c.tracing = true;
  }
}

// An untraced instruction after an untraced one only loses its trip note,
// so the common case does not leave the loop.
[[gnu::always_inline]] inline void trace_if_due(simulator_core& s) {
  cycle_state& c = s.cycle;
  if (c.tracing || c.last_traced)
    s.services->trace_instruction(s);
  else
    c.trip_taken = false;
}

// One instruction. `inserted` is whether it comes from rX (cycle.resuming
// at the start); the two cases are compiled apart so that the common one
// carries no test for the other.
template <bool inserted>
[[gnu::always_inline]] inline void perform_cycle(simulator_core& s) {
  cycle_state& c = s.cycle;
  if constexpr (inserted)
    fetch_inserted(s);
  else
    fetch_from_memory(s);
  decoded_instruction d = decode(s);
  resolve_relative(c, d);
  c.yz = d.yz;
  if (inserted && c.resume_kind != 0)
    gather_inserted_operands(s, d);
  else
    gather_operands(s.machine, d);
  c.y = d.y;
  c.z = d.z;
  c.b = d.b;
  // The effective address, for every instruction.
  c.w = d.y + d.z;
  octabyte* destination = c.destination = bind_destination(s, d);

  // Instructions fetched from the privileged half are not performed.
  const refusal outcome = c.instruction_address >= first_privileged_instruction
                              ? refused_privileged
                              : dispatch_instruction(s, d.op);
  if (outcome != performed) [[unlikely]]
    refuse(s, outcome);
  else if (destination != nullptr)
    *destination = c.x;

  if (c.instruction_exceptions) [[unlikely]] handle_exceptions(s);
  advance_counters(s, *d.row);
  trace_if_due(s);

  // An inserted instruction lasts one cycle; RESUME starts one. An
  // instruction from memory leaves resuming clear unless it is a RESUME.
  if constexpr (inserted) {
    if (d.op != opcode_named("RESUME")) c.resuming = false;
  }
}

}  // namespace cycle_steps
