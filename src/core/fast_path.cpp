// The untraced engine: blocks of decoded instructions (core/code_cache.h)
// performed with the machine's hot state in locals, while nothing can be
// traced, stopped or refused.
//
// Each opcode has a handler made from its meaning (core/semantics.h) with
// this engine's primitives, and every handler dispatches the next one
// itself (computed goto; the portable build switches instead, with
// RARIZAV_SWITCH_DISPATCH); each opcode has two, chosen per instruction
// when a block's registers are bound for a frame: one that finds its
// registers by number in the frame's window of the ring (all of them
// locals that the window reaches without wrapping), and one that reads
// and writes them through pointers bound to their places (globals,
// marginal registers, wrapping frames), so that no handler tests whether
// a register is local or global.
//
// Per block, not per instruction: the interrupt key, the budget (rI must
// not reach zero here, and under -t every execution must lie beyond the
// limit), the frame the registers are bound for, rC, rU and rI, and the
// execution counts; a block that loops to itself runs up to
// loop_stretch times between two such checks, its further runs counted
// ahead and given back when it leaves. An instruction that needs the full
// cycle is given to
// it, and the run returns, before any of its effects or after effects
// that the full cycle repeats to the same result (core/semantics.h says
// which): an exception that trips or is traced, a read or write
// breakpoint, the frame buffer, a privileged address, a store into a
// block, a spill or fill under -r or onto a breakpoint, a refusal; the
// block's instructions before it count as performed, and nothing after.
// Instructions that the engine never performs (performed_untraced) and
// tetras with an execute breakpoint or a tracepoint end a block.
#include "core/fast_path.h"

#include <algorithm>
#include <cstdint>

#include "arith/float.h"
#include "core/code_cache.h"
#include "core/machine.h"
#include "core/meaning.h"
#include "core/opcodes.h"
#include "core/semantics.h"
#include "core/simulator_core.h"
#include "memory/memory.h"
#include "base/options.h"

