// Damaged copies of real programs, seeded so that every run sees the same
// inputs. Whatever the damage, the assembler gives either an object file or
// messages that name the file and an existing line; an object file it
// writes is sound for the lister and for the reference loader; and the
// file with fix-ups loads into the same memory, lines and registers as the
// one with every reference resolved.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "assembler.h"
#include "lister.h"
#include "object_image.h"
#include "run.h"

namespace {

// A program with every kind of forward reference, so that damaged copies
// keep exercising the fix-ups.
const char* const forward_program =
    "        LOC   Data_Segment\n"
    "table   OCTA  last,first,Here\n"
    "        TETRA last-first\n"
    "text    BYTE  \"a;b,c\",#98,0\n"
    "base    GREG  table\n"
    "        LOC   #100\n"
    "first   BZ    $0,ahead\n"
    "Main    JMP   far\n"
    "        PUSHJ $1,below\n"
    "        GETA  $255,text-table+Here\n"
    "        LDO   $2,base,8\n"
    "ahead   SET   $3,$2\n"
    "        LOC   #100+4*70000\n"
    "far     PBNZ  $0,first\n"
    "last    JMP   Main\n"
    "        LOC   #40\n"
    "below   POP   0,0\n";

const char* const inserts[] = {"Main", " ", ",", "$", "#", "(", ")", "'", "\"", ";", ":", "\n",
                               "Here", "LOC #1000\n", " JMP Main\n", "ahead", "-", "*4", "\x98"};

std::map<std::uint64_t, std::uint32_t> nonzero(const loaded_object& o) {
  std::map<std::uint64_t, std::uint32_t> m;
  for (const auto& [address, tetra] : o.memory)
    if (tetra) m[address] = tetra;
  return m;
}

TEST(assembler_mutations, damaged_programs_give_sound_files_or_located_messages) {
  std::vector<std::string> seeds = {forward_program};
  for (const char* name : {"hello", "sum", "calls"}) {
    seeds.push_back(read_file(std::string(SOURCE_DIR) + "/examples/" + name + ".qxs"));
    ASSERT_FALSE(seeds.back().empty()) << name;
  }
  std::uint32_t seed = 31337;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  int sound = 0, refused = 0, with_fixups = 0;
  for (int trial = 0; trial < 3000; trial++) {
    std::string source = seeds[trial % seeds.size()];
    for (int k = 0, n = 1 + int(next() % 4); k < n && !source.empty(); k++) {
      size_t at = next() % source.size();
      switch (next() % 4) {
        case 0: source[at] = char(next()); break;
        case 1: source.erase(at, 1 + next() % 12); break;
        case 2: source.insert(at, inserts[next() % (sizeof inserts / sizeof *inserts)]); break;
        case 3: source.insert(at, source.substr(next() % source.size(), next() % 60)); break;
      }
    }
    int lines = 1;
    for (char c : source) lines += c == '\n';

    assembly_options options;
    options.source_name = "m.qxs";
    assembly_result fixed = assemble_text(source, options);
    options.resolve_forward = true;
    assembly_result resolved = assemble_text(source, options);
    ASSERT_EQ(fixed.ok(), resolved.ok()) << source;
    ASSERT_EQ(fixed.errors, resolved.errors) << source;
    if (!fixed.ok()) {
      refused++;
      ASSERT_TRUE(fixed.object.empty());
      for (const std::string& e : fixed.errors) {
        ASSERT_EQ(e.rfind("m.qxs:", 0), 0u) << e;
        int line = std::atoi(e.c_str() + 6);
        EXPECT_GE(line, 1) << e;
        EXPECT_LE(line, lines) << e << "\n" << source;
      }
      continue;
    }
    sound++;
    listing l = list_object_file(fixed.object);
    ASSERT_TRUE(l.complete) << l.defect << " at byte " << l.defect_offset << "\n" << source;
    ASSERT_TRUE(list_object_file(resolved.object).complete) << source;
    loaded_object a = load_object_bytes(std::string(fixed.object.begin(), fixed.object.end()));
    loaded_object b = load_object_bytes(std::string(resolved.object.begin(), resolved.object.end()));
    ASSERT_TRUE(a.ok) << a.problem << "\n" << source;
    ASSERT_TRUE(b.ok) << b.problem << "\n" << source;
    EXPECT_EQ(b.item_count[3] + b.item_count[4] + b.item_count[5], 0) << source;
    with_fixups += a.item_count[3] + a.item_count[4] + a.item_count[5] > 0;
    // XOR loading may leave zero tetras behind where a fix-up patched a
    // zero field; what counts is what memory holds.
    EXPECT_EQ(nonzero(a), nonzero(b)) << source;
    EXPECT_EQ(a.line, b.line) << source;
    EXPECT_EQ(a.G, b.G) << source;
    EXPECT_EQ(a.globals, b.globals) << source;
  }
  // The damage must leave room for both outcomes, and for fix-ups.
  EXPECT_GT(sound, 100);
  EXPECT_GT(refused, 100);
  EXPECT_GT(with_fixups, 50);
}

}  // namespace
