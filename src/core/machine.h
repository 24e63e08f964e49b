// Machine state: the 256 global registers (special registers in g[0..31]),
// the local register ring, and the state of the instruction cycle.
#pragma once
#include "arith/octabyte.h"

enum special_register : int {
  rB, rD, rE, rH, rJ, rM, rR, rBB, rC, rN, rO, rS, rI, rT, rTT, rK,
  rQ, rU, rV, rG, rL, rA, rF, rP, rW, rX, rY, rZ, rWW, rXX, rYY, rZZ
};
extern const char* const special_register_names[32];

// rL and rG are held twice: in g[rL] and g[rG], where GET, SAVE, tracing
// and the debugger read them, and as the working copies L and G that the
// register rule reads. Whoever changes one of them sets both at once.
struct step_history;
struct machine_state {
  octabyte g[256] = {};
  octabyte* l = nullptr;       // the local ring, local_ring_size entries
  int local_ring_size = 0;     // a power of two, at least 256
  tetra local_ring_mask = 0;
  tetra ring_origin = 0;       // ring counter of local register $0
  tetra ring_base = 0;         // ring counter of the oldest unspilled entry
  int G = 0;                   // working copy of rG, always equal to g[rG]
  int L = 0;                   // working copy of rL, always equal to g[rL]
  rounding rounding_mode = round_near;  // what rA's rounding field selects (set_rA)
  // The history that writes of registers and ring entries note their old
  // values in (core/history.h), while the debugger keeps one; else null.
  step_history* history = nullptr;
};

// The rounding mode that rA's rounding field (bits 16 and 17) selects; a
// field of 0 means round_near.
constexpr rounding rounding_of_rA(octabyte rA_value) {
  const int field = int((rA_value >> 16) & 3);
  return field != 0 ? rounding(field) : round_near;
}

// Sets rL (or rG) in its working copy and in g together.
inline void set_rL(machine_state& m, int value) {
  m.L = value;
  m.g[rL] = octabyte(value);
}
inline void set_rG(machine_state& m, int value) {
  m.G = value;
  m.g[rG] = octabyte(value);
}

// The ring entry of local register $k (k below rL).
inline tetra ring_index(const machine_state& m, int k) {
  return (m.ring_origin + tetra(k)) & m.local_ring_mask;
}

// The register rule: $k is global from rG up, local below rL, and a
// marginal register reading as zero in between.
inline octabyte register_value(const machine_state& m, int k) {
  if (k >= m.G) return m.g[k];
  if (k < m.L) return m.l[ring_index(m, k)];
  return 0;
}

// How the destination of the current instruction is described by %l.
// The text itself is composed only when the instruction is traced
// (compose_lhs_text in trace/trace.h); the cycle keeps what it needs.
enum lhs_form : byte {
  lhs_none = 0,      // no destination register; lhs_text says it all
  lhs_global = 1,    // "$%d=g[%d]"
  lhs_local = 2,     // "$%d=l[%d]"
  lhs_push = 3,      // "l[%d]=%d, ": the hole of PUSHJ or PUSHGO and its X
  lhs_pop = 4,       // "l[%d]=#%x%08x, " or "l[%d]=#%x, ": POP's hole and result
};

// The state of the instruction being performed, read by tracing, the
// debugger and the run loop.
struct cycle_state {
  octabyte next_address = 0;
  octabyte instruction_address = 0;
  tetra current_instruction = 0;
  byte op = 0, xx = 0, yy = 0, zz = 0;
  std::int32_t yz = 0;
  octabyte x = 0, y = 0, z = 0, a = 0, b = 0, w = 0;
  octabyte* destination = nullptr;
  const char* lhs_text = "";   // set by refusals
  byte lhs_kind = lhs_none;    // an lhs_form; with lhs_register, lhs_ring_index
  byte lhs_register = 0;       // and lhs_value, what compose_lhs_text turns
  tetra lhs_ring_index = 0;    // into text
  octabyte lhs_value = 0;      // the value POP puts into the hole
  const char* rhs_text = "";   // a format continued by %r
  tetra instruction_exceptions = 0;
  int old_rL = 0;
  bool resuming = false;
  int resume_kind = 0;
  bool tracing = false;
  bool break_requested = false;
  bool halted = false;
  bool trip_taken = false;
  int rounding_used = 4;
  bool guess_was_good = false;
  tetra good_guesses = 0, bad_guesses = 0;
  bool last_traced = false;
  int current_file = -1;
  int current_line = 0;
  octabyte trap_arg1 = 0, trap_arg2 = 0;
};