namespace {

#if defined(__GNUC__)
#define HOT_INLINE __attribute__((always_inline))
#else
#define HOT_INLINE
#endif

// What a run reads and rarely changes.
struct untraced_run {
  simulator_core& s;
  machine_state& m;
  memory_state& memory;
  octabyte* const g;
  octabyte* const l;
  const tetra mask;
  const tetra ring_size;
  const int G;
  const octabyte uptime_at_start, interval_at_start;
  // rI must not reach zero here: at most rI - 1 instructions (rI = 0
  // wraps to all of them), and no more than the caller allows.
  const octabyte allowed;
  const rounding mode;
  const tetra exception_trace_mask;
  const bool stack_notes;
};

// The block that an op of it belongs to: its header comes before its ops.
inline code_block* block_of(const block_op* ip) { return ip->block; }

// The chunk of an address through the memory's cache; null for the frame
// buffer, whose accesses ask for repaints, and for a chunk that does not
// exist yet. Memory is made by the full cycle only, so that running out
// of it (which ends the run at once) always finds the machine's state in
// its records, never in this engine's locals.
inline memory_chunk* data_chunk(memory_state& m, octabyte address) {
  const octabyte key = address & ~octabyte(chunk_bytes - 1);
  memory_chunk* c = m.chunk_cache[chunk_cache_slot(key)];
  if (c != nullptr && c->key == key) [[likely]] return c;
  if (hi_tetra(address) == frame_buffer_hi) return nullptr;
  return existing_chunk_cached(m, key);
}
// The chunk of `tetras` tetras at `address` (an aligned octabyte lies in
// one chunk), or null where the full cycle must do the access: the frame
// buffer, a privileged address, a tetra with one of the `flags`.
inline memory_chunk* accessible_chunk(memory_state& m, octabyte address, byte flags, int tetras) {
  if (is_negative(address)) return nullptr;
  memory_chunk* c = data_chunk(m, address);
  if (c == nullptr) return nullptr;
  if (c->book != nullptr) {
    const int i = tetra_index(address);
    byte f = c->book[i].flags;
    if (tetras == 2) f |= c->book[i + 1].flags;
    if (f & flags) return nullptr;
  }
  return c;
}

// The register stack's traffic with memory, where no -r note is due and
// no breakpoint, privileged address or block is met; false otherwise.
[[gnu::noinline]] bool untraced_spill(const untraced_run& r) {
  octabyte& rs = r.g[rS];
  if (r.stack_notes || (rs & 7)) return false;
  memory_chunk* c = accessible_chunk(r.memory, rs, write_break | in_block, 2);
  if (c == nullptr) return false;
  const octabyte v = r.l[r.m.ring_base & r.mask];
  tetra* t = tetra_to_write(r.memory, c, tetra_index(rs));
  t[0] = hi_tetra(v);
  t[1] = lo_tetra(v);
  rs += 8;
  r.m.ring_base += 1;
  return true;
}
[[gnu::noinline]] bool untraced_fill(const untraced_run& r) {
  octabyte& rs = r.g[rS];
  if (r.stack_notes || (rs & 7)) return false;
  memory_chunk* c = accessible_chunk(r.memory, rs - 8, read_break, 2);
  if (c == nullptr) return false;
  rs -= 8;
  r.m.ring_base -= 1;
  const tetra* t = &c->data()[tetra_index(rs)];
  r.l[r.m.ring_base & r.mask] = make_octa(t[0], t[1]);
  return true;
}


// GET of rC, rU, rI or rL, which the run keeps in locals: rC counts the
// block being performed and the runs counted ahead, the budget too.
[[gnu::noinline]] octabyte kept_special(const untraced_run& r, int k, const block_op* ip,
                                        octabyte clock, octabyte left, octabyte ahead, int L) {
  const code_block* b = ip->block;
  const octabyte performed_before = r.allowed - left - (ahead + 1) * b->length + ip->index;
  switch (k) {
    case rC: return clock - (ahead + 1) * b->cost + ip->cost_before;
    case rU: return r.uptime_at_start + performed_before;
    case rI: return r.interval_at_start - performed_before;
    default: return octabyte(L);
  }
}

// The primitives of the meanings (core/semantics.h) on the run's state.
// The engine holds the run's hot values, and the handler takes back
// what the instruction changed (rL and the ring's origin for the register
// stack, the guesses for a branch). Nothing is kept for a trace; what
// needs the full cycle answers null or false.
template <byte op>
struct untraced_engine {
  const untraced_run& r;
  const block_op* ip;
  // For GET of rC, rU, rI: rC, the budget and the runs counted ahead.
  const octabyte clock, left, ahead;
  int L_now;
  tetra origin_now;
  tetra good_guesses = 0, bad_guesses = 0;
  tetra raised = 0;
  bool jumped = false;
  octabyte target = 0;

  untraced_engine(const untraced_run& run, const block_op* o, octabyte clock_now,
                  octabyte left_now, octabyte ahead_now, int L, tetra origin)
      : r(run), ip(o), clock(clock_now), left(left_now), ahead(ahead_now), L_now(L),
        origin_now(origin) {}

  byte xx() const { return byte(ip->instruction >> 16); }
  byte yy() const { return byte(ip->instruction >> 8); }
  byte zz() const { return byte(ip->instruction); }
  std::int32_t yz() const { return std::int32_t(ip->instruction & 0xFFFF); }
  void raise(tetra bits) { raised |= bits; }
  void jump(octabyte t) {
    jumped = true;
    target = t;
  }
  octabyte instruction_address() const { return block_of(ip)->address + 4 * octabyte(ip->index); }
  octabyte next_address() const { return instruction_address() + 4; }
  // A bad guess costs two more oops (the handler adds them to rC).
  void guess(bool good) {
    if (good)
      good_guesses = 1;
    else
      bad_guesses = 1;
  }

