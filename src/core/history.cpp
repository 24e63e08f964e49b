// The history of the instructions performed while the debugger is in use
// (core/history.h): the old values, kept as the instructions write, and
// put back by "<".
#include "core/history.h"

#include <array>
#include <cstring>

#include "base/host_memory.h"
#include "core/cycle.h"
#include "core/cycle_steps.h"
#include "core/simulator_core.h"
#include "memory/memory.h"

namespace {

// The stores start this large and double up to their bound.
constexpr std::size_t first_store_size = 64;

// The history takes host memory only while at least half of the cap is
// left to the program.
bool reserve_for_history(simulator_core& s, std::size_t bytes) {
  const host_memory_state& h = s.host_memory;
  if (h.limit != 0 && (h.used + bytes > h.limit / 2)) return false;
  if (!reserve_host_memory(s.host_memory, s.streams, bytes)) return false;
  s.history.memory_counted += bytes;
  return true;
}

// Room for one more item in `store`, made by growing it while nothing has
// been dropped from it; false when it is full at its size.
template <class T>
bool grow_if_full(simulator_core& s, history_store<T>& store, std::size_t most) {
  if (store.size() < store.items.size()) return true;
  if (store.begin != 0 || store.items.size() >= most) return false;
  const std::size_t size = store.items.empty() ? first_store_size : 2 * store.items.size();
  const std::size_t grown = size < most ? size : most;
  if (!reserve_for_history(s, (grown - store.items.size()) * sizeof(T))) return false;
  store.items.resize(grown);
  return true;
}

void clear_stores(step_history& h) {
  h.steps.begin = h.steps.end = 0;
  h.changes.begin = h.changes.end = 0;
}

// Drops the oldest complete step with its old values; false when there is
// none. `pending` is the first old value of the step being recorded.
bool drop_oldest(step_history& h, std::uint64_t pending) {
  if (h.steps.size() == 0) return false;
  h.steps.begin++;
  h.changes.begin = h.steps.size() != 0 ? h.steps.at(h.steps.begin).first_change : pending;
  h.lost_older = true;
  return true;
}

history_step& pending_step(step_history& h) { return h.steps.at(h.steps.end); }

constexpr octabyte register_tag = 1;

// Two octabytes at a time, in the host's vector registers.
using octa_pair = octabyte __attribute__((vector_size(16)));

// All ones but for rC, rU and rI, the counters.
constexpr std::array<octabyte, 32> counters_masked() {
  std::array<octabyte, 32> mask{};
  for (int r = 0; r < 32; r++) mask[std::size_t(r)] = r == rC || r == rU || r == rI ? 0 : ~octabyte(0);
  return mask;
}
constexpr std::array<octabyte, 32> not_a_counter = counters_masked();

}  // namespace

void add_change(step_history& h, octabyte where, octabyte old) {
  if (!h.taking_changes) return;
  while (!grow_if_full(*h.owner, h.changes, history_most_changes)) {
    if (!drop_oldest(h, pending_step(h).first_change)) {
      h.overflowed = true;
      h.taking_changes = false;
      return;
    }
  }
  h.changes.at(h.changes.end++) = {where, old};
}

void start_history(simulator_core& s) {
  if (s.machine.history != nullptr) return;
  s.history.owner = &s;
  s.machine.history = &s.history;
}

void stop_history(simulator_core& s) {
  forget_history(s);
  s.machine.history = nullptr;
}

bool history_kept(const simulator_core& s) { return s.machine.history != nullptr; }

void forget_history(simulator_core& s) {
  clear_stores(s.history);
  s.history.lost_older = false;
}

void begin_history_step(simulator_core& s) {
  step_history& h = s.history;
  h.taking_changes = true;
  h.overflowed = false;
  h.reached_host = false;
  std::memcpy(h.specials, s.machine.g, sizeof h.specials);
  while (!grow_if_full(s, h.steps, history_most_steps)) {
    if (!drop_oldest(h, h.changes.end)) {
      // Not even one step fits: this one is not kept.
      h.overflowed = true;
      h.taking_changes = false;
      return;
    }
  }
  history_step& step = pending_step(h);
  const machine_state& m = s.machine;
  step.cycle = s.cycle;
  step.ring_origin = m.ring_origin;
  step.ring_base = m.ring_base;
  step.L = m.L;
  step.G = m.G;
  step.rounding_mode = m.rounding_mode;
  step.fetched = !s.cycle.resuming;
  step.first_change = h.changes.end;
}

