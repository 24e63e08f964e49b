// Commands that used to report a syntax error and act all the same, or
// ignore what followed them, from end to end: an address written with '#'
// (as trace lines print it) is read in every address command, and a
// command whose text does not end where it should does nothing.
#include <gtest/gtest.h>

#include <string>

#include "assemble.h"
#include "run.h"

using std::string;

namespace {

const string prompt = "qoxu> ";

TEST(debugger_mends, hash_addresses_are_read_and_trailing_text_stops_the_command) {
  temp_dir dir;
  string program = assemble(dir, "two", "        LOC #100\nMain    SWYM\n        TRAP 0,Halt,0\n");
  // After D, "#" addresses still mean what they say; nothing has run, so
  // the statistics show only where the program will go on.
  const string at_104 =
      "  0 instructions, 0 mems, 0 oops; 0 good guesses, 0 bad\n"
      "  (now at location #0000000000000104)\n";
  run_result r = run_process({RARIZAV_PATH, "-i", program},
                             "D\nt#104\nB\n@#104\ns\n@100 x\nt#100;\ncontinue\nn junk\ns\nB\nq\n", dir.path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, prompt + prompt + prompt + "  0000000000000104 t---\n" + prompt + prompt + at_104 +
                       prompt + "Syntax error; I'm ignoring ` x'!\n" +    //
                       prompt + "Syntax error; I'm ignoring `;'!\n" +     //
                       prompt + "Syntax error; I'm ignoring `ontinue'!\n" +
                       prompt + "Syntax error; I'm ignoring ` junk'!\n" + prompt + at_104 + prompt +
                       "  0000000000000104 t---\n" + prompt + at_104);
}

}  // namespace
