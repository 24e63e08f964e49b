// Trace lines composed from cycle state set by hand: the heads, the
// refusal line, the rL note, the register-copy form, every escape and
// modifier of the format interpreter, the tail notes, the separator, and
// the statistics after a traced instruction. Expected lines are written
// from the trace formats and the values set here.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "core/cycle.h"
#include "core/machine.h"
#include "machine_setup.h"
#include "memory/loader.h"
#include "memory/memory.h"
#include "sim/options.h"
#include "trace/listing.h"
#include "trace/trace.h"

namespace {

class trace_line : public machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    cycle.tracing = true;
  }

  // An instruction fetched from `address` for the count-th time, as the
  // cycle leaves it before the trace.
  void fetched(octabyte address, tetra instruction, tetra count = 1) {
    memory_tetra* t = find_tetra(address);
    memory_value(address) = instruction;
    t->count = count;
    cycle.instruction_address = address;
    cycle.next_address = address + 4;
    cycle.current_instruction = instruction;
    cycle.op = byte(instruction >> 24);
    cycle.xx = byte(instruction >> 16);
    cycle.yy = byte(instruction >> 8);
    cycle.zz = byte(instruction);
    cycle.old_rL = machine.L;
    cycle.lhs_text = "";   // as the cycle's decoding leaves them
    cycle.lhs_kind = lhs_none;
  }
  // The destination $k bound as the cycle binds it.
  void global_destination(int k) {
    cycle.lhs_kind = lhs_global;
    cycle.lhs_register = byte(k);
  }
  void local_destination(int k, tetra ring_index) {
    cycle.lhs_kind = lhs_local;
    cycle.lhs_register = byte(k);
    cycle.lhs_ring_index = ring_index;
  }

  std::string traced() {
    ::testing::internal::CaptureStdout();
    trace_instruction(sim);
    return ::testing::internal::GetCapturedStdout();
  }
  std::string formatted(const char* format) {
    ::testing::internal::CaptureStdout();
    print_trace_format(sim, format);
    return ::testing::internal::GetCapturedStdout();
  }
};

// ---------------------------------------------------------------------------
// Heads.

TEST_F(trace_line, head_of_a_fetched_instruction_with_its_count) {
  fetched(0x1234, instr(0x20, 1, 2, 3), 1234567);   // ADD $1,$2,$3
  global_destination(1);
  cycle.y = 2;
  cycle.z = 3;
  cycle.x = 5;
  EXPECT_EQ(traced(), "   1234567. 0000000000001234: 20010203 (ADD) $1=g[1] = 2 + 3 = 5\n");
  EXPECT_TRUE(cycle.last_traced);
}

TEST_F(trace_line, the_count_is_never_shown_negative) {
  // Ten columns hold the largest count exactly.
  fetched(0x2000000000000000 - 4, instr(0xFD, 0, 0, 0), 0xFFFFFFFF);   // SWYM
  EXPECT_EQ(traced(), "4294967295. 1ffffffffffffffc: fd000000 (SWYM) \n");
  fetched(0x100, instr(0xFD, 0, 0, 0), 0x80000000);
  EXPECT_EQ(traced(), "2147483648. 0000000000000100: fd000000 (SWYM) \n");
}

TEST_F(trace_line, heads_of_resumed_instructions_by_kind) {
  struct resumed_case {
    int kind;
    const char* expected;
  };
  // The inserted instruction ADD $5,$6,$7 at rW - 4 = #1000000000000ffc;
  // kind 2 runs as ORI with y = rZ = 7 and z = 0, hence the copy form.
  const resumed_case cases[] = {
      {0, "           (1000000000000ffc: 20050607 (ADD)) $5=l[5] = 6 + 7 = 13\n"},
      {1, "           (1000000000000ffc: 2005rYrZ (ADD)) $5=l[5] = 6 + 7 = 13\n"},
      {2, "           (1000000000000ffc: ..05..rZ (SET)) $5=l[5] = 7 = #7\n"},
      {3, "$5=l[5] = 6 + 7 = 13\n"},
  };
  for (const resumed_case& c : cases) {
    SetUp();
    set_rL(10);
    cycle.resuming = true;
    cycle.resume_kind = c.kind;
    cycle.instruction_address = 0x1000000000000ffc;
    cycle.next_address = 0x1000000000001000;
    cycle.current_instruction = instr(0x20, 5, 6, 7);
    cycle.op = c.kind == 2 ? 0xC1 : 0x20;
    cycle.zz = 7;
    cycle.old_rL = 10;
    local_destination(5, 5);
    cycle.y = c.kind == 2 ? 7 : 6;
    cycle.z = c.kind == 2 ? 0 : 7;
    cycle.x = c.kind == 2 ? 7 : 13;
    EXPECT_EQ(traced(), c.expected) << "kind " << c.kind;
  }
}

