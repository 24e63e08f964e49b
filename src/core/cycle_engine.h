// The cycle's engine for the meanings (core/semantics.h): its primitives
// work on the simulator's records, apply the breakpoint rule to every
// access, print the -r notes of spills and fills, and keep in the cycle
// what the trace line shows.
#pragma once
#include "core/history.h"
#include "core/machine.h"
#include "core/register_stack.h"
#include "core/semantics.h"
#include "core/simulator_core.h"
#include "core/special.h"
#include "core/watched_memory.h"
#include "memory/memory.h"

struct cycle_engine {
  simulator_core& s;
  machine_state& m;
  cycle_state& c;

  byte xx() const { return c.xx; }
  byte yy() const { return c.yy; }
  byte zz() const { return c.zz; }
  std::int32_t yz() const { return c.yz; }

  void raise(tetra bits) { c.instruction_exceptions |= bits; }
  void jump(octabyte target) { c.next_address = target; }
  octabyte next_address() const { return c.next_address; }
  octabyte instruction_address() const { return c.instruction_address; }
  // A bad guess costs two more oops, added to rC as every oop is.
  void guess(bool good) {
    c.guess_was_good = good;
    if (good) {
      c.good_guesses++;
    } else {
      c.bad_guesses++;
      m.g[rC] += 2;
    }
  }

  octabyte special(int r) const { return m.g[r]; }
  void set_special(int r, octabyte v) { m.g[r] = v; }
  special_write put_special(int r, octabyte v) { return write_special_register(m, r, v); }
  int L() const { return m.L; }
  int G() const { return m.G; }
  // Ring entries to read or write: the history notes them as written.
  octabyte& local(int k) {
    octabyte& entry = m.l[ring_index(m, k)];
    note_register(m, entry);
    return entry;
  }
  octabyte& ring(tetra counter) {
    octabyte& entry = m.l[counter & m.local_ring_mask];
    note_register(m, entry);
    return entry;
  }
  tetra origin() const { return m.ring_origin; }
  tetra base() const { return m.ring_base; }
  bool ring_full() const {
    return m.ring_origin + tetra(m.L) - m.ring_base == tetra(m.local_ring_size);
  }
  void set_L(int n) { set_rL(m, n); }
  void move_origin(int n) {
    m.ring_origin += tetra(n);
    m.g[rO] += 8 * octabyte(std::int64_t(n));
  }
  bool spill_one() {
    ::spill_one(s);
    return true;
  }
  bool fill_one() {
    ::fill_one(s);
    return true;
  }

  const tetra* tetra_to_read(octabyte w) { return ::tetra_to_read(s, w); }
  const tetra* octa_to_read(octabyte w) { return ::tetra_to_read(s, w, 2); }
  tetra* tetra_to_write(octabyte w) { return ::tetra_to_write(s, w); }
  tetra* octa_to_write(octabyte w) { return ::tetra_to_write(s, w, 2); }
  octabyte shown_octa(octabyte w) {
    return make_octa(memory_read(s.memory, w), memory_read(s.memory, w + 4));
  }

  rounding rounding_mode() const { return m.rounding_mode; }
  void rounding_used(int r) { c.rounding_used = r; }
  void rhs(const char* format) { c.rhs_text = format; }
  // The left parts "l[hole]=X, " and "l[hole]=#result, ", composed only if
  // the line is printed.
  void lhs_push(tetra hole, int x) {
    c.lhs_kind = lhs_form::lhs_push;
    c.lhs_ring_index = hole & m.local_ring_mask;
    c.lhs_register = byte(x);
  }
  void lhs_pop(tetra hole, octabyte value) {
    c.lhs_kind = lhs_form::lhs_pop;
    c.lhs_ring_index = hole & m.local_ring_mask;
    c.lhs_value = value;
  }
  void old_rL(int n) { c.old_rL = n; }
  simulator_core& sim() { return s; }
};