  // rC, rU, rI and rL are kept in locals.
  [[gnu::always_inline]] octabyte special(int k) const {
    constexpr tetra kept = 1u << rC | 1u << rU | 1u << rI | 1u << rL;
    if (((tetra(1) << k) & kept) == 0) [[likely]] return r.g[k];
    return kept_special(r, k, ip, clock, left, ahead, L_now);
  }
  void set_special(int k, octabyte v) { r.g[k] = v; }
  // Only the registers that PUT simply assigns come here
  // (performed_untraced).
  special_write put_special(int k, octabyte v) {
    r.g[k] = v;
    return special_write::done;
  }
  int L() const { return L_now; }
  int G() const { return r.G; }
  octabyte& local(int k) { return r.l[(origin_now + tetra(k)) & r.mask]; }
  octabyte& ring(tetra counter) { return r.l[counter & r.mask]; }
  tetra origin() const { return origin_now; }
  tetra base() const { return r.m.ring_base; }
  bool ring_full() const { return origin_now + tetra(L_now) - r.m.ring_base == r.ring_size; }
  void set_L(int n) { L_now = n; }
  void move_origin(int n) {
    origin_now += tetra(n);
    r.g[rO] += 8 * octabyte(std::int64_t(n));
  }
  bool spill_one() { return untraced_spill(r); }
  bool fill_one() { return untraced_fill(r); }

  // The chunk of w for an access, first the one this instruction used
  // last while it has no bookkeeping (which a breakpoint or code would
  // need).
  memory_chunk* chunk_for(octabyte w, byte flags, int tetras) {
    memory_chunk* c = ip->data;
    if (c != nullptr && c->key == (w & ~octabyte(chunk_bytes - 1)) && c->book == nullptr)
        [[likely]]
      return c;
    c = accessible_chunk(r.memory, w, flags, tetras);
    if (c != nullptr && c->book == nullptr) const_cast<block_op*>(ip)->data = c;
    return c;
  }
  const tetra* tetra_to_read(octabyte w) {
    memory_chunk* c = chunk_for(w, read_break, 1);
    return c == nullptr ? nullptr : &c->data()[tetra_index(w)];
  }
  const tetra* octa_to_read(octabyte w) {
    memory_chunk* c = chunk_for(w, read_break, 2);
    return c == nullptr ? nullptr : &c->data()[tetra_index(w)];
  }
  tetra* tetra_to_write(octabyte w) {
    memory_chunk* c = chunk_for(w, write_break | in_block, 1);
    return c == nullptr ? nullptr : ::tetra_to_write(r.memory, c, tetra_index(w));
  }
  tetra* octa_to_write(octabyte w) {
    memory_chunk* c = chunk_for(w, write_break | in_block, 2);
    return c == nullptr ? nullptr : ::tetra_to_write(r.memory, c, tetra_index(w));
  }