TEST_F(trace_line, a_resume_that_inserts_an_instruction_has_the_normal_head) {
  // RESUME sets resuming for the next cycle while its own line is printed.
  fetched(0x80, instr(0xF9, 0, 0, 0), 2);
  cycle.resuming = true;
  cycle.resume_kind = 1;
  cycle.b = 0x0100000020050607;
  cycle.z = 0x1000;
  EXPECT_EQ(traced(), "         2. 0000000000000080: f9000000 (RESUME) {#100000020050607} -> #1000\n");
}

// ---------------------------------------------------------------------------
// Refusals, the rL note and the register-copy form.

TEST_F(trace_line, a_refused_instruction_names_the_refusal_and_nothing_else) {
  fetched(0x104, instr(0x98, 1, 2, 3));   // LDVTS
  cycle.lhs_text = "!privileged";
  cycle.instruction_exceptions = 0x4000;   // neither note may appear
  cycle.trip_taken = true;
  set_rL(7);                               // nor the rL note
  EXPECT_EQ(traced(), "         1. 0000000000000104: 98010203 (LDVTS) privileged instruction!\n");
  EXPECT_FALSE(cycle.trip_taken);

  fetched(0x108, instr(0xFE, 1, 1, 0));    // GET with Y = 1
  cycle.lhs_text = "!illegal";
  EXPECT_EQ(traced(), "         1. 0000000000000108: fe010100 (GET) illegal instruction!\n");
}

TEST_F(trace_line, rL_note_unless_the_format_shows_rL_itself) {
  // SETL $3,#2a with rL rising from 1 to 4.
  set_rL(1);
  fetched(0x100, instr(0xE3, 3, 0, 0x2A));
  set_rL(4);
  local_destination(3, 3);
  cycle.z = 0x2A;
  cycle.x = 0x2A;
  EXPECT_EQ(traced(), "         1. 0000000000000100: e303002a (SETL) rL=4, $3=l[3] = #2a\n");

  // POP 1,0 reports rL in its own text; its hole receives a result whose
  // high tetra is not zero.
  set_rL(6);
  fetched(0x200, instr(0xF8, 1, 0, 0));
  set_rL(3);
  cycle.lhs_kind = lhs_pop;
  cycle.lhs_ring_index = 2;
  cycle.lhs_value = 0x123400000005;
  cycle.a = 3;
  cycle.z = 0;
  cycle.b = 0x6000000000000010;
  cycle.y = 0x120;
  EXPECT_EQ(traced(),
            "         1. 0000000000000200: f8010000 (POP) l[2]=#123400000005, rL=3, rO=#6000000000000010, -> #120\n");
}

TEST_F(trace_line, register_copies_take_the_short_form) {
  struct copy_case {
    tetra instruction;
    octabyte z;
    const char* expected;
  };
  // $1 = $2 + z or $2 | z with $2 = -2.
  const copy_case cases[] = {
      {instr(0x23, 1, 2, 0), 0, "         1. 0000000000000100: 23010200 (ADDUI) $1=g[1] = -2 = #fffffffffffffffe\n"},
      {instr(0xC1, 1, 2, 0), 0, "         1. 0000000000000100: c1010200 (ORI) $1=g[1] = -2 = #fffffffffffffffe\n"},
      {instr(0x23, 1, 2, 1), 1, "         1. 0000000000000100: 23010201 (ADDUI) $1=g[1] = #fffffffffffffffe + 1 = #ffffffffffffffff\n"},
      {instr(0xC1, 1, 2, 1), 1, "         1. 0000000000000100: c1010201 (ORI) $1=g[1] = #fffffffffffffffe | 1 = #ffffffffffffffff\n"},
      // ADDU with a zero register is no copy.
      {instr(0x22, 1, 2, 3), 0, "         1. 0000000000000100: 22010203 (ADDU) $1=g[1] = #fffffffffffffffe + #0 = #fffffffffffffffe\n"},
  };
  for (const copy_case& c : cases) {
    SetUp();
    fetched(0x100, c.instruction);
    global_destination(1);
    cycle.y = 0xFFFFFFFFFFFFFFFE;
    cycle.z = c.z;
    cycle.x = cycle.y | c.z;
    EXPECT_EQ(traced(), c.expected);
  }
}

