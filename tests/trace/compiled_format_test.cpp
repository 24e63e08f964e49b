// The compiled trace formats against the interpreter of the format text
// (interpreted_trace.h): every opcode's line over random cycle states
// (operand values of every kind in every value style, rounding modes in
// and out of range, left parts, right parts, rL changes, notes, resumed
// heads), and random formats made of every escape, modifier and cut end.
// Both must print the same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/special.h"
#include "interpreted_trace.h"
#include "machine_setup.h"
#include "trace/trace.h"

namespace {

// Iterations of the randomised tests: a second or so by default, more
// through RARIZAV_TRACE_ITERATIONS.
int iterations(int fallback) {
  const char* v = std::getenv("RARIZAV_TRACE_ITERATIONS");
  if (v && *v) return std::atoi(v);
  return fallback;
}

// The texts that the instructions put into rhs_text, written out again.
const char* const put_texts[] = {"%z = %#z", "min(rL,%#x) = %z", "min(rL,%x) = %z"};
const char* const cswap_texts[] = {"M8[%#w]=%#b", "rP=%#b"};

class compiled_format : public machine_test {
 protected:
  std::mt19937_64 rng{2718281828};

  // A value of one of the kinds the value styles tell apart.
  octabyte value() {
    switch (rng() % 10) {
      case 0: return rng() % 3;                                  // a handle name
      case 1: return rng() % 1000;
      case 2: return octabyte(-std::int64_t(rng() % 1000));
      case 3: return octabyte(1) << (rng() % 64);
      case 4: return 0x8000000000000000;                          // the most negative
      case 5: {                                                   // a float of any size
        const octabyte exponent = rng() % 2048;
        return (rng() & 0x800FFFFFFFFFFFFF) | exponent << 52;
      }
      case 6: return 0x4000000000000000 | (rng() & 0x000FFFFFFFFFFFFF);   // near 2.0
      case 7: return ~octabyte(0);
      default: return rng();
    }
  }

  std::string captured(void (*print)(compiled_format&, const char*), const char* format = nullptr) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&data, &size);
    std::FILE* kept = sim.streams.out;
    sim.streams.out = f;
    print(*this, format);
    sim.streams.out = kept;
    std::fclose(f);
    std::string text(data, size);
    std::free(data);
    return text;
  }

  // Everything a trace line reads, at random, for opcode op.
  void random_state(int op) {
    // A few places, from the bottom of memory to the top.
    static const octabyte places[] = {0x100, 0x2000000000000000, 0x123456789abcdef0, 0xfffffffffffff800};
    const octabyte address = places[rng() % 4] + 4 * (rng() % 64);
    const tetra instruction = tetra(op) << 24 | tetra(rng() & 0xFFFFFF);
    memory_value(address) = instruction;
    find_tetra(address)->count = rng() % 3 == 0 ? tetra(rng()) : tetra(rng() % 100);
    cycle.instruction_address = address;
    cycle.current_instruction = instruction;
    cycle.op = byte(op);
    cycle.xx = byte(instruction >> 16);
    cycle.yy = byte(instruction >> 8);
    cycle.zz = rng() % 4 == 0 ? byte(rng() % 40) : byte(instruction);
    cycle.next_address = rng() % 2 ? address + 4 : value();
    cycle.x = value();
    cycle.y = value();
    cycle.z = rng() % 4 == 0 ? 0 : value();
    cycle.a = value();
    cycle.b = value();
    cycle.w = value();
    cycle.trap_arg1 = value();
    cycle.trap_arg2 = value();
    cycle.rounding_used = int(rng() % 6);
    cycle.guess_was_good = rng() % 2;
    cycle.lhs_text = "";
    cycle.lhs_kind = byte(rng() % 5);
    cycle.lhs_register = byte(rng());
    cycle.lhs_ring_index = rng() % 2 ? tetra(rng() % 256) : tetra(rng());
    cycle.lhs_value = value();
    if (rng() % 16 == 0) cycle.lhs_text = rng() % 2 ? illegal_lhs_text : privileged_lhs_text;
    switch (rng() % 4) {
      case 0: cycle.rhs_text = trap_primitives[rng() % trap_primitive_count].trace_format; break;
      case 1: cycle.rhs_text = put_texts[rng() % 3]; break;
      case 2: cycle.rhs_text = cswap_texts[rng() % 2]; break;
      default: cycle.rhs_text = ""; break;
    }
    const int L = int(rng() % 256);
    set_rL(L);
    cycle.old_rL = rng() % 2 ? L : int(rng() % 256);
    cycle.instruction_exceptions = rng() % 2 ? 0 : tetra(rng() & 0xFF00);
    machine.g[rA] = rng() & 0x3FFFF;
    cycle.trip_taken = rng() % 4 == 0;
    cycle.resuming = rng() % 8 == 0;
    cycle.resume_kind = int(rng() % 4);
    cycle.tracing = true;
  }
};

TEST_F(compiled_format, every_opcode_traces_as_the_interpreter_reads_its_format) {
  const int rounds = iterations(40);
  for (int round = 0; round < rounds; round++) {
    for (int op = 0; op < 256; op++) {
      random_state(op);
      const bool trip = cycle.trip_taken;
      const std::string expected = interpreted::trace_line(sim);
      const std::string line = captured([](compiled_format& t, const char*) { trace_instruction(t.sim); });
      ASSERT_EQ(line, expected) << "opcode #" << std::hex << op << " round " << std::dec << round
                                << (trip ? " (trip)" : "");
      ASSERT_FALSE(cycle.trip_taken);
    }
  }
}

