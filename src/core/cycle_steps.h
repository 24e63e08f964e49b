// The steps of the instruction cycle, inline so that the run loop's loop
// holds the whole cycle of an instruction fetched from memory (the common
// case); the rare steps stay out of line in cycle.cpp.
#pragma once
#include "core/dispatch.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "core/special.h"
#include "memory/memory.h"
#include "sim/options.h"
#include "trace/trace.h"

namespace cycle_steps {

constexpr octabyte first_privileged_instruction = 0x2000000000000000;

// Out of line, in cycle.cpp.
void make_local(int xx);            // 6. a marginal destination
void refuse(refusal outcome);       // 10. refusal
void handle_exceptions();           // 12. exceptions
void perform_inserted_instruction();

// 1. Fetch from memory: the instruction's tetra is counted, and its
// breakpoint and trace bits decide whether it is traced.
[[gnu::always_inline]] inline void fetch_from_memory(cycle_state& c) {
  const octabyte address = c.instruction_address = c.next_address;
  // The fetch's own chunk never lies in the frame buffer (whose lookups
  // ask for a repaint), so one comparison of keys decides.
  memory_chunk* chunk = memory.fetch_chunk;
  if (chunk == nullptr || chunk->key != (address & ~octabyte(chunk_bytes - 1))) [[unlikely]] {
    chunk = chunk_of(address);
    note_frame_access(address);
    if (chunk->book == nullptr) allocate_book(chunk);
    if (hi_tetra(address) != frame_buffer_hi) memory.fetch_chunk = chunk;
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
              (count <= options.trace_count_limit);
  c.next_address = address + 4;
}

// One instruction. `inserted` is whether it comes from rX (cycle.resuming
// at the start); the two cases are compiled apart so that the common one
// carries no test for the other.
template <bool inserted>
[[gnu::always_inline]] inline void perform_cycle() {
  cycle_state& c = cycle;
  machine_state& m = machine;
  octabyte* g = m.g;

  // 1. Fetch: from rX when an instruction is being inserted, else from memory.
  if constexpr (inserted) {
    c.instruction_address = c.next_address - 4;
    c.current_instruction = lo_tetra(g[rX]);
  } else {
    fetch_from_memory(c);
  }

  // 2. Decode.
  // The operands are gathered in locals and stored once, so that no step
  // waits on a value it has just written to the cycle state.
  tetra inst = c.current_instruction;
  byte op = byte(inst >> 24);
  const byte xx = byte(inst >> 16), yy = byte(inst >> 8), zz = byte(inst);
  std::int32_t yz = std::int32_t(inst & 0xFFFF);
  c.op = op;
  c.xx = xx;
  c.yy = yy;
  c.zz = zz;
  const opcode_info* row = &opcode_table[op];
  byte flags = row->flags;
  octabyte y = 0, z = 0, b = 0;
  c.x = c.a = 0;
  c.instruction_exceptions = 0;
  c.lhs_text = "";
  c.lhs_kind = lhs_none;
  c.old_rL = m.L;

  // 3. Relative addresses: the odd member of a pair runs backward.
  if (flags & relative_address) {
    if (has_long_offset(op)) {
      yz = std::int32_t(inst & 0xFFFFFF);
      if (op & 1) yz -= 0x1000000;
    } else if (op & 1) {
      yz -= 0x10000;
    }
    y = c.next_address;
    z = c.instruction_address + octabyte(std::int64_t(yz) * 4);
  }
  c.yz = yz;

  if (inserted && c.resume_kind != 0) {
    // 4. Operands of an inserted instruction.
    if (c.resume_kind == 1) {
      y = g[rY];
      z = g[rZ];
    } else {
      // Kind 2 sets $X to rZ as an ORI, raising the exceptions in rX.
      op = opcode_named("ORI");
      c.op = op;
      row = &opcode_table[op];
      flags = x_destination;
      y = g[rZ];
      z = 0;
      c.instruction_exceptions = hi_tetra(g[rX]) & 0xFF00;
    }
  } else {
    // 5. Operand gathering, in the order the flags say.
    if (flags & x_source) b = register_value(xx);
    if (row->third) b = g[row->third];
    if (flags & z_immediate) {
      z = zz;
    } else if (flags & z_register) {
      z = register_value(zz);
    } else if (row->family == family_wyde_immediate) {
      z = octabyte(tetra(yz)) << (48 - 16 * (op & 3));
      y = b;
    }
    if (flags & y_immediate) {
      y = yy;
    } else if (flags & y_register) {
      y = register_value(yy);
    }
  }
  c.y = y;
  c.z = z;
  c.b = b;
  // 7. The effective address, for every instruction (no step between
  // here and there reads it).
  c.w = y + z;

  // 6. Destination.
  octabyte* destination = nullptr;
  if (flags & x_destination) {
    c.lhs_register = xx;
    if (xx >= m.G) {
      destination = &g[xx];
      c.lhs_kind = lhs_global;
    } else {
      if (xx >= m.L) [[unlikely]] make_local(xx);
      tetra i = ring_index(xx);
      destination = &m.l[i];
      c.lhs_kind = lhs_local;
      c.lhs_ring_index = i;
    }
  }
  c.destination = destination;

  // 8, 9. Instructions fetched from the privileged half are not performed.
  refusal outcome = c.instruction_address >= first_privileged_instruction
                        ? refused_privileged
                        : dispatch_instruction(op);

  if (outcome != performed) [[unlikely]] {
    refuse(outcome);
  } else if (flags & x_destination) {
    // 11. Write-back.
    *destination = c.x;
  }

  // 12. Exceptions.
  if (c.instruction_exceptions) [[unlikely]] handle_exceptions();

  // 13. Counters; the start-up UNSAVE (inserted while rU is zero) is free.
  // (Only RESUME sets resuming during an instruction fetched from memory.)
  if (!(c.resuming && g[rU] == 0)) [[likely]] {
    g[rC] += octabyte(row->mems) << 32;
    g[rC] += row->oops;
    g[rU] += 1;
    if (--g[rI] == 0) [[unlikely]] {
      c.break_requested = true;
      c.tracing = true;
    }
  }

  // 14. Trace. An untraced instruction after an untraced one only loses
  // its trip note, so the common case does not leave the loop.
  if (c.tracing || c.last_traced)
    trace_instruction();
  else
    c.trip_taken = false;

  // 15. An inserted instruction lasts one cycle; RESUME starts one. An
  // instruction from memory leaves resuming clear unless it is a RESUME.
  if constexpr (inserted) {
    if (op != opcode_named("RESUME")) c.resuming = false;
  }
}

}  // namespace cycle_steps
