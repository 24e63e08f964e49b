// A driver for measuring the floating-point routines one at a time:
//
//   float_routines ROUTINE COUNT
//
// performs COUNT operations of ROUTINE (none, unpack, pack, add, mult,
// div, sqrt, and soft_add to soft_sqrt, the software alone) on 1024
// pseudo-random operand pairs of ordinary size (normal numbers between
// 2^-20 and 2^20, either sign), rounding to nearest, and
// prints a checksum of the results so that nothing is optimised away.
// bench/routines.sh runs it under callgrind at two counts and divides the
// difference of the host instructions by the difference of the counts;
// "none" is the loop alone.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arith/float.h"

namespace {

constexpr int operand_count = 1024;

struct operands {
  octabyte y[operand_count], z[operand_count];
  unpacked_float u[operand_count];
};

octabyte next_random(octabyte& state) {
  state = state * 6364136223846793005u + 1442695040888963407u;
  return state;
}

void make_operands(operands& o) {
  octabyte state = 12345;
  for (int i = 0; i < operand_count; i++) {
    octabyte a = next_random(state), b = next_random(state);
    // Exponent fields 1003..1043: magnitudes from 2^-20 to 2^21.
    o.y[i] = (a & 0x800FFFFFFFFFFFFF) | (octabyte(1003 + (a >> 40) % 41) << 52);
    o.z[i] = (b & 0x800FFFFFFFFFFFFF) | (octabyte(1003 + (b >> 40) % 41) << 52);
    o.u[i] = float_unpack(o.y[i]);
  }
}

// One operation on operand pair i; each calls the library's routine once.
using routine = float_result (*)(const operands&, int);

struct named_routine {
  const char* name;
  routine run;
};

const named_routine routines[] = {
    {"none", [](const operands& o, int i) { return float_result{o.y[i] ^ o.z[i], 0}; }},
    {"unpack",
     [](const operands& o, int i) {
       const unpacked_float u = float_unpack(o.y[i]);
       return float_result{u.f ^ octabyte(u.e) ^ octabyte(u.negative) ^ octabyte(u.kind), 0};
     }},
    {"pack",
     [](const operands& o, int i) {
       return float_pack(o.u[i].f | 1, o.u[i].e, o.u[i].negative, round_near);
     }},
    {"add", [](const operands& o, int i) { return float_add(o.y[i], o.z[i], round_near); }},
    {"mult", [](const operands& o, int i) { return float_mult(o.y[i], o.z[i], round_near); }},
    {"div", [](const operands& o, int i) { return float_div(o.y[i], o.z[i], round_near); }},
    {"sqrt",
     [](const operands& o, int i) { return float_sqrt(o.y[i] & ~float_sign_bit, round_near); }},
    {"soft_add", [](const operands& o, int i) { return soft_float_add(o.y[i], o.z[i], round_near); }},
    {"soft_mult", [](const operands& o, int i) { return soft_float_mult(o.y[i], o.z[i], round_near); }},
    {"soft_div", [](const operands& o, int i) { return soft_float_div(o.y[i], o.z[i], round_near); }},
    {"soft_sqrt",
     [](const operands& o, int i) { return soft_float_sqrt(o.y[i] & ~float_sign_bit, round_near); }},
};

}  // namespace

int main(int argc, char** argv) {
  routine run = nullptr;
  if (argc == 3) {
    for (const named_routine& r : routines)
      if (!std::strcmp(argv[1], r.name)) run = r.run;
  }
  if (run == nullptr) {
    std::fprintf(stderr, "usage: %s ROUTINE COUNT, with ROUTINE one of:", argv[0]);
    for (const named_routine& r : routines) std::fprintf(stderr, " %s", r.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  const long count = std::atol(argv[2]);
  operands o;
  make_operands(o);
  octabyte checksum = 0;
  tetra flags = 0;
  for (long n = 0; n < count; n++) {
    const float_result r = run(o, int(n & (operand_count - 1)));
    checksum = checksum * 31 + r.value;
    flags |= r.exceptions;
  }
  std::printf("%016llx %x\n", (unsigned long long)checksum, flags);
  return 0;
}
