// The steps of the instruction cycle, inline so that the run loop's loop
// holds the steps of an instruction fetched from memory (the common case);
// the rare steps, and the meanings (perform_operation), stay out of line
// in cycle.cpp.
#pragma once
#include "core/cycle_engine.h"
#include "core/history.h"
#include "core/integer_semantics.h"
#include "core/machine.h"
#include "core/meaning.h"
#include "core/opcodes.h"
#include "core/semantics.h"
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
// The meaning of opcode `op` on the values `o`, with the cycle's engine.
refusal perform_operation(simulator_core& s, byte op, operands& o);

// The integer family, which most instructions belong to, in the cycle
// itself (its meanings change x and a only); the rest through
// perform_operation. The cycle's record gets what the trace line shows.
[[gnu::always_inline]] inline refusal perform_here(simulator_core& s, byte op, operands& o) {
  cycle_state& c = s.cycle;
  cycle_engine e{s, s.machine, c};
  refusal outcome;
  switch (op) {
#define PERFORM(n)                                             \
  case n:                                                      \
    if constexpr (opcode_table[n].family == family_integer) {  \
      outcome = integer_meaning<n>(e, o);                      \
      c.x = o.x;                                               \
      c.a = o.a;                                               \
      return outcome;                                          \
    } else {                                                   \
      break;                                                   \
    }
    EACH_OPCODE(PERFORM)
#undef PERFORM
  }
  // A copy goes out of line, so that the cycle's own values can stay in
  // host registers.
  operands out = o;
  outcome = perform_operation(s, op, out);
  c.x = o.x = out.x;
  c.y = out.y;
  c.z = out.z;
  c.a = out.a;
  c.b = out.b;
  c.w = out.w;
  return outcome;
}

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
  c.current_instruction = chunk->data()[i];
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

// What decoding finds in the instruction. The values are gathered in
// locals and stored once, so that no step waits on a value it has just
// written to the cycle state.
struct decoded_instruction {
  instruction_fields fields;   // the bytes and YZ; immediate unused
  byte op;
  const opcode_info* row;
  byte flags;
  operands o;
};

// The fields, and the cycle's record of this instruction started afresh.
[[gnu::always_inline]] inline decoded_instruction decode(simulator_core& s) {
  cycle_state& c = s.cycle;
  const tetra inst = c.current_instruction;
  decoded_instruction d{{byte(inst >> 24), byte(inst >> 16), byte(inst >> 8), byte(inst),
                         std::int32_t(inst & 0xFFFF), 0},
                        0, nullptr, 0, {}};
  d.op = d.fields.op;
  d.row = &opcode_table[d.op];
  d.flags = d.row->flags;
  c.op = d.op;
  c.xx = d.fields.x;
  c.yy = d.fields.y;
  c.zz = d.fields.z;
  c.yz = d.fields.yz;
  c.instruction_exceptions = 0;
  c.lhs_text = "";
  c.lhs_kind = lhs_none;
  c.old_rL = s.machine.L;
  return d;
}

// A relative address: y is the next instruction, z the target, and YZ
// the offset.
[[gnu::always_inline]] inline void resolve_relative(cycle_state& c, decoded_instruction& d) {
  if (!(d.flags & relative_address)) return;
  c.yz = d.fields.yz = relative_offset(c.current_instruction);
  d.o.y = c.next_address;
  d.o.z = relative_target(c.current_instruction, c.instruction_address);
}

// The operands of an instruction that RESUME inserts with rY and rZ
// (kind 1), or as "set $X to rZ" (kind 2: an ORI raising rX's exceptions).
[[gnu::always_inline]] inline void gather_inserted_operands(simulator_core& s, decoded_instruction& d) {
  cycle_state& c = s.cycle;
  const octabyte* g = s.machine.g;
  if (c.resume_kind == 1) {
    d.o.y = g[rY];
    d.o.z = g[rZ];
  } else {
    d.op = opcode_named("ORI");
    c.op = d.op;
    d.row = &opcode_table[d.op];
    d.flags = x_destination;
    d.o.y = g[rZ];
    d.o.z = 0;
    c.instruction_exceptions = hi_tetra(g[rX]) & 0xFF00;
  }
}

// The operands through the register rule, in the order the flags say.
[[gnu::always_inline]] inline void gather_operands(const machine_state& m, decoded_instruction& d) {
  operands& o = d.o;
  const instruction_fields& f = d.fields;
  if (d.flags & x_source) o.b = register_value(m, f.x);
  if (d.row->third) o.b = m.g[d.row->third];
  if (d.flags & z_immediate) {
    o.z = f.z;
  } else if (d.flags & z_register) {
    o.z = register_value(m, f.z);
  } else if (d.row->form == form_wyde) {
    o.z = wyde_in_place(tetra(f.op) << 24 | tetra(f.yz));
    o.y = o.b;
  }
  if (d.flags & y_immediate) {
    o.y = f.y;
  } else if (d.flags & y_register) {
    o.y = register_value(m, f.y);
  }
}

// $X as a place to write, made local first when it is marginal; null for
// an instruction without a destination.
[[gnu::always_inline]] inline octabyte* bind_destination(simulator_core& s, const decoded_instruction& d) {
  cycle_state& c = s.cycle;
  machine_state& m = s.machine;
  if (!(d.flags & x_destination)) return nullptr;
  const byte xx = d.fields.x;
  c.lhs_register = xx;
  if (xx >= m.G) {
    c.lhs_kind = lhs_global;
    return &m.g[xx];
  }
  if (xx >= m.L) [[unlikely]] make_local(s, xx);
  const tetra i = ring_index(m, xx);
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
// carries no test for the other. `recorded`: the history notes the old
// value of $X (core/history.h); the cycle without a history has no test
// for it.
template <bool inserted, bool recorded = false>
[[gnu::always_inline]] inline void perform_cycle(simulator_core& s) {
  cycle_state& c = s.cycle;
  if constexpr (inserted)
    fetch_inserted(s);
  else
    fetch_from_memory(s);
  decoded_instruction d = decode(s);
  resolve_relative(c, d);
  if (inserted && c.resume_kind != 0)
    gather_inserted_operands(s, d);
  else
    gather_operands(s.machine, d);
  operands& o = d.o;
  // The effective address, for every instruction.
  o.w = o.y + o.z;
  octabyte* destination = c.destination = bind_destination(s, d);

  c.y = o.y;
  c.z = o.z;
  c.b = o.b;
  c.w = o.w;
  // Instructions fetched from the privileged half are not performed.
  refusal outcome;
  if (c.instruction_address >= first_privileged_instruction) [[unlikely]] {
    c.x = c.a = 0;
    outcome = refused_privileged;
  } else {
    outcome = perform_here(s, d.op, o);
  }
  if (outcome != performed) [[unlikely]] {
    refuse(s, outcome);
  } else if (destination != nullptr) {
    if constexpr (recorded) note_register(s.machine, *destination);
    *destination = o.x;
  }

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