TEST_F(compiled_format, a_traced_loop_shows_what_the_interpreter_shows) {
  // The same instructions again and again, their counts going up by one,
  // as a traced loop shows them, with what a loop can also do: a count
  // that carries into a new column or wraps round, a tetra that changes
  // under the same address, two addresses that share a kept head, a
  // local written at another place of the ring, and destinations of
  // every kind.
  struct place {
    octabyte address;
    tetra instruction;
    tetra count;
  };
  std::vector<place> loop = {
      {0x100, 0x23141403, 7},          {0x104, 0xc6151514, 98},
      {0x108, 0x3b161501, 999999998},  {0x10c, 0x250c0c01, 4294967294},
      {0x140, 0x22030305, 9},          {0x2000000000000100, 0x8e040104, 0},   // shares 0x100's head
      {0x110, 0x5b0cfffc, 99998},
  };
  const int rounds = iterations(400);
  for (int round = 0; round < rounds; round++) {
    for (place& at : loop) {
      random_state(at.instruction >> 24);
      cycle.resuming = false;
      cycle.lhs_text = "";
      cycle.instruction_address = at.address;
      cycle.current_instruction = at.instruction;
      at.count = rng() % 16 == 0 ? tetra(rng() % 3 == 0 ? rng() : at.count + rng() % 3) : at.count + 1;
      memory_value(at.address) = at.instruction;
      find_tetra(at.address)->count = at.count;
      if (rng() % 32 == 0) at.instruction ^= tetra(rng() & 0xFF);   // the tetra changes
      cycle.lhs_kind = rng() % 8 == 0 ? byte(rng() % 5) : byte(lhs_local);
      cycle.lhs_register = byte(at.instruction >> 16);
      cycle.lhs_ring_index = rng() % 8 == 0 ? tetra(rng() % 300) : tetra(cycle.lhs_register + 7);
      const std::string expected = interpreted::trace_line(sim);
      const std::string left = interpreted::left_part(cycle);
      const std::string line = captured([](compiled_format& t, const char*) { trace_instruction(t.sim); });
      ASSERT_EQ(line, expected) << "round " << round << " at #" << std::hex << at.address;
      // A format that prints the left part leaves it in the cycle.
      const bool copy = lo_tetra(cycle.z) == 0 && (cycle.op == 0x23 || cycle.op == 0xC1);
      if (!left.empty() && std::strstr(copy ? "%l" : opcode_table[cycle.op].trace_format, "%l")) {
        ASSERT_STREQ(cycle.lhs_text, left.c_str());
      }
    }
  }
}

// A format of escapes, modifiers, letters that are no escape, a '%' or a
// '?' at the very end, and ordinary characters, long runs among them.
std::string random_format(std::mt19937_64& rng) {
  static const char escapes[] = "xyzabwpq()tgs?lrk%X";
  static const char modifiers[] = "#0.!";
  static const char plain[] = " =+-[]<>,.#0!?abcdefgh$\\";
  std::string f;
  const int parts = int(rng() % 12);
  for (int i = 0; i < parts; i++) {
    if (rng() % 3 == 0) {
      const int run = rng() % 8 == 0 ? int(10 + rng() % 40) : int(rng() % 4);
      for (int k = 0; k < run; k++) f += plain[rng() % (sizeof plain - 1)];
      continue;
    }
    f += '%';
    for (int m = int(rng() % 3); m > 0; m--) f += modifiers[rng() % 4];
    if (i == parts - 1 && rng() % 8 == 0) break;   // a cut escape
    f += escapes[rng() % (sizeof escapes - 1)];
  }
  return f;
}

TEST_F(compiled_format, random_formats_print_as_the_interpreter_reads_them) {
  // The right parts stay alive for the whole test, as constant texts do;
  // some are met many times, so the kept pieces are used too.
  std::vector<std::string> right_parts;
  for (int k = 0; k < 40; k++) right_parts.push_back(random_format(rng));
  const int rounds = iterations(20000);
  for (int round = 0; round < rounds; round++) {
    random_state(int(rng() % 256));
    cycle.resuming = false;
    cycle.rhs_text = rng() % 8 == 0 ? nullptr : right_parts[rng() % right_parts.size()].c_str();
    const std::string format = random_format(rng);
    const std::string expected = interpreted::trace_format(sim, format.c_str());
    const std::string text =
        captured([](compiled_format& t, const char* f) { print_trace_format(t.sim, f); }, format.c_str());
    ASSERT_EQ(text, expected) << "format \"" << format << "\" right part \""
                              << (cycle.rhs_text ? cycle.rhs_text : "(none)") << "\"";
  }
}

TEST_F(compiled_format, a_text_that_comes_to_the_address_of_another_is_compiled_anew) {
  char text[32] = "[%#z]";
  cycle.z = 0x20;
  cycle.rhs_text = text;
  const auto right = [](compiled_format& t, const char*) { print_trace_format(t.sim, "%r"); };
  EXPECT_EQ(captured(right), "[#20]");
  std::snprintf(text, sizeof text, "(%%z)");
  EXPECT_EQ(captured(right), "(32)");
  EXPECT_EQ(captured(right), "(32)");
}

}  // namespace