  rounding rounding_mode() const { return r.mode; }
  // What only the trace line shows.
  octabyte shown_octa(octabyte) const { return 0; }
  void rounding_used(int) {}
  void rhs(const char*) {}
  void lhs_push(tetra, int) {}
  void lhs_pop(tetra, octabyte) {}
  void old_rL(int) {}
  // Only the instructions that never come here use the simulator itself.
  simulator_core& sim() { return r.s; }
};

// The branches, which score their guesses.
constexpr bool is_branch(byte op) { return op >= opcode_named("BN") && op <= opcode_named("PBEVB"); }

// The rows whose meaning may jump: they end a block.
constexpr bool jumps(byte op) {
  return (op >= opcode_named("BN") && op <= opcode_named("PBEVB")) ||
         pair_head(op) == opcode_named("JMP") || pair_head(op) == opcode_named("GO") ||
         opcode_table[op].family == family_register_stack;
}
// Those whose target is known when the block is made.
constexpr bool jumps_to_static_target(byte op) {
  return jumps(op) && (opcode_table[op].flags & relative_address) != 0;
}

// The register of an operand: by number in the window of the ring that
// starts at the frame's $0, or through the pointer bound for the frame.
template <bool direct>
HOT_INLINE inline octabyte& operand_register(const block_op* ip, octabyte* window, operand_place p) {
  if constexpr (direct)
    return window[p == place_y ? ip->y_number : p == place_z ? ip->z_number : ip->x_number];
  else
    return *ip->place[p];
}

// The operands of op from its decoded form, in the order the row's flags
// say, as the full cycle gathers them.
template <byte op, bool direct>
HOT_INLINE inline void gather(const block_op* ip, octabyte* window, operands& o) {
  constexpr opcode_info row = opcode_table[op];
  if constexpr (row.third)
    o.b = *ip->place[place_b];
  else if constexpr (row.flags & x_source)
    o.b = operand_register<direct>(ip, window, place_b);
  if constexpr (row.flags & relative_address) {
    o.y = ip->y_value;
    o.z = ip->z_value;
  }
  if constexpr (row.flags & z_immediate) {
    o.z = ip->z_value;
  } else if constexpr (row.flags & z_register) {
    o.z = operand_register<direct>(ip, window, place_z);
  } else if constexpr (row.form == form_wyde) {
    o.z = ip->z_value;
    o.y = o.b;
  }
  if constexpr (row.flags & y_immediate) {
    o.y = ip->y_value;
  } else if constexpr (row.flags & y_register) {
    o.y = operand_register<direct>(ip, window, place_y);
  }
  o.w = o.y + o.z;
}

// Exceptions that neither trip nor are traced go to rA's event bits, as
// the full cycle settles them; false when the full cycle must.
HOT_INLINE inline bool exceptions_settled(const untraced_run& r, tetra e) {
  octabyte& rA_value = r.g[rA];
  if ((e & U_BIT) && !(e & X_BIT) && !(rA_value & U_BIT)) e &= ~tetra(U_BIT);
  if (e == 0) return true;
  if (e & (r.exception_trace_mask | (tetra(rA_value) & 0xFF00) | H_BIT)) return false;
  rA_value |= (e >> 8) & 0xFF;
  return true;
}

// The runs of a block that loops to itself counted ahead at a time: the
// interrupt key is looked at once in as many.
constexpr octabyte loop_stretch = 1024;

// Whether every execution of the block's instructions lies beyond the -t
// limit (the counts only grow).
bool counts_reach(const code_block* b, tetra limit) {
  for (octabyte k = 0; k < b->length; k++)
    if (b->records[k].count < limit) return false;
  return true;
}

// One function, so that every block's handlers are labels of it.
octabyte run_blocks(simulator_core& s, octabyte most) {
  machine_state& m = s.machine;
  cycle_state& c = s.cycle;
  memory_state& memory = s.memory;
  code_cache_state& cache = s.code;
  octabyte* const g = m.g;

  // The handlers, one per opcode: a label each with computed goto.
#if RARIZAV_COMPUTED_GOTO
#define HANDLER_REF(n) &&op_##n,
#define POINTER_HANDLER_REF(n) &&op_##n##_by_pointer,
  static const handler_table handlers = {{EACH_OPCODE(HANDLER_REF)},
                                         {EACH_OPCODE(POINTER_HANDLER_REF)},
                                         &&make_local,
                                         &&end_continue,
                                         &&end_hand_back};
#undef HANDLER_REF
#undef POINTER_HANDLER_REF
#define DISPATCH() goto* ip->handler
#define GO_ON(h) goto* (h)
#define LABEL(name) name:
#else
  enum : std::uintptr_t { make_local_number = 512, end_continue_number, end_hand_back_number };
#define HANDLER_REF(n) n,
#define POINTER_HANDLER_REF(n) 256 + n,
  static const handler_table handlers = {{EACH_OPCODE(HANDLER_REF)},
                                         {EACH_OPCODE(POINTER_HANDLER_REF)},
                                         make_local_number,
                                         end_continue_number,
                                         end_hand_back_number};
#undef HANDLER_REF
#undef POINTER_HANDLER_REF
  std::uintptr_t next_handler = 0;
#define DISPATCH()            \
  do {                        \
    next_handler = ip->handler; \
    goto dispatch;            \
  } while (0)
#define GO_ON(h)              \
  do {                        \
    next_handler = (h);       \
    goto dispatch;            \
  } while (0)
#endif

  const untraced_run r{s,
                       m,
                       memory,
                       g,
                       m.l,
                       m.local_ring_mask,
                       tetra(m.local_ring_size),
                       m.G,
                       g[rU],
                       g[rI],
                       std::min(g[rI] - 1, most),
                       m.rounding_mode,
                       tetra(s.options.trace_exception_mask) << 8,
                       s.options.trace_register_stack};
  octabyte clock = g[rC];
  octabyte left = r.allowed;
  octabyte ahead = 0;
  tetra good_guesses = c.good_guesses, bad_guesses = c.bad_guesses;
  int L = m.L;
  tetra origin = m.ring_origin;
  // A new stretch of runs for the counts (the last run brought them up
  // to date).
  tetra stamp = new_stamp(cache);
  octabyte frame = frame_key(origin & r.mask, L, r.G, stamp);
  // The window of the ring that starts at $0.
  octabyte* window = r.l + (origin & r.mask);
  const tetra count_limit = s.options.trace_count_limit;
  octabyte pc = c.next_address;
  code_block* b = nullptr;
  const block_op* ip = nullptr;
  // The make-local step of the instruction at grown_at raised rL from
  // grown_from; if that instruction goes to the full cycle, rL goes back.
  const block_op* grown_at = nullptr;
  int grown_from = 0;

  // Links are good while no code has changed since they were made.
  if (cache.links_good_at != memory.code_changes) {
    forget_links(cache);
    cache.links_good_at = memory.code_changes;
  }

  // The block at pc, made if need be; null where the full cycle must go
  // on (an address that is not a multiple of 4 keeps its low bits in the
  // addresses that follow; instructions come from the text segment only,
  // and never from the frame buffer).
  // Out of a block that looped to itself: the runs counted ahead go back.
  auto give_back_ahead = [&](const code_block* block) HOT_INLINE {
    if (ahead != 0) [[unlikely]] {
      left += ahead * block->length;
      clock -= ahead * block->cost;
      ahead = 0;
    }
  };

  auto block_at = [&](octabyte address) HOT_INLINE -> code_block* {
    if ((address & 3) || address >= data_segment) return nullptr;
    memory_chunk* chunk = data_chunk(memory, address);
    if (chunk == nullptr || chunk->book == nullptr) return nullptr;   // the full cycle makes them
    const int index = tetra_index(address);
    code_block* found = chunk->book[index].block;
    if (found != nullptr && found->current()) [[likely]] return found;
    return make_block(s, chunk, index, address, handlers);
  };

  // The block at pc, kept in `link` too unless making it dropped the
  // cache (and the block that holds the link with it).
  auto linked_block_at = [&](octabyte address, code_block*& link) -> code_block* {
    const tetra drops = cache.drops;
    code_block* found = block_at(address);
    if (found != nullptr && cache.drops == drops) link = found;
    return found;
  };

  b = block_at(pc);
  if (b == nullptr) goto leave;

enter:
  // Block b, current. Its instructions are counted against the budget
  // and its cost goes into rC as it starts (a hand back gives back what
  // was not performed).
  if (interrupt_requested(s)) goto leave_at_block;
  if (b->frame != frame && (((b->frame ^ frame) & b->frame_mask) != 0 || window > b->window_limit))
      [[unlikely]] {
    if ((b->frame ^ frame) >> stamp_shift) {   // first entered in this stretch
      const tetra now = note_block_entered(cache, b);
      if (now != stamp) {
        stamp = now;
        frame = frame_key(origin & r.mask, L, r.G, stamp);
      }
    }
    if (((b->frame ^ frame) << (64 - stamp_shift)) != 0) {   // bound for another frame
      if (b->frame != unbound && same_but_origin(b->frame, frame) &&
          window_reaches(b, origin & r.mask, r.ring_size)) {
        move_block(b, r.l, r.mask, origin);
      } else {
        bind_block(s, b, origin, L, handlers);
        grown_at = nullptr;
      }
    }
    b->frame = frame;
  }
  if (b->counts_checked_for < count_limit) [[unlikely]] {   // under -t
    if (!counts_reach(b, count_limit)) goto leave_at_block;
    b->counts_checked_for = count_limit;
  }
  if (left < b->length) [[unlikely]] goto leave_at_block;
  left -= b->length;
  clock += b->cost;
  ip = b->ops();
  DISPATCH();

#if !RARIZAV_COMPUTED_GOTO
dispatch:
  switch (next_handler) {
#define HANDLER_LABEL(n) case n:
#define POINTER_HANDLER_LABEL(n) case 256 + n:
#define OTHER_LABEL(name) case name##_number:
#else
#define HANDLER_LABEL(n) op_##n:
#define POINTER_HANDLER_LABEL(n) op_##n##_by_pointer:
#define OTHER_LABEL(name) name:
#endif

// One opcode's handler: its operands, its meaning, $X, and the next one;
// `direct` whether it finds its registers in the window.
#define HANDLER_BODY(n, direct)                                                      \
  {                                                                                  \
    constexpr byte op = n;                                                           \
    if constexpr (never_untraced(op)) {                                              \
      goto hand_back; /* never in a block */                                         \
    } else {                                                                         \
      operands o;                                                                    \
      gather<op, direct>(ip, window, o);                                             \
      untraced_engine<op> e(r, ip, clock, left, ahead, L, origin);                   \
      if (perform_meaning<op>(e, o) != performed) goto hand_back;                    \
      if (e.raised && !exceptions_settled(r, e.raised)) goto hand_back;              \
      if constexpr (opcode_table[op].flags & x_destination)                          \
        operand_register<direct>(ip, window, place_x) = o.x;                         \
      if constexpr (opcode_table[op].family == family_register_stack) {              \
        /* PUSHJ, PUSHGO and POP move the frame */                                   \
        L = e.L_now;                                                                 \
        origin = e.origin_now;                                                       \
        window = r.l + (origin & r.mask);                                            \
        frame = frame_key(origin & r.mask, L, r.G, stamp);                           \
      }                                                                              \
      if constexpr (is_branch(op)) {                                                 \
        good_guesses += e.good_guesses;                                              \
        bad_guesses += e.bad_guesses;                                                \
        clock += 2 * octabyte(e.bad_guesses);                                        \
        /* not taken: on in the block, whose end follows its last instruction */    \
        if (e.jumped) goto branch_taken;                                             \
      } else if constexpr (jumps(op)) {                                              \
        if constexpr (jumps_to_static_target(op)) goto followed_to_target;           \
        pc = e.target;                                                               \
        goto followed_to_address;                                                    \
      }                                                                              \
      ip++;                                                                          \
      DISPATCH();                                                                    \
    }                                                                                \
  }
#define HANDLER(n) HANDLER_LABEL(n) HANDLER_BODY(n, true)
#define POINTER_HANDLER(n) POINTER_HANDLER_LABEL(n) HANDLER_BODY(n, false)
  EACH_OPCODE(HANDLER)
  EACH_OPCODE(POINTER_HANDLER)
#undef HANDLER
#undef POINTER_HANDLER
#undef HANDLER_BODY

  // A marginal $X becomes local before its instruction, as the full cycle
  // binds it: the registers up to it start at zero, and the ring spills
  // the oldest entries that no longer fit.
  OTHER_LABEL(make_local) {
    const int k = ip->x_number;
    const tetra needed = origin + tetra(k) + 1 - m.ring_base;
    if (needed > r.ring_size) [[unlikely]] {
      for (tetra n = needed - r.ring_size; n > 0; n--)
        if (!untraced_spill(r)) goto hand_back;
    }
    grown_at = ip;
    grown_from = L;
    if (k == L) [[likely]] {
      r.l[(origin + tetra(k)) & r.mask] = 0;
    } else {
      for (int n = L; n <= k; n++) r.l[(origin + tetra(n)) & r.mask] = 0;
    }
    frame += octabyte(k + 1 - L) << 32;   // rL's place in the frame
    L = k + 1;
    GO_ON(ip->own_handler);
  }

  // The end of a block that did not jump: on with the next one, or the
  // full cycle for the next tetra.
  OTHER_LABEL(end_continue) { goto followed_to_next; }
  OTHER_LABEL(end_hand_back) {
    b = block_of(ip);
    b->runs++;
    give_back_ahead(b);
    pc = b->end_address();
    goto leave;
  }
#if !RARIZAV_COMPUTED_GOTO
  }
#endif

followed_to_next : {
  b = block_of(ip);
  give_back_ahead(b);
  b->runs++;
  code_block* next = b->next;
  if (next == nullptr) [[unlikely]] {
    pc = b->end_address();
    next = linked_block_at(pc, b->next);
    if (next == nullptr) goto leave;
  }
  b = next;
  goto enter;
}
branch_taken : {
  if (!ip->last) {
    b = block_of(ip);
    // Out of the block in its middle: what comes after goes back.
    left += b->length - (octabyte(ip->index) + 1);
    clock -= b->cost - ip[1].cost_before;
    give_back_ahead(b);
    block_op* exit = const_cast<block_op*>(ip);
    exit->exits++;
    code_block* next = exit->last_target;
    if (next == nullptr) [[unlikely]] {
      pc = exit->z_value;
      next = linked_block_at(pc, exit->last_target);
      if (next == nullptr) goto leave;
    }
    b = next;
    goto enter;
  }
}
followed_to_target : {
  // The block ran to its end, a jump to a target known in advance.
  b = block_of(ip);
  b->runs++;
  code_block* next = ip->last_target;
  if (next == b && b->frame == frame) {
    // A block that loops to itself in the same frame: its next runs are
    // counted ahead, a stretch at a time, and each costs only this.
    if (ahead != 0) {
      ahead--;
      ip = b->ops();
      DISPATCH();
    }
    if (interrupt_requested(s)) goto leave_at_block;
    octabyte runs = left / b->length;
    if (runs > loop_stretch) runs = loop_stretch;
    if (runs != 0) {
      left -= runs * b->length;
      clock += runs * b->cost;
      ahead = runs - 1;
      ip = b->ops();
      DISPATCH();
    }
  } else {
    give_back_ahead(b);   // the frame moved
  }
  if (next == nullptr) [[unlikely]] {
    pc = ip->z_value;
    next = linked_block_at(pc, const_cast<block_op*>(ip)->last_target);
    if (next == nullptr) goto leave;
  }
  b = next;
  goto enter;
}
followed_to_address : {
  block_of(ip)->runs++;
  code_block* next = ip->last_target;
  if (next == nullptr || next->address != pc) [[unlikely]] {
    next = linked_block_at(pc, const_cast<block_op*>(ip)->last_target);
    if (next == nullptr) goto leave;
  }
  b = next;
  goto enter;
}

hand_back : {
  // The instruction at ip goes to the full cycle; those before it in the
  // block were performed.
  const int done = ip->index;
  b = block_of(ip);
  give_back_ahead(b);
  clock -= b->cost - ip->cost_before;
  left += b->length - octabyte(done);
  for (int k = 0; k < done; k++) b->records[k].count++;
  if (grown_at == ip) L = grown_from;
  pc = b->address + 4 * octabyte(done);
  goto leave;
}

leave_at_block:
  pc = b->address;
leave : {
  // The next instruction is the full cycle's: everything it can look at
  // goes back to its record.
  bring_counts_up_to_date(cache);
  const octabyte performed_here = r.allowed - left;
  c.next_address = pc;
  g[rC] = clock;
  g[rU] = r.uptime_at_start + performed_here;
  g[rI] = r.interval_at_start - performed_here;
  c.good_guesses = good_guesses;
  c.bad_guesses = bad_guesses;
  m.L = L;
  g[rL] = octabyte(L);
  m.ring_origin = origin;
  c.trip_taken = false;
  return performed_here;
}
}

}  // namespace

octabyte run_untraced(simulator_core& s, octabyte most) { return run_blocks(s, most); }
