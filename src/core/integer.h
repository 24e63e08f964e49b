// Shared by the families that test a register against an opcode's condition.
#pragma once
#include "arith/octabyte.h"

// 1 when v meets the condition that bits 1 to 3 of op select: negative,
// zero, positive, odd, and (bit 3 set) their inversions.
constexpr int test_condition(octabyte v, int op) {
  bool t;
  switch ((op >> 1) & 3) {
    case 0: t = is_negative(v); break;
    case 1: t = v == 0; break;
    case 2: t = !is_negative(v) && v != 0; break;
    default: t = (v & 1) != 0; break;
  }
  return (op & 8) ? !t : t;
}
