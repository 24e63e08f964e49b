// The history of the instructions performed while the debugger is in use,
// so that "<" can take them back: for each instruction, the old value of
// everything it wrote.
//
// It is exact by construction: the old values are taken where state is
// written, not by instruction. The cycle's record, the ring's origin and
// base and the working copies of rL and rG are copied whole before each
// instruction; the special registers (rC, rU, rI and the rest) are
// compared with their copy afterwards; every general register, ring entry
// and memory tetra is noted by the one operation that writes it
// (note_register, and the memory's tetra_to_write for the full cycle, the
// register stack and the I/O copies); the tetra fetched is the one whose
// execution count went up. Only the full cycle records (the untraced
// engine does not run while the history is kept), so the untraced engine
// is the same code with or without it.
//
// What an instruction did to the host (output written, a file opened,
// read, moved in or written by a TRAP) is not undone; the step says that it
// happened.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "arith/octabyte.h"
#include "core/machine.h"

struct simulator_core;

// The most instructions kept, and the most old values (registers, ring
// entries, memory tetras) among them; the oldest go first. An instruction
// that wrote more than the old values kept (a SAVE of a very large ring)
// leaves the history empty behind it.
constexpr std::size_t history_most_steps = std::size_t(1) << 16;
constexpr std::size_t history_most_changes = std::size_t(1) << 20;

// One old value. `where` is a tetra's address (a multiple of 4) or, with
// bit 0 set, 4 times a register's slot plus 1: slots 0 to 255 are g[0] to
// g[255], 256 and up the ring's entries.
struct history_change {
  octabyte where;
  octabyte old;
};

// One instruction: the state it started from.
struct history_step {
  cycle_state cycle;
  tetra ring_origin, ring_base;
  int L, G;
  rounding rounding_mode;
  bool fetched;        // fetched from memory (its tetra was counted), not inserted
  bool reached_host;   // a TRAP that wrote output or used a host file
  std::uint64_t first_change;   // the index of its first old value
};

// A circular store whose size is a power of two, growing up to a bound,
// each growth counted against the simulator's host-memory cap; items are
// numbered from 0 on and only the last size() of them are kept.
template <class T>
struct history_store {
  std::vector<T> items;
  std::uint64_t begin = 0, end = 0;   // the numbers of the first kept item and one past the last
  T& at(std::uint64_t k) { return items[std::size_t(k) & (items.size() - 1)]; }
  std::size_t size() const { return std::size_t(end - begin); }
  bool has_room() const { return size() < items.size(); }
};

struct step_history {
  simulator_core* owner = nullptr;
  history_store<history_step> steps;
  history_store<history_change> changes;
  // The special registers as the step began.
  octabyte specials[32] = {};
  // The instruction being recorded: it has more old values than can be
  // kept; its old values are being kept (it is being recorded and has not
  // overflowed); it reached the host (a TRAP).
  bool overflowed = false;
  bool taking_changes = false;
  bool reached_host = false;
  // Instructions were recorded and are gone (the bound, or a step too
  // large), since the history was last empty by a clear.
  bool lost_older = false;
  // The host memory the stores take, counted against the cap.
  std::size_t memory_counted = 0;
};

// Keeps the history from now on (from the next instruction), if it is not
// kept already.
void start_history(simulator_core& s);
// Forgets the history and keeps none from now on: the untraced engine
// runs again.
void stop_history(simulator_core& s);
// Whether it is kept.
bool history_kept(const simulator_core& s);

// Forgets every instruction recorded: a change made by hand (a register
// or memory set at the debugger's prompt, the next address moved) has no
// place in it. Recording goes on.
void forget_history(simulator_core& s);

// The records of one instruction around its cycle.
void begin_history_step(simulator_core& s);
void end_history_step(simulator_core& s);

// An old value for the instruction being recorded: in its place when
// there is room, else through add_change, which makes room.
void add_change(step_history& h, octabyte where, octabyte old);
inline void keep_change(step_history& h, octabyte where, octabyte old) {
  if (!h.taking_changes) return;
  history_store<history_change>& c = h.changes;
  if (c.has_room()) [[likely]]
    c.at(c.end++) = {where, old};
  else
    add_change(h, where, old);
}

// What writes a general register or a ring entry notes the old value first.
void record_register(step_history& h, machine_state& m, octabyte& slot);
inline void note_register(machine_state& m, octabyte& slot) {
  if (m.history != nullptr) [[unlikely]] record_register(*m.history, m, slot);
}
// What writes memory for an instruction notes the old tetras first (the
// tetra containing `address`, and the one after it when `tetras` is 2).
void record_tetras(simulator_core& s, octabyte address, int tetras);
// A TRAP reached the host.
inline void note_host_reached(machine_state& m) {
  if (m.history != nullptr) [[unlikely]] m.history->reached_host = true;
}

// One instruction through the full cycle, recorded.
void perform_recorded_instruction(simulator_core& s);

// What stepping back did.
struct step_back_result {
  std::uint64_t asked = 0;
  std::uint64_t stepped = 0;      // instructions taken back
  std::uint64_t host_traps = 0;   // among them, TRAPs that reached the host
  bool lost_older = false;        // older instructions were recorded and are gone
};

// Takes back the last `n` instructions recorded (as many as are kept),
// newest first: every register, ring entry, memory tetra (through the
// memory's one writing function, so that blocks of decoded instructions
// that hold them become stale), execution count and the cycle's state as
// they were before them.
step_back_result step_back(simulator_core& s, std::uint64_t n);
