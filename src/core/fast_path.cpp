// The untraced run: instructions performed from their decoded forms while
// nothing can be traced, with the machine's hot state in locals.
//
// Each tetra that runs gets a decoded form in its bookkeeping record: a
// handler number, its register numbers and its immediate or target, made
// from the tetra the first time it runs and tagged with that tetra. The
// tag is compared with the tetra in memory before every use, so a form is
// never used once its tetra has changed, by whatever path (a store, a
// partial store, CSWAP, the loader, SAVE and spills, a TRAP reading into
// memory, the debugger). The same eight bytes hold the breakpoint bits, so
// that one comparison also sends a tetra with an execute breakpoint or a
// tracepoint to the full cycle.
//
// Whatever this loop cannot do exactly as the full cycle does it, it does
// not start: it hands the instruction back, untouched, and returns. That
// covers every instruction that might be traced (the -t limit, rI reaching
// zero, an exception that trips or is traced), every access that might
// stop or repaint (read and write breakpoints, the frame buffer, privileged
// addresses), a register stack that must spill or fill, and the opcodes
// that have no handler here (TRAP, PUT, SAVE, UNSAVE, RESUME, TRIP, CSWAP,
// ...). An instruction is handed back before any of its effects, or else
// its effects are ones that the full cycle repeats to the same result.
#include "core/fast_path.h"

#include <algorithm>
#include <cstdint>

#include "arith/float.h"
#include "core/integer.h"
#include "core/integer_semantics.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "core/semantics.h"
#include "core/simulator_core.h"
#include "memory/memory.h"
#include "base/options.h"

