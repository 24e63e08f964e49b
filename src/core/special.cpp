// Special registers (GET, PUT), trips (TRIP and the arithmetic trips the
// cycle takes), RESUME, the TRAP dispatch to the simulator's services,
// and the two instructions that do nothing here (SYNC, SWYM).
#include "core/special.h"

#include <bit>
#include <cstdio>

#include "core/history.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "core/services.h"
#include "core/simulator_core.h"
#include "core/watched_memory.h"
#include "memory/memory.h"

// Entry k belongs to bit 16 - k of the exceptions and to the handler at address 16 * k, so the
// order here must agree with enabled_trip and take_trip.
const char* const trip_names[9] = {
    "TRIP",
    "integer divide check",
    "integer overflow",
    "float-to-fix overflow",
    "invalid floating point operation",
    "floating point overflow",
    "floating point underflow",
    "floating point division by zero",
    "floating point inexact",
};

// trap indexes this table directly with its Y field, so a row's position is its primitive number.
// Of the argument counts, trap tests only for 3, which makes it read the two octabytes at o.b and
// o.b + 8.
const trap_primitive trap_primitives[trap_primitive_count] = {
    {"Halt", 1, "Halt(%z)"},
    {"Fopen", 3, "$255 = Fopen(%!z,M8[%#b]=%#q,M8[%#a]=%p) = %x"},
    {"Fclose", 1, "$255 = Fclose(%!z) = %x"},
    {"Fread", 3, "$255 = Fread(%!z,M8[%#b]=%#q,M8[%#a]=%p) = %x"},
    {"Fgets", 3, "$255 = Fgets(%!z,M8[%#b]=%#q,M8[%#a]=%p) = %x"},
    {"Fgetws", 3, "$255 = Fgetws(%!z,M8[%#b]=%#q,M8[%#a]=%p) = %x"},
    {"Fwrite", 3, "$255 = Fwrite(%!z,M8[%#b]=%#q,M8[%#a]=%p) = %x"},
    {"Fputs", 2, "$255 = Fputs(%!z,%#b) = %x"},
    {"Fputws", 2, "$255 = Fputws(%!z,%#b) = %x"},
    {"Fseek", 2, "$255 = Fseek(%!z,%b) = %x"},
    {"Ftell", 1, "$255 = Ftell(%!z) = %x"},
};

namespace {


constexpr tetra rA_mask = 0x3FFFF;
// The one primitive that leaves the host as it finds it (besides Halt).
constexpr int ftell_primitive = 10;
// The sign bit of rX. Both trap and take_trip set it above the saved instruction, and resume takes
// a negative rX to mean that nothing is to be inserted.
constexpr octabyte interrupted_high = octabyte(0x80000000) << 32;


// A tetra read by TRAP's argument gathering, with the read-breakpoint rule.
tetra read_tetra(simulator_core& s, octabyte address) { return *tetra_to_read(s, address); }

octabyte read_argument(simulator_core& s, octabyte address) {
  // The high tetra is read in a statement of its own, which fixes the order of the two watched
  // reads.
  tetra hi = read_tetra(s, address);
  return make_octa(hi, read_tetra(s, address + 4));
}

}  // namespace

// Performs nothing itself: it points the cycle at rW and, for a nonnegative rX, checks the
// instruction in rX's low tetra and leaves its kind in the cycle for the insertion.
refusal resume(simulator_core& s, operands& o) {
  machine_state& m = s.machine;
  cycle_state& c = s.cycle;
  if (c.xx != 0 || c.yy != 0 || c.zz != 0) return refused_illegal;
  o.b = m.g[rX];
  o.z = m.g[rW];
  c.next_address = m.g[rW];
  if (is_negative(o.b)) return performed;
  int kind = int(o.b >> 56);
  tetra inserted = lo_tetra(o.b);
  byte op = byte(inserted >> 24);
  int x = byte(inserted >> 16);
  // True for a register that is neither local nor global: with rL = 10 and rG = 250, $10 to $249.
  bool marginal = x >= m.L && x < m.G;
  bool accepted = false;
  // A kind above 2 matches no case and is refused, since accepted stays false.
  switch (kind) {
    case 0:
      accepted = op != opcode_named("RESUME");
      break;
    case 1:
      accepted = may_take_inserted_operands(op) && !marginal;
      break;
    case 2:
      accepted = !marginal && op != opcode_named("RESUME");
      break;
  }
  if (!accepted) return refused_illegal;
  c.resume_kind = kind;
  c.resuming = true;
  return performed;
}

