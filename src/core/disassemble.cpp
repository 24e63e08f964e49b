/*
 * Turns one tetra into a line of assembler text: the codec splits it into fields, the opcode's
 * table row picks an operand form, and the small helpers spell each operand before the row's name
 * goes in front.
 */
#include "disassemble.h"

#include <cstdio>

#include "core/machine.h"
#include "core/opcodes.h"

namespace {

std::string reg(int k) { return "$" + std::to_string(k); }
std::string num(int k) { return std::to_string(k); }

// The digits are a minimum width, padded with zeros: 5 with 4 digits gives #0005. The longest
// result, # and 16 digits, fits the buffer.
std::string hex(octabyte v, int digits) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "#%0*llx", digits, (unsigned long long)v);
  return buf;
}

// The field is a whole byte but the name table is read only below 32, so a larger value prints as
// a number.
std::string special(int k) { return k < 32 ? special_register_names[k] : num(k); }

}  // namespace

std::string disassemble(tetra instruction, octabyte address) {
  const instruction_fields f = decode_instruction(instruction, address);
  const opcode_info& row = opcode_table[f.op];
  const int x = f.x, y = f.y, z = f.z, yz = int(instruction & 0xffff);
  const std::string zs = (row.flags & z_register) ? reg(z) : num(z);
  const std::string fields = num(x) + "," + num(y) + "," + zs;
  std::string operands;
  switch (row.form) {
    case form_registers: operands = reg(x) + "," + reg(y) + "," + zs; break;
    case form_byte_y: operands = reg(x) + "," + num(y) + "," + zs; break;
    case form_constant_x: operands = num(x) + "," + reg(y) + "," + zs; break;
    case form_wyde: operands = reg(x) + "," + hex(octabyte(yz), 4); break;
    case form_relative: operands = reg(x) + "," + hex(f.immediate, 16); break;
    case form_jump: operands = hex(f.immediate, 16); break;
    case form_get: operands = reg(x) + "," + special(z); break;
    case form_put: operands = special(x) + "," + zs; break;
    case form_pop: operands = num(x) + "," + num(yz); break;
    case form_save: operands = reg(x) + (yz ? "," + num(yz) : ""); break;
    // A zero X is left out: X=0, Z=5 gives $5, while X=1 gives 1,$5.
    case form_unsave: operands = (x ? num(x) + "," : "") + reg(z); break;
    case form_fields:
    case form_resume:
    case form_sync:
      // Three bytes; shown always by the rows that read registers (TRAP,
      // TRIP), by the others only when they are not all zero.
      if ((row.flags & (y_register | z_register)) || x || y || z) operands = num(x) + "," + num(y) + "," + num(z);
      break;
  }
  // Without operands the name stands alone, with no trailing space.
  return operands.empty() ? row.name : std::string(row.name) + " " + operands;
}