void end_history_step(simulator_core& s) {
  step_history& h = s.history;
  const octabyte* g = s.machine.g;
  // The special registers that changed. rC, rU and rI change with almost
  // every instruction and are kept as they were; the others are compared
  // all at once first, and looked at one by one only when one changed.
  for (const int r : {rC, rU, rI}) keep_change(h, 4 * octabyte(r) + register_tag, h.specials[r]);
  octa_pair differ = {0, 0};
#pragma GCC unroll 16
  for (int r = 0; r < 32; r += 2) {
    octa_pair now, then, mask;
    std::memcpy(&now, g + r, sizeof now);
    std::memcpy(&then, h.specials + r, sizeof then);
    std::memcpy(&mask, not_a_counter.data() + r, sizeof mask);
    differ |= (now ^ then) & mask;
  }
  if ((differ[0] | differ[1]) != 0) [[unlikely]] {
    for (int r = 0; r < 32; r++)
      if (not_a_counter[r] != 0 && g[r] != h.specials[r])
        keep_change(h, 4 * octabyte(r) + register_tag, h.specials[r]);
  }
  h.taking_changes = false;
  if (h.overflowed) {
    clear_stores(h);
    h.lost_older = true;
    return;
  }
  pending_step(h).reached_host = h.reached_host;
  h.steps.end++;
}

void record_register(step_history& h, machine_state& m, octabyte& slot) {
  const octabyte index = &slot >= m.g && &slot < m.g + 256 ? octabyte(&slot - m.g)
                                                           : 256 + octabyte(&slot - m.l);
  keep_change(h, 4 * index + register_tag, slot);
}

void record_tetras(simulator_core& s, octabyte address, int tetras) {
  for (int k = 0; k < tetras; k++) {
    const octabyte a = (address & ~octabyte(3)) + 4 * octabyte(k);
    keep_change(s.history, a, chunk_of(s.memory, a)->data()[tetra_index(a)]);
  }
}

step_back_result step_back(simulator_core& s, std::uint64_t n) {
  step_history& h = s.history;
  machine_state& m = s.machine;
  step_back_result result;
  result.asked = n;
  while (result.stepped < n && h.steps.size() != 0) {
    const history_step& step = h.steps.at(h.steps.end - 1);
    while (h.changes.end > step.first_change) {
      const history_change& c = h.changes.at(--h.changes.end);
      if (c.where & register_tag) {
        const octabyte index = c.where >> 2;
        if (index < 256)
          m.g[index] = c.old;
        else
          m.l[(index - 256) & m.local_ring_mask] = c.old;
      } else {
        memory_value(s.memory, c.where) = tetra(c.old);
      }
    }
    if (step.fetched) find_tetra(s.memory, step.cycle.next_address)->count--;
    m.ring_origin = step.ring_origin;
    m.ring_base = step.ring_base;
    m.L = step.L;
    m.G = step.G;
    m.rounding_mode = step.rounding_mode;
    // What the debugger's command asked of the run stays as it is.
    cycle_state& c = s.cycle;
    const bool tracing = c.tracing, break_requested = c.break_requested, last_traced = c.last_traced;
    c = step.cycle;
    c.tracing = tracing;
    c.break_requested = break_requested;
    c.last_traced = last_traced;
    if (step.reached_host) result.host_traps++;
    h.steps.end--;
    result.stepped++;
  }
  result.lost_older = h.lost_older;
  return result;
}

void perform_recorded_instruction(simulator_core& s) {
  begin_history_step(s);
  if (s.cycle.resuming)
    cycle_steps::perform_cycle<true, true>(s);
  else
    cycle_steps::perform_cycle<false, true>(s);
  end_history_step(s);
}