// ---------------------------------------------------------------------------
// The format interpreter.

TEST_F(trace_line, value_escapes_and_their_modifiers) {
  cycle.x = ~octabyte(0);
  cycle.y = 0x10;
  cycle.z = 3;
  cycle.a = 0x3FF8000000000000;   // 1.5
  cycle.b = 2;
  cycle.w = 0x123456789ABCDEF0;
  cycle.trap_arg1 = 0x4000000000000010;
  cycle.trap_arg2 = 7;
  struct format_case {
    const char* format;
    const char* text;
  };
  const format_case cases[] = {
      {"%x", "-1"},
      {"%#x", "#ffffffffffffffff"},
      {"%0y", "0000000000000010"},
      {"%#y", "#10"},
      {"%.a", "1.5"},
      {"%!b", "StdErr"},
      {"%!z", "3"},
      {"%w", "1311768467463790320"},
      {"%#w", "#123456789abcdef0"},
      {"%#q", "#4000000000000010"},
      {"%p", "7"},
      {"%!p", "7"},
      {"%#0y", "0000000000000010"},   // the last modifier wins
      {"%0#y", "#10"},
      {"%.#!b", "StdErr"},
      {"%#b%0y", "#20000000000000010"},   // DIVU's 128-bit dividend
      {"%#y %y", "#10 16"},               // the mode is reset at every '%'
      {"x=%x, y=%y.", "x=-1, y=16."},
  };
  for (const format_case& c : cases) EXPECT_EQ(formatted(c.format), c.text) << c.format;
}

TEST_F(trace_line, rounding_brackets_by_mode) {
  const char* expected[5] = {nullptr, "[+]", "^+^", "_+_", "(+)"};
  for (int mode = 1; mode <= 4; mode++) {
    cycle.rounding_used = mode;
    EXPECT_EQ(formatted("%(+%)"), expected[mode]) << "mode " << mode;
  }
}

TEST_F(trace_line, branch_and_guess_escapes) {
  cycle.next_address = 0x2000000000000010;
  cycle.x = 1;
  cycle.guess_was_good = true;
  EXPECT_EQ(formatted("%b<0? %t%g"), "0<0?  Yes, -> #2000000000000010");
  cycle.guess_was_good = false;
  EXPECT_EQ(formatted("%b<0? %t%g"), "0<0?  Yes, -> #2000000000000010 (bad guess)");
  cycle.x = 0;
  EXPECT_EQ(formatted("%b<0? %t%g"), "0<0?  No (bad guess)");
  cycle.x = 0x100000000;   // only the low tetra says taken
  cycle.guess_was_good = true;
  EXPECT_EQ(formatted("%b<0? %t%g"), "0<0?  No");
}

TEST_F(trace_line, special_register_names_and_the_optional_offset) {
  cycle.zz = 21;
  EXPECT_EQ(formatted("%s"), "rA");
  cycle.zz = 31;
  EXPECT_EQ(formatted("%s"), "rZZ");
  cycle.zz = 0;
  EXPECT_EQ(formatted("%s"), "rB");
  // There are 32 special registers; a number beyond them names none, and
  // the line says so rather than reading past the names.
  for (int beyond : {32, 99, 255}) {
    cycle.zz = byte(beyond);
    EXPECT_EQ(formatted("[%s]"), "[BUG!!]") << beyond;
  }

  cycle.y = 0x10;
  cycle.z = 0;
  EXPECT_EQ(formatted("M8[%#y%?+]"), "M8[#10]") << "the '+' is swallowed";
  cycle.z = 3;
  EXPECT_EQ(formatted("M8[%#y%?+]"), "M8[#10+3]");
  cycle.z = 0x100000000;   // only the low tetra counts
  EXPECT_EQ(formatted("M8[%#y%?+]"), "M8[#10]");
  cycle.z = 0xFFFFFFFD;    // the low tetra as a signed number
  EXPECT_EQ(formatted("%?+"), "+-3");
  cycle.z = 5;
  EXPECT_EQ(formatted("nu(%#y%?\\)"), "nu(#10\\5)");
}

