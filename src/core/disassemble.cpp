#include "disassemble.h"

#include <cstdio>

#include "core/machine.h"
#include "core/opcodes.h"

namespace {

std::string reg(int k) { return "$" + std::to_string(k); }
std::string num(int k) { return std::to_string(k); }

std::string hex(octabyte v, int digits) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "#%0*llx", digits, (unsigned long long)v);
  return buf;
}

std::string special(int k) { return k < 32 ? special_register_names[k] : num(k); }

}  // namespace

octabyte relative_target(tetra instruction, octabyte address) {
  int op = int(instruction >> 24);
  bool jump = op == 0xf0 || op == 0xf1;
  octabyte field = jump ? (instruction & 0xffffff) : (instruction & 0xffff);
  octabyte reach = jump ? octabyte(1) << 24 : octabyte(1) << 16;
  octabyte offset = (op & 1) ? field - reach : field;  // negative for the backward rows
  return address + 4 * offset;
}

std::string disassemble(tetra instruction, octabyte address) {
  int op = int(instruction >> 24), x = (instruction >> 16) & 0xff, y = (instruction >> 8) & 0xff,
      z = instruction & 0xff, yz = instruction & 0xffff;
  const opcode_info& row = opcode_table[op];
  std::string name = row.name;
  std::string operands;
  switch (op) {
    case 0x00:
    case 0xff:
      operands = num(x) + "," + num(y) + "," + num(z);
      break;
    case 0xfc:
    case 0xfd:
    case 0xf9:
      if (x || y || z) operands = num(x) + "," + num(y) + "," + num(z);
      break;
    case 0xf8:
      operands = num(x) + "," + num(yz);
      break;
    case 0xfa:
      operands = reg(x) + (yz ? "," + num(yz) : "");
      break;
    case 0xfb:
      operands = (x ? num(x) + "," : "") + reg(z);
      break;
    case 0xfe:
      operands = reg(x) + "," + special(z);
      break;
    case 0xf6:
      operands = special(x) + "," + reg(z);
      break;
    case 0xf7:
      operands = special(x) + "," + num(z);
      break;
    case 0xf0:
    case 0xf1:
      operands = hex(relative_target(instruction, address), 16);
      break;
    default:
      if (op >= 0xe0 && op <= 0xef) {
        operands = reg(x) + "," + hex(yz, 4);
      } else if (row.flags & relative_address) {
        operands = reg(x) + "," + hex(relative_target(instruction, address), 16);
      } else {
        std::string zs = (row.flags & z_immediate) ? num(z) : reg(z);
        if (row.flags & y_immediate)
          operands = reg(x) + "," + num(y) + "," + zs;
        else if (row.flags & (x_source | x_destination | reports_rL))
          operands = reg(x) + "," + reg(y) + "," + zs;
        else
          operands = num(x) + "," + reg(y) + "," + zs;
      }
  }
  return operands.empty() ? name : name + " " + operands;
}