namespace {

// The handlers. Names ending in _i take Z as an immediate (the odd row of
// a pair), the others Z as a register.
#define FAST_HANDLERS(H)                                                   \
  H(undecoded) H(full_cycle)                                               \
  H(add) H(add_i) H(addu) H(addu_i) H(sub) H(sub_i) H(subu) H(subu_i)      \
  H(cmp) H(cmp_i) H(cmpu) H(cmpu_i)                                        \
  H(neg) H(neg_i) H(negu) H(negu_i)                                        \
  H(sl) H(sl_i) H(slu) H(slu_i) H(sr) H(sr_i) H(sru) H(sru_i)              \
  H(scaled) H(scaled_i)                                                    \
  H(bor) H(bor_i) H(orn) H(orn_i) H(nor) H(nor_i) H(bxor) H(bxor_i)          \
  H(band) H(band_i) H(andn) H(andn_i) H(nand) H(nand_i) H(nxor) H(nxor_i)   \
  H(set_w) H(inc_w) H(or_w) H(andn_w)                                      \
  H(branch_n) H(branch_z) H(branch_p) H(branch_od)                         \
  H(branch_nn) H(branch_nz) H(branch_np) H(branch_ev)                      \
  H(pbranch_n) H(pbranch_z) H(pbranch_p) H(pbranch_od)                     \
  H(pbranch_nn) H(pbranch_nz) H(pbranch_np) H(pbranch_ev)                  \
  H(cs) H(cs_i) H(zs) H(zs_i)                                              \
  H(jmp) H(geta) H(pushj) H(pop) H(get) H(get_kept) H(put) H(put_i) H(swym)               \
  H(ld_part) H(ld_part_i) H(ldo) H(ldo_i) H(ldht) H(ldht_i)                \
  H(st_part) H(st_part_i) H(sto) H(sto_i) H(stco) H(stco_i)                \
  H(stht) H(stht_i) H(hint)                                                \
  H(fadd) H(fsub) H(fmul) H(fdiv)                                         \
  H(integer) H(floating)

enum fast_handler : byte {
#define AS_ENUM(name) h_##name,
  FAST_HANDLERS(AS_ENUM)
#undef AS_ENUM
};

// The handler of an opcode, and whether it reads its Z field as an
// immediate; opcodes with no handler run in the full cycle.
constexpr fast_handler handler_of(byte op) {
  const bool imm = is_odd_of_pair(op);
  auto pair = [imm](fast_handler reg) { return fast_handler(reg + (imm ? 1 : 0)); };
  switch (opcode_table[op].family) {
    case family_branch:   // by condition (N, Z, P, OD, NN, NZ, NP, EV) and guess
      return fast_handler((op >= opcode_named("PBN") ? h_pbranch_n : h_branch_n) + ((op >> 1) & 7));
    case family_conditional_set:
      return pair(op < opcode_named("ZSN") ? h_cs : h_zs);
    case family_scaled_add:
      return pair(h_scaled);
    case family_wyde_immediate:   // SET.., INC.., OR.., ANDN.. by bits 2 and 3
      return fast_handler(h_set_w + ((op >> 2) & 3));
    case family_floating:
      switch (op) {
        case opcode_named("FADD"): return h_fadd;
        case opcode_named("FSUB"): return h_fsub;
        case opcode_named("FMUL"): return h_fmul;
        case opcode_named("FDIV"): return h_fdiv;
        default: return h_floating;
      }
    case family_memory:
      if (is_partial_load(op)) return pair(h_ld_part);
      if (is_partial_store(op)) return pair(h_st_part);
      switch (pair_head(op)) {
        case opcode_named("LDO"): case opcode_named("LDOU"): case opcode_named("LDUNC"):
          return pair(h_ldo);
        case opcode_named("LDHT"): return pair(h_ldht);
        case opcode_named("STO"): case opcode_named("STOU"): case opcode_named("STUNC"):
          return pair(h_sto);
        case opcode_named("STCO"): return pair(h_stco);
        case opcode_named("STHT"): return pair(h_stht);
        case opcode_named("PRELD"): case opcode_named("PREGO"): case opcode_named("SYNCD"):
        case opcode_named("PREST"): case opcode_named("SYNCID"):
          return h_hint;
        default: return h_full_cycle;   // LDSF, CSWAP, LDVTS, STSF
      }
    case family_integer:
      switch (pair_head(op)) {
        case opcode_named("ADD"): return pair(h_add);
        case opcode_named("ADDU"): return pair(h_addu);
        case opcode_named("SUB"): return pair(h_sub);
        case opcode_named("SUBU"): return pair(h_subu);
        case opcode_named("CMP"): return pair(h_cmp);
        case opcode_named("CMPU"): return pair(h_cmpu);
        case opcode_named("NEG"): return pair(h_neg);
        case opcode_named("NEGU"): return pair(h_negu);
        case opcode_named("SL"): return pair(h_sl);
        case opcode_named("SLU"): return pair(h_slu);
        case opcode_named("SR"): return pair(h_sr);
        case opcode_named("SRU"): return pair(h_sru);
        case opcode_named("OR"): return pair(h_bor);
        case opcode_named("ORN"): return pair(h_orn);
        case opcode_named("NOR"): return pair(h_nor);
        case opcode_named("XOR"): return pair(h_bxor);
        case opcode_named("AND"): return pair(h_band);
        case opcode_named("ANDN"): return pair(h_andn);
        case opcode_named("NAND"): return pair(h_nand);
        case opcode_named("NXOR"): return pair(h_nxor);
        case opcode_named("JMP"): return h_jmp;
        case opcode_named("GETA"): return h_geta;
        default: return h_integer;   // MUL, DIV, the byte-parallel ones, MUX, SADD, MOR, GO
      }
    case family_register_stack:
      if (pair_head(op) == opcode_named("PUSHJ")) return h_pushj;
      if (op == opcode_named("POP")) return h_pop;
      return h_full_cycle;   // PUSHGO, SAVE, UNSAVE
    case family_special:
      if (pair_head(op) == opcode_named("PUT")) return pair(h_put);
      if (op == opcode_named("GET")) return h_get;
      if (op == opcode_named("SWYM")) return h_swym;
      return h_full_cycle;   // TRAP, RESUME, SYNC, TRIP
  }
  return h_full_cycle;
}

// What a handler adds to rC (mems << 32 | oops), when every opcode it
// performs costs the same; varied_cost otherwise (the handler then takes
// the cost from the opcode's row).
constexpr octabyte varied_cost = ~octabyte(0);
constexpr octabyte row_cost(byte op) {
  return octabyte(opcode_table[op].mems) << 32 | opcode_table[op].oops;
}
constexpr octabyte cost_of_handler(fast_handler h) {
  octabyte cost = varied_cost;
  bool found = false;
  for (int op = 0; op < 256; op++) {
    if (handler_of(byte(op)) != h) continue;
    if (found && row_cost(byte(op)) != cost) return varied_cost;
    cost = row_cost(byte(op));
    found = true;
  }
  return cost;
}
template <fast_handler h>
constexpr octabyte handler_cost() {
  constexpr octabyte cost = cost_of_handler(h);
  static_assert(cost != varied_cost, "the opcodes of a handler differ in cost");
  return cost;
}

// The special registers that PUT simply assigns.
constexpr bool plainly_assigned(int k) {
  switch (k) {
    case rB: case rD: case rE: case rH: case rJ: case rM: case rR: case rBB:
    case rF: case rP: case rW: case rX: case rY: case rZ: case rWW: case rXX:
    case rYY: case rZZ:
      return true;
    default:
      return false;
  }
}

// Makes the decoded form of the instruction `inst` at `address`.
void decode(memory_tetra& r, tetra inst, octabyte address) {
  const byte op = byte(inst >> 24);
  r.x = byte(inst >> 16);
  r.y = byte(inst >> 8);
  r.z = byte(inst);
  fast_handler h = handler_of(op);
  const opcode_info& row = opcode_table[op];
  r.operand = r.z;
  if (row.flags & relative_address) {
    std::int64_t offset = std::int64_t(inst & 0xFFFF);
    if (has_long_offset(op)) {
      offset = std::int64_t(inst & 0xFFFFFF);
      if (op & 1) offset -= 0x1000000;
    } else if (op & 1) {
      offset -= 0x10000;
    }
    r.operand = address + octabyte(offset * 4);
  } else if (row.family == family_wyde_immediate) {
    r.operand = octabyte(inst & 0xFFFF) << (48 - 16 * (op & 3));
  } else if (h == h_pop) {
    r.operand = 4 * octabyte(inst & 0xFFFF);
  } else if (h == h_get && (r.y != 0 || r.z >= 32)) {
    h = h_full_cycle;   // refused in the full cycle
  } else if (h == h_get && (r.z == rC || r.z == rU || r.z == rI || r.z == rL)) {
    h = h_get_kept;     // the registers this loop keeps in locals
  } else if ((h == h_put || h == h_put_i) && (r.y != 0 || !plainly_assigned(r.x))) {
    h = h_full_cycle;   // the registers with rules of their own, and refusals
  }
  r.handler = h;
  // The highest register the instruction reads or writes through the
  // register rule: when it is below the limit of the directly reachable
  // locals, so are all of them.
  byte highest = 0;
  if (row.flags & (x_source | x_destination)) highest = std::max(highest, r.x);
  if (row.flags & y_register) highest = std::max(highest, r.y);
  if (row.flags & z_register) highest = std::max(highest, r.z);
  r.highest_register = highest;
  r.decoded_tag = inst;
}

// The memory-access helpers return null where the full cycle must do the
// access: the frame buffer (it asks for repaints), a breakpoint bit of
// `flag`, an address of the privileged half (which the callers of
// data_chunk test first), and a chunk that does not exist yet. Memory is
// made by the full cycle only, so that running out of it (which ends the
// run at once) always finds the machine's state in its records, never in
// this loop's locals.
inline memory_chunk* data_chunk(memory_state& m, octabyte address) {
  const octabyte key = address & ~octabyte(chunk_bytes - 1);
  memory_chunk* c = m.chunk_cache[chunk_cache_slot(key)];
  if (c != nullptr && c->key == key) [[likely]] return c;
  if (hi_tetra(address) == frame_buffer_hi) return nullptr;
  return existing_chunk_cached(m, key);
}
inline tetra* data_tetra(memory_state& m, octabyte address, byte flag) {
  if (is_negative(address)) return nullptr;
  memory_chunk* c = data_chunk(m, address);
  if (c == nullptr) return nullptr;
  if (c->book != nullptr && (c->book[tetra_index(address)].flags & flag)) return nullptr;
  return &c->data[tetra_index(address)];
}
// Both tetras of the octabyte at an address that is a multiple of 8.
inline tetra* data_octa(memory_state& m, octabyte aligned, byte flag) {
  if (is_negative(aligned)) return nullptr;
  memory_chunk* c = data_chunk(m, aligned);
  if (c == nullptr) return nullptr;
  const int i = tetra_index(aligned);
  if (c->book != nullptr && ((c->book[i].flags | c->book[i + 1].flags) & flag)) return nullptr;
  return &c->data[i];
}

// The first eight bytes of a record: its tag and its breakpoint bits.
inline bool form_is_current(const memory_tetra& r, tetra inst) {
  return r.decoded_tag == inst && (r.flags & (exec_break | trace_point)) == 0;
}

// The small helpers of the loop belong inside it, where its locals are
// host registers.
#if defined(__GNUC__)
#define HOT_INLINE __attribute__((always_inline))
#else
#define HOT_INLINE
#endif

// The loop, compiled twice: `limited` when -t is in force, so that the
// common run without it carries no test of execution counts.
template <bool limited>
octabyte run_decoded(simulator_core& s, octabyte most) {
  machine_state& m = s.machine;
  cycle_state& c = s.cycle;
  memory_state& memory = s.memory;
  octabyte* const g = m.g;

  // Hot state. rC is kept in `clock`; rU and rI are rebuilt at the end
  // from the number of instructions performed. `pc` is the address of the
  // instruction to locate; within a chunk the instruction's address is
  // found from its tetra (here() below), so that a run in sequence keeps
  // one counter fewer.
  octabyte pc = c.next_address;
  octabyte clock = g[rC];
  const octabyte uptime_at_start = g[rU], interval_at_start = g[rI];
  // rI must not reach zero here: at most rI - 1 instructions (rI = 0
  // wraps to all of them), and no more than the caller allows.
  const octabyte allowed = std::min(interval_at_start - 1, most);
  octabyte left = allowed;
  tetra good_guesses = c.good_guesses, bad_guesses = c.bad_guesses;
  const tetra count_limit = s.options.trace_count_limit;
  const tetra exception_trace_mask = tetra(s.options.trace_exception_mask) << 8;

  // The register rule, with the locals below `lim` reached straight from
  // `lo` (the ring from $0's entry to the ring's end or to rL).
  octabyte* const l = m.l;
  const tetra mask = m.local_ring_mask;
  const tetra ring_size = tetra(m.local_ring_size);
  const int G = m.G;
  int L = m.L;
  tetra origin = m.ring_origin;
  octabyte* lo = l;
  int lim = 0;
  auto rebase = [&]() HOT_INLINE {
    const tetra o = origin & mask;
    lo = l + o;
    lim = std::min(L, int(ring_size - o));
  };
  rebase();
  auto reg = [&](int k) HOT_INLINE -> octabyte {
    if (k < lim) [[likely]] return lo[k];
    if (k >= G) return g[k];
    if (k < L) return l[(origin + tetra(k)) & mask];
    return 0;
  };
  // The register stack's traffic with memory: n octabytes spilled at rS
  // upward or filled from below rS. Either all of them can be done here
  // (no -r notes, no breakpoint, no privileged or frame-buffer address)
  // and are done, or nothing is done and the full cycle does them.
  // They reach the records through the simulator alone, so that no local
  // of the loop has its address taken, and take them into locals first (a
  // lookup may make a chunk, after which a record would be fetched again).
  auto spill = [&s](tetra n) {
    if (s.options.trace_register_stack) return false;
    memory_state& mem = s.memory;
    machine_state& mach = s.machine;
    octabyte& rs = mach.g[rS];
    octabyte* const ring = mach.l;
    const tetra ring_mask = mach.local_ring_mask;
    for (tetra j = 0; j < n; j++)
      if (data_octa(mem, rs + 8 * octabyte(j), write_break) == nullptr) return false;
    for (tetra j = 0; j < n; j++) {
      tetra* t = data_octa(mem, rs, write_break);
      const octabyte v = ring[mach.ring_base & ring_mask];
      t[0] = hi_tetra(v);
      t[1] = lo_tetra(v);
      rs += 8;
      mach.ring_base += 1;
    }
    return true;
  };
  auto fill = [&s](tetra n) {
    if (s.options.trace_register_stack) return false;
    memory_state& mem = s.memory;
    machine_state& mach = s.machine;
    octabyte& rs = mach.g[rS];
    octabyte* const ring = mach.l;
    const tetra ring_mask = mach.local_ring_mask;
    for (tetra j = 1; j <= n; j++)
      if (data_octa(mem, rs - 8 * octabyte(j), read_break) == nullptr) return false;
    for (tetra j = 0; j < n; j++) {
      mach.ring_base -= 1;
      rs -= 8;
      const tetra* t = data_octa(mem, rs, read_break);
      ring[mach.ring_base & ring_mask] = make_octa(t[0], t[1]);
    }
    return true;
  };
  // Where $k is written; null when the full cycle must make it local.
  auto destination = [&](int k) HOT_INLINE -> octabyte* {
    if (k < lim) [[likely]] return &lo[k];
    if (k >= G) return &g[k];
    if (k >= L) {
      // The ring holds origin + L - ring_base entries; each new local
      // beyond its size spills the oldest one.
      const tetra needed = origin + tetra(k) + 1 - m.ring_base;
      const tetra size = ring_size;
      if (needed > size && !spill(needed - size)) return nullptr;
      for (; L <= k; L++) l[(origin + tetra(L)) & mask] = 0;
      g[rL] = octabyte(L);
      rebase();
    }
    return &l[(origin + tetra(k)) & mask];
  };
  // Exceptions that neither trip nor are traced go to rA's event bits;
  // false when the full cycle must handle them.
  auto exceptions_settled = [&](tetra e) HOT_INLINE {
    if ((e & U_BIT) && !(e & X_BIT) && !(g[rA] & U_BIT)) e &= ~tetra(U_BIT);
    if (e == 0) return true;
    if (e & (exception_trace_mask | (tetra(g[rA]) & 0xFF00) | H_BIT)) return false;
    g[rA] |= (e >> 8) & 0xFF;
    return true;
  };

  // The instruction being performed: its record r and its tetra in
  // memory t, within the chunk whose records end at `records_end`.
  memory_chunk* chunk = nullptr;
  octabyte chunk_key = ~pc;   // differs from pc above bit 10: no chunk yet
  memory_tetra* r = nullptr;
  memory_tetra* records_end = nullptr;
  const tetra* t = nullptr;
  // The address of the instruction at t: t's own address plus the
  // distance from the chunk's data to its key.
  octabyte address_of_data = 0;
  auto here = [&]() HOT_INLINE { return octabyte(reinterpret_cast<std::uintptr_t>(t)) + address_of_data; };

#if defined(__GNUC__) && !defined(RARIZAV_SWITCH_DISPATCH)
#define AS_LABEL(name) &&do_##name,
  static const void* const labels[] = {FAST_HANDLERS(AS_LABEL)};
#undef AS_LABEL
#define DISPATCH(h) goto* labels[h];
#define HANDLER_LABEL(name) do_##name:
#else
#define DISPATCH(h) switch (h)
#define HANDLER_LABEL(name) case h_##name:
#endif
// A handler; `self` names it inside, for its cost.
#define HANDLER(name) \
  HANDLER_LABEL(name) if constexpr (constexpr fast_handler self = h_##name; self == h_##name)

locate:
  // An instruction address that is not a multiple of 4 (after a GO, say)
  // keeps its low bits in the addresses that follow and in relative
  // targets, which the decoded forms hold for aligned addresses: such a
  // run goes to the full cycle.
  if (pc & 3) goto hand_back_at_pc;
  if (((pc ^ chunk_key) >> 11) != 0) {
    // A new chunk of code. Instructions of the privileged half and of the
    // frame buffer (whose fetches ask for repaints) go to the full cycle.
    if (pc >= data_segment) goto hand_back_at_pc;   // instructions come from the text segment only
    chunk = data_chunk(memory, pc);
    if (chunk == nullptr || chunk->book == nullptr) goto hand_back_at_pc;
    chunk_key = chunk->key;
    address_of_data = chunk_key - octabyte(reinterpret_cast<std::uintptr_t>(chunk->data));
    records_end = chunk->book + chunk_tetras;
  }
  r = &chunk->book[tetra_index(pc)];
  t = &chunk->data[tetra_index(pc)];

  for (;;) {
    if (!form_is_current(*r, *t)) [[unlikely]] {
      if (r->flags & (exec_break | trace_point)) goto hand_back;
      decode(*r, *t, here());
    }
    if (left == 0) [[unlikely]] goto hand_back;
    if constexpr (limited) {
      if (r->count < count_limit) goto hand_back;
    }
    {
      const int x = r->x;
      octabyte y, z, result;
      octabyte* d;

// The end of an instruction: its count and costs, then the next one in
// sequence or at `target`.
#define COUNTED(cost)  \
  r->count++;          \
  left--;              \
  clock += (cost)
#define NEXT_IN_SEQUENCE(cost)         \
  do {                                 \
    COUNTED(cost);                     \
    r++;                               \
    t++;                               \
    if (r == records_end) {            \
      pc = chunk_key + chunk_bytes;    \
      goto locate;                     \
    }                                  \
    goto next_instruction;             \
  } while (0)
#define GO_TO(target, cost) \
  do {                      \
    COUNTED(cost);          \
    pc = (target);          \
    goto locate;            \
  } while (0)
#define NEXT NEXT_IN_SEQUENCE(handler_cost<self>())

// $X = value. `all_local` (a constant in each copy of a handler) says that
// every register of the instruction is a directly reachable local.
#define WRITE_X(value)                      \
  do {                                      \
    result = (value);                       \
    if constexpr (all_local) {              \
      d = &lo[x];                           \
    } else {                                \
      d = destination(x);                   \
      if (d == nullptr) goto hand_back;     \
    }                                       \
    *d = result;                            \
  } while (0)
#define REG(k) (all_local ? lo[k] : reg(k))
// The body of a handler twice: for the instruction whose registers are
// all directly reachable locals, and for any other.
#define TWICE(...)                                   \
  {                                                   \
    if (r->highest_register < lim) [[likely]] {       \
      [[maybe_unused]] constexpr bool all_local = true; \
      __VA_ARGS__                                     \
    } else {                                          \
      [[maybe_unused]] constexpr bool all_local = false; \
      __VA_ARGS__                                     \
    }                                                 \
  }
// A pair of handlers: Z from a register, and Z immediate.
#define PAIR(name, ...)                                              \
  HANDLER(name) TWICE(y = REG(r->y); z = REG(r->z); __VA_ARGS__)     \
  HANDLER(name##_i) TWICE(y = REG(r->y); z = r->operand; __VA_ARGS__)
#define SIMPLE(name, expression) PAIR(name, WRITE_X(expression); NEXT;)
#define OVERFLOWING(name, expression, overflows)                  \
  PAIR(name, result = (expression);                               \
       if ((overflows) && !exceptions_settled(V_BIT)) goto hand_back; \
       WRITE_X(result); NEXT;)

      DISPATCH(r->handler) {
        HANDLER(undecoded) {
          decode(*r, *t, here());
          goto next_instruction;
        }
        HANDLER(full_cycle) { goto hand_back; }

        OVERFLOWING(add, y + z, integer_semantics::add_overflows(y, z, y + z))
        SIMPLE(addu, y + z)
        OVERFLOWING(sub, y - z, integer_semantics::sub_overflows(y, z, y - z))
        SIMPLE(subu, y - z)
        SIMPLE(cmp, integer_semantics::compare(std::int64_t(y) < std::int64_t(z),
                                               std::int64_t(y) > std::int64_t(z)))
        SIMPLE(cmpu, integer_semantics::compare(y < z, y > z))
        // NEG and NEGU: Y is an unsigned byte.
#define NEGATE_BODY(signed_form)                                                    \
  result = y - z;                                                                   \
  if (signed_form && integer_semantics::sub_overflows(y, z, result) &&              \
      !exceptions_settled(V_BIT)) goto hand_back;                                   \
  WRITE_X(result); NEXT;
#define NEGATE(name, signed_form)                                                   \
  HANDLER(name) TWICE(y = r->y; z = REG(r->z); NEGATE_BODY(signed_form))            \
  HANDLER(name##_i) TWICE(y = r->y; z = r->operand; NEGATE_BODY(signed_form))
        NEGATE(neg, true)
        NEGATE(negu, false)
        PAIR(sl, const int s = integer_semantics::shift_amount(z);
             result = oct_shift_left(y, s);
             if (oct_shift_right(result, s, 0) != y && !exceptions_settled(V_BIT)) goto hand_back;
             WRITE_X(result); NEXT;)
        SIMPLE(slu, oct_shift_left(y, integer_semantics::shift_amount(z)))
        SIMPLE(sr, oct_shift_right(y, integer_semantics::shift_amount(z), 0))
        SIMPLE(sru, oct_shift_right(y, integer_semantics::shift_amount(z), 1))
        PAIR(scaled, const unsigned k = unsigned((byte(r->decoded_tag >> 24) & 15) / 2) - 3;
             WRITE_X(oct_shift_left(y, int(k)) + z); NEXT;)
        SIMPLE(bor, y | z)
        SIMPLE(orn, y | ~z)
        SIMPLE(nor, ~(y | z))
        SIMPLE(bxor, y ^ z)
        SIMPLE(band, y & z)
        SIMPLE(andn, y & ~z)
        SIMPLE(nand, ~(y & z))
        SIMPLE(nxor, ~(y ^ z))

        HANDLER(set_w) TWICE(WRITE_X(r->operand); NEXT;)
        HANDLER(inc_w) TWICE(WRITE_X(REG(x) + r->operand); NEXT;)
        HANDLER(or_w) TWICE(WRITE_X(REG(x) | r->operand); NEXT;)
        HANDLER(andn_w) TWICE(WRITE_X(REG(x) & ~r->operand); NEXT;)

// A branch on a condition of b = $X; `predicted` is whether the opcode
// guesses that it is taken. A bad guess costs two more oops.
#define BRANCH(name, cond, predicted)                                 \
  HANDLER(name) TWICE(                                                \
    const octabyte b = REG(x);                                        \
    const bool taken = (cond);                                        \
    if (taken == (predicted)) {                                       \
      good_guesses++;                                                 \
    } else {                                                          \
      bad_guesses++;                                                  \
      clock += 2;                                                     \
    }                                                                 \
    if (taken) {                                                      \
      if (interrupt_requested(s)) goto hand_back;                             \
      GO_TO(r->operand, handler_cost<self>());                        \
    }                                                                 \
    NEXT;)
#define BRANCHES(prefix, predicted)                                       \
  BRANCH(prefix##_n, is_negative(b), predicted)                           \
  BRANCH(prefix##_z, b == 0, predicted)                                   \
  BRANCH(prefix##_p, !is_negative(b) && b != 0, predicted)                \
  BRANCH(prefix##_od, (b & 1) != 0, predicted)                            \
  BRANCH(prefix##_nn, !is_negative(b), predicted)                         \
  BRANCH(prefix##_nz, b != 0, predicted)                                  \
  BRANCH(prefix##_np, is_negative(b) || b == 0, predicted)                \
  BRANCH(prefix##_ev, (b & 1) == 0, predicted)
        BRANCHES(branch, false)
        BRANCHES(pbranch, true)

        PAIR(cs, const octabyte old = REG(x);
             WRITE_X(test_condition(y, byte(r->decoded_tag >> 24)) ? z : old); NEXT;)
        PAIR(zs, WRITE_X(test_condition(y, byte(r->decoded_tag >> 24)) ? z : 0); NEXT;)

        HANDLER(jmp) {
          if (interrupt_requested(s)) goto hand_back;
          GO_TO(r->operand, handler_cost<self>());
        }
        HANDLER(geta) TWICE(WRITE_X(r->operand); NEXT;)
        HANDLER(swym) { NEXT; }
        HANDLER(hint) { NEXT_IN_SEQUENCE(row_cost(byte(r->decoded_tag >> 24))); }
        HANDLER(get) TWICE(
          // $X is bound first, as the full cycle binds it: GET of rS sees
          // a spill that a marginal $X makes.
          if constexpr (all_local) {
            d = &lo[x];
          } else {
            d = destination(x);
            if (d == nullptr) goto hand_back;
          }
          *d = g[r->z];
          NEXT;)
        // GET of a register this loop keeps in a local: rC, rU, rI, and
        // rL (PUSHJ and POP change only the local). GET of rL sees rL
        // raised by a marginal $X.
        HANDLER(get_kept) TWICE(
          if constexpr (all_local) {
            d = &lo[x];
          } else {
            d = destination(x);
            if (d == nullptr) goto hand_back;
          }
          const int k = r->z;
          const octabyte performed_here = allowed - left;
          *d = k == rC   ? clock
               : k == rU ? uptime_at_start + performed_here
               : k == rI ? interval_at_start - performed_here
                         : octabyte(L);
          NEXT_IN_SEQUENCE(row_cost(opcode_named("GET")));)
        PAIR(put, g[x] = z; NEXT;)

        HANDLER(pushj) {
          // PUSHJ $X,target: $X becomes the hole (made local first when
          // it is not); the callee sees the locals above it.
          if (interrupt_requested(s)) goto hand_back;
          int hole_number = x;
          if (hole_number >= L) {
            if (origin + tetra(L) - m.ring_base == ring_size && !spill(1))
              goto hand_back;
            hole_number = L;
            L++;
          }
          l[(origin + tetra(hole_number)) & mask] = octabyte(hole_number);
          g[rJ] = here() + 4;
          origin += tetra(hole_number + 1);
          g[rO] += 8 * octabyte(hole_number + 1);
          L = L - 1 - hole_number;
          rebase();
          GO_TO(r->operand, handler_cost<self>());
        }
        HANDLER(pop) {
          // POP X,YZ: back to rJ + 4 * YZ, with $X-1 (the main result)
          // into the hole.
          if (interrupt_requested(s)) goto hand_back;
          const octabyte main_result = (x != 0 && x <= L) ? reg(x - 1) : 0;
          if (lo_tetra(g[rS]) == lo_tetra(g[rO]) && !fill(1)) goto hand_back;
          const tetra hole = (origin - 1) & mask;
          const int k = int(l[hole] & 0xFF);
          if (origin - m.ring_base <= tetra(k) && !fill(tetra(k) + 1 - (origin - m.ring_base)))
            goto hand_back;
          int new_L = x <= L ? k + x : k + 1 + L;
          if (new_L > G) new_L = G;
          if (new_L > k) l[hole] = main_result;
          origin -= tetra(k + 1);
          g[rO] -= 8 * octabyte(k + 1);
          L = new_L;
          rebase();
          GO_TO(g[rJ] + r->operand, handler_cost<self>());
        }

        // Loads LDB .. LDTUI by the width in bits 2 and 3 of the opcode;
        // the unsigned ones (bit 1) fill with zeros.
        PAIR(ld_part,
          const octabyte w = y + z;
          const tetra* v = data_tetra(memory, w, read_break);
          if (v == nullptr) goto hand_back;
          const byte op = byte(r->decoded_tag >> 24);
          unsigned R, P;
          switch (op & 0x0C) {
            case 0x0: R = 56, P = unsigned(8 * (w & 3)); break;
            case 0x4: R = 48, P = unsigned(8 * (w & 2)); break;
            default: R = 32, P = 0; break;
          }
          const octabyte field = octabyte(*v) << 32 << P;
          WRITE_X((op & 2) ? field >> R : octabyte(std::int64_t(field) >> R));
          NEXT;)
        PAIR(ldo,
          const tetra* v = data_octa(memory, (y + z) & ~octabyte(7), read_break);
          if (v == nullptr) goto hand_back;
          WRITE_X(make_octa(v[0], v[1]));
          NEXT;)
        PAIR(ldht,
          const tetra* v = data_tetra(memory, y + z, read_break);
          if (v == nullptr) goto hand_back;
          WRITE_X(octabyte(*v) << 32);
          NEXT;)

        // Stores STB .. STTUI; the signed ones raise overflow when $X
        // does not fit the field.
        PAIR(st_part,
          const octabyte w = y + z;
          tetra* v = data_tetra(memory, w, write_break);
          if (v == nullptr) goto hand_back;
          const byte op = byte(r->decoded_tag >> 24);
          const octabyte b = REG(x);
          unsigned R, P;
          switch (op & 0x0C) {
            case 0x0: R = 56, P = unsigned(8 * (w & 3)); break;
            case 0x4: R = 48, P = unsigned(8 * (w & 2)); break;
            default: R = 32, P = 0; break;
          }
          if ((op & 2) == 0 && octabyte(std::int64_t(b << R) >> R) != b &&
              !exceptions_settled(V_BIT))
            goto hand_back;
          const unsigned width = 64 - R;
          const unsigned shift = 32 - P - width;
          const tetra field = width == 32 ? ~tetra(0) : ((tetra(1) << width) - 1) << shift;
          *v = (*v & ~field) | ((tetra(b) << shift) & field);
          NEXT;)
        PAIR(sto,
          tetra* v = data_octa(memory, (y + z) & ~octabyte(7), write_break);
          if (v == nullptr) goto hand_back;
          const octabyte b = REG(x);
          v[0] = hi_tetra(b);
          v[1] = lo_tetra(b);
          NEXT;)
        PAIR(stco,
          tetra* v = data_octa(memory, (y + z) & ~octabyte(7), write_break);
          if (v == nullptr) goto hand_back;
          v[0] = 0;
          v[1] = tetra(x);
          NEXT;)
        PAIR(stht,
          tetra* v = data_tetra(memory, y + z, write_break);
          if (v == nullptr) goto hand_back;
          *v = hi_tetra(REG(x));
          NEXT;)

        // Floating-point arithmetic rounded by rA's mode; the flags it
        // raises are settled as the full cycle settles them.
#define FLOATING(name, expression)                                            \
  HANDLER(name) TWICE(y = REG(r->y); z = REG(r->z);                          \
                      const float_result f = (expression);                   \
                      if (f.exceptions && !exceptions_settled(f.exceptions)) \
                        goto hand_back;                                      \
                      WRITE_X(f.value); NEXT;)
        FLOATING(fadd, float_add(y, z, m.rounding_mode))
        // FSUB adds -z, except that the sign of a NaN z is left alone.
        FLOATING(fsub, float_add(y, float_compare(z, 0) == 2 ? z : z ^ float_sign_bit,
                                 m.rounding_mode))
        FLOATING(fmul, float_mult(y, z, m.rounding_mode))
        FLOATING(fdiv, float_div(y, z, m.rounding_mode))

        // The rest of the integer family and the floating-point family
        // through their own semantics, with the operands gathered as the
        // full cycle gathers them.
        HANDLER(integer) { goto family; }
        HANDLER(floating) { goto family; }
      }
    family: {
      const byte op = byte(r->decoded_tag >> 24);
      const opcode_info& row = opcode_table[op];
      octabyte b = (row.flags & x_source) ? reg(x) : 0;
      if (row.third) b = g[row.third];
      z = (row.flags & z_immediate) ? octabyte(r->z) : (row.flags & z_register) ? reg(r->z) : 0;
      y = (row.flags & y_immediate) ? octabyte(r->y) : (row.flags & y_register) ? reg(r->y) : 0;
      const octabyte next = here() + 4;
      c.op = op;
      c.xx = byte(x);
      c.yy = r->y;
      c.zz = r->z;
      c.y = y;
      c.z = z;
      c.b = b;
      c.w = y + z;
      c.x = c.a = 0;
      c.instruction_exceptions = 0;
      c.next_address = next;
      const refusal outcome = r->handler == h_integer ? perform_integer(s) : perform_floating(s);
      if (outcome != performed) goto hand_back;
      if (c.instruction_exceptions && !exceptions_settled(c.instruction_exceptions))
        goto hand_back;
      if (row.flags & x_destination) {
        constexpr bool all_local = false;
        WRITE_X(c.x);
      }
      if (c.next_address != next) {
        if (interrupt_requested(s)) goto hand_back;
        GO_TO(c.next_address, row_cost(op));
      }
      NEXT_IN_SEQUENCE(row_cost(op));
    }
    }
  next_instruction:;
  }

hand_back:
  // From within a chunk: the instruction at t.
  pc = here();
hand_back_at_pc:
  // The next instruction is the full cycle's: everything it can look at
  // goes back to its record.
  const octabyte performed_here = allowed - left;
  c.next_address = pc;
  g[rC] = clock;
  g[rU] = uptime_at_start + performed_here;
  g[rI] = interval_at_start - performed_here;
  c.good_guesses = good_guesses;
  c.bad_guesses = bad_guesses;
  m.L = L;
  g[rL] = octabyte(L);
  m.ring_origin = origin;
  c.trip_taken = false;
  return performed_here;
}

}  // namespace

octabyte run_untraced(simulator_core& s, octabyte most) {
  if (s.options.trace_count_limit != 0) return run_decoded<true>(s, most);
  return run_decoded<false>(s, most);
}