refusal trap(simulator_core& s, operands& o) {
  machine_state& m = s.machine;
  cycle_state& c = s.cycle;
  // The bound on Y also guards the table lookup that follows.
  if (c.xx != 0 || c.yy >= trap_primitive_count) return refused_privileged;
  const trap_primitive& p = trap_primitives[c.yy];
  c.rhs_text = p.trace_format;
  m.g[rWW] = c.next_address;
  m.g[rXX] = interrupted_high | c.current_instruction;
  m.g[rYY] = o.y;
  m.g[rZZ] = o.z;
  byte handle = c.zz;
  o.z = handle;
  o.a = o.b + 8;
  if (p.arguments == 3) {
    c.trap_arg1 = read_argument(s, o.b);
    c.trap_arg2 = read_argument(s, o.a);
  }
  octabyte result;
  switch (c.yy) {
    case 0:   // Halt
      if (handle == 0) {
        c.break_requested = true;
        c.halted = true;
      } else if (handle == 1 && c.instruction_address <= 0x8F) {
        note_host_reached(m);
        // With nine handlers of 16 bytes, a Halt at #24 gives 2, integer overflow, and the limit
        // #8F gives 8, the last trip. rW holds the address after the tripping instruction, hence
        // the 4 subtracted.
        s.services->trip_warning(s, int(c.instruction_address / 16), m.g[rW] - 4);
      } else {
        return refused_privileged;
      }
      // Halt has no result of its own, so $255 is written back unchanged below.
      result = m.g[255];
      break;
    case 1: case 3: case 4: case 5: case 6:   // Fopen, Fread, Fgets, Fgetws, Fwrite
      note_host_reached(m);
      result = s.services->trap_primitive(s, c.yy, handle, c.trap_arg1, c.trap_arg2);
      break;
    default:                                  // Fclose, Fputs, Fputws, Fseek, Ftell
      if (c.yy != ftell_primitive) note_host_reached(m);
      result = s.services->trap_primitive(s, c.yy, handle, m.g[255], 0);
      break;
  }
  m.g[rBB] = result;
  // Must come before the assignment, while $255 still has the value that the history needs.
  note_register(m, m.g[255]);
  m.g[255] = result;
  o.x = result;
  return performed;
}

special_write write_special_register(machine_state& m, int r, octabyte v) {
  switch (r) {
    case rC: case rN: case rO: case rS:
      return special_write::illegal;
    case rI: case rT: case rTT: case rK: case rQ: case rU: case rV:
      return special_write::privileged;
    case rG:
      if (v >= 256 || v < 32 || v < octabyte(m.L)) return special_write::not_accepted;
      // Lowering rG from 255 to 250 turns $250 to $254 into globals, which start at zero. When rG
      // stays or rises the loop does nothing. It needs the old m.G, so set_rG comes after it.
      for (int k = int(v); k < m.G; k++) {
        note_register(m, m.g[k]);
        m.g[k] = 0;
      }
      set_rG(m, int(v));
      return special_write::done;
    case rL:
      if (v > octabyte(m.L)) return special_write::not_accepted;
      set_rL(m, int(v));
      return special_write::done;
    case rA:
      // Excess bits are refused here, not dropped, although set_rA would mask them.
      if (v > rA_mask) return special_write::not_accepted;
      set_rA(m, tetra(v));
      return special_write::done;
    default:
      m.g[r] = v;
      return special_write::done;
  }
}

// rounding_mode is a copy of what rA selects, so a change of rA that bypasses this function would
// leave it stale.
void set_rA(machine_state& m, tetra value) {
  value &= rA_mask;
  m.g[rA] = value;
  m.rounding_mode = rounding_of_rA(value);
}

int enabled_trip(tetra exceptions, octabyte rA_value) {
  // H_BIT is added to the mask because TRIP needs no enable bit.
  tetra e = exceptions & ((tetra(rA_value) & 0xFF00) | H_BIT);
  if (e == 0) return -1;
  // If #4000 and #100 are both raised and enabled, the width is 15 and the highest bit 14, giving
  // trip 2; bit 8 stays raised for the caller.
  int highest = std::bit_width(e) - 1;   // 8 to 16
  return 16 - highest;
}

void take_trip(simulator_core& s, int trip_number) {
  machine_state& m = s.machine;
  cycle_state& c = s.cycle;
  c.trip_taken = true;
  c.instruction_exceptions &= ~(tetra(H_BIT) >> trip_number);
  // rW has to be saved before next_address is replaced by the handler's address.
  m.g[rW] = c.next_address;
  c.next_address = octabyte(16 * trip_number);
  m.g[rX] = interrupted_high | c.current_instruction;
  if (trips_with_address(c.op)) {
    m.g[rY] = c.w;
    m.g[rZ] = c.b;
  } else {
    m.g[rY] = c.y;
    m.g[rZ] = c.z;
  }
  m.g[rB] = m.g[255];
  note_register(m, m.g[255]);
  m.g[255] = 0;
}

bool take_enabled_trip(simulator_core& s) {
  int k = enabled_trip(s.cycle.instruction_exceptions, s.machine.g[rA]);
  // Zero is a real trip number, TRIP itself, so only a negative result means none.
  if (k < 0) return false;
  take_trip(s, k);
  return true;
}