TEST_F(trace_line, left_and_right_parts) {
  cycle.lhs_text = "l[5]=3, ";
  EXPECT_EQ(formatted("%lrO=..."), "l[5]=3, rO=...");
  cycle.lhs_text = "";
  global_destination(200);
  EXPECT_EQ(formatted("%l = "), "$200=g[200] = ");
  local_destination(4, 0x1FF);
  cycle.lhs_text = "";
  EXPECT_EQ(formatted("%l"), "$4=l[511]");
  // PUSHJ's hole and X, as the register stack leaves them: the text is
  // composed when the line is printed, not before.
  cycle.lhs_text = "";
  cycle.lhs_kind = lhs_push;
  cycle.lhs_ring_index = 9;
  cycle.lhs_register = 3;
  EXPECT_EQ(formatted("%lrO=..."), "l[9]=3, rO=...");
  // POP's hole with a result that fits in a tetra.
  cycle.lhs_text = "";
  cycle.lhs_kind = lhs_pop;
  cycle.lhs_ring_index = 2;
  cycle.lhs_value = 0x2A;
  EXPECT_EQ(formatted("%lrL=..."), "l[2]=#2a, rL=...");

  cycle.zz = 22;
  cycle.z = 0x20;
  cycle.rhs_text = "%z = %#z";
  EXPECT_EQ(formatted("%s = %r"), "rF = 32 = #20");
  EXPECT_EQ(formatted("a%rnever shown"), "a32 = #20") << "the rest of the format is abandoned";
}

TEST_F(trace_line, unknown_escapes_and_cut_formats) {
  cycle.z = 3;
  const struct {
    const char* format;
    const char* text;
  } cases[] = {
      {"%k", "BUG!!"},
      {"<%#k>", "<BUG!!>"},
      {"100%%", "100BUG!!"},
      {"%X", "BUG!!"},
      {"end%", "end"},     // a '%' at the very end ends the body
      {"end%#", "end"},
      {"end%?", "end"},    // %? without its character
  };
  for (const auto& c : cases) EXPECT_EQ(formatted(c.format), c.text) << c.format;
  cycle.rhs_text = "[%r]";
  EXPECT_EQ(formatted("%r"), "[BUG!!]") << "a right part cannot continue with another";
}

TEST_F(trace_line, texts_longer_than_the_line_buffer_come_out_whole_and_in_order) {
  cycle.y = 0x10;
  std::string format, expected;
  for (int i = 0; i < 400; i++) {
    format += "ab%#y|";
    expected += "ab#10|";
  }
  EXPECT_EQ(formatted(format.c_str()), expected);
  cycle.rhs_text = format.c_str();
  EXPECT_EQ(formatted("<%r"), "<" + expected);

  std::string word;
  for (int i = 0; i < 3000; i++) word += char('a' + i % 26);
  cycle.lhs_text = word.c_str();
  EXPECT_EQ(formatted("<%l>"), "<" + word + ">");
  fetched(0x100, instr(0xFD, 0, 0, 0));
  const std::string refusal = "!" + word;
  cycle.lhs_text = refusal.c_str();
  EXPECT_EQ(traced(), "         1. 0000000000000100: fd000000 (SWYM) " + word + " instruction!\n");
}

// ---------------------------------------------------------------------------
// Tail notes, statistics, separator.

