// The opcode table: one row per opcode byte, read by the decoder, the
// timing, the trace printer, the assembler and the lister alike.
#pragma once
#include "arith/octabyte.h"

enum operand_flag : byte {
  z_immediate = 0x01,
  z_register = 0x02,
  y_immediate = 0x04,
  y_register = 0x08,
  x_source = 0x10,
  x_destination = 0x20,
  relative_address = 0x40,
  reports_rL = 0x80,
};

struct opcode_info {
  const char* name;
  byte flags;
  byte third;   // special register that becomes operand b, 0 for none
  byte mems;
  byte oops;
  const char* trace_format;
};

extern const opcode_info opcode_table[256];