TEST_F(trace_line, exception_and_trip_notes_in_order) {
  struct tail_case {
    tetra exceptions;
    octabyte rA;
    bool trip;
    octabyte handler;
    const char* tail;
  };
  const tail_case cases[] = {
      {0x0000, 0x00000, false, 0, "\n"},
      {0x4000, 0x00040, false, 0, ", rA=#00040\n"},
      {0x0100, 0x3FF41, false, 0, ", rA=#3ff41\n"},
      {0x0000, 0x08000, true, 0x10, ", -> #10\n"},
      {0x0000, 0x00000, true, 0x00, ", -> #00\n"},   // a TRIP's handler
      {0x0100, 0x00801, true, 0x50, ", rA=#00801, -> #50\n"},
  };
  for (const tail_case& c : cases) {
    SetUp();
    fetched(0x100, instr(0x21, 1, 2, 3));   // ADDI $1,$2,3
    global_destination(1);
    cycle.y = 4;
    cycle.z = 3;
    cycle.x = 7;
    cycle.instruction_exceptions = c.exceptions;
    machine.g[rA] = c.rA;
    cycle.trip_taken = c.trip;
    if (c.trip) cycle.next_address = c.handler;
    EXPECT_EQ(traced(), std::string("         1. 0000000000000100: 21010203 (ADDI) $1=g[1] = 4 + 3 = 7") + c.tail);
    EXPECT_FALSE(cycle.trip_taken);
  }
}

TEST_F(trace_line, statistics_after_the_line_when_asked_or_at_a_break) {
  fetched(0x100, instr(0xFD, 0, 0, 0));
  machine.g[rU] = 1;
  machine.g[rC] = 0x0000000300000004;
  cycle.good_guesses = 1;
  cycle.bad_guesses = 2;
  const std::string line = "         1. 0000000000000100: fd000000 (SWYM) \n";
  EXPECT_EQ(traced(), line);
  options.stats_after_trace = true;
  EXPECT_EQ(traced(), line + "  1 instruction, 3 mems, 4 oops; 1 good guess, 2 bad\n");
  options.stats_after_trace = false;
  cycle.break_requested = true;
  EXPECT_EQ(traced(), line + "  1 instruction, 3 mems, 4 oops; 1 good guess, 2 bad\n"
                             "  (now at location #0000000000000104)\n");
}

TEST_F(trace_line, one_separator_after_a_traced_stretch) {
  listing.gap_limit = 3;
  fetched(0x100, instr(0xFD, 0, 0, 0));
  cycle.tracing = false;
  cycle.trip_taken = true;
  EXPECT_EQ(traced(), "") << "nothing traced yet, so no separator";
  EXPECT_FALSE(cycle.trip_taken);

  cycle.tracing = true;
  traced();
  cycle.tracing = false;
  listing.shown_line = 12;
  EXPECT_EQ(traced(), " ...............................................\n");
  EXPECT_FALSE(cycle.last_traced);
  EXPECT_EQ(listing.shown_line, -4);
  EXPECT_EQ(traced(), "");

  // The widest gap limits an option can give do not overflow, and a
  // negative one still leaves the next listed line alone: below line 1
  // (a gap limit under 0 is taken as 0).
  struct gap_case {
    int gap_limit;
    int shown_line;
  };
  const gap_case gaps[] = {{INT_MAX, INT_MIN}, {0, -1}, {-3, -1}, {INT_MIN, -1}};
  for (const gap_case& g : gaps) {
    listing.gap_limit = g.gap_limit;
    cycle.tracing = true;
    traced();
    cycle.tracing = false;
    traced();
    EXPECT_EQ(listing.shown_line, g.shown_line) << "gap limit " << g.gap_limit;
  }
}

TEST_F(trace_line, the_source_listing_is_asked_only_for_a_line_and_with_listing_on) {
  // A source file that cannot be opened makes the listing say so on
  // standard error, which shows whether the trace asked for the line.
  char missing[] = "no/such/folder/prog.qxs";
  loader.source_files[0].name = missing;
  cycle.current_file = 0;
  fetched(0x100, instr(0xFD, 0, 0, 0));
  ::testing::internal::CaptureStderr();
  cycle.current_line = 5;
  traced();   // listing off
  listing.on = true;
  cycle.current_line = 0;
  traced();   // no line
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  ::testing::internal::CaptureStderr();
  cycle.current_line = 5;
  EXPECT_EQ(traced(), "         1. 0000000000000100: fd000000 (SWYM) \n") << "the trace line is printed anyway";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Warning: I can't open file no/such/folder/prog.qxs; source listing omitted.\n");
  loader.source_files[0].name = nullptr;
}

}  // namespace
