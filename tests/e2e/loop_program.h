// The loop program the end-to-end listing and profile tests run: its
// source, its listed lines, the trace heads both kinds of test expect, and
// a way to assemble it and run it with options.
#pragma once
#include <string>
#include <vector>

#include "assemble.h"
#include "listing_run.h"
#include "run.h"

// Addresses: SETL #100, SUB #104, PBP #108, JMP #10c, SWYM #110 (never
// run), TRAP #114. The loop runs SUB and PBP three times: nine
// instructions in all.
inline const char loop_source[] = R"(; a loop, a jump over some comments, and a halt
        LOC     #100
Main    SETL    $0,3
loop    SUB     $0,$0,1
        PBP     $0,loop
        JMP     done
; one
; two
; three
; four
        SWYM
done    TRAP    0,Halt,0
)";

inline const std::vector<std::string> loop_text = lines_of(loop_source);
// The listing of source line k.
inline std::string L(int k) { return listed_line(k, loop_text[k - 1]); }

// The heads of the instructions that run once.
inline const std::string setl = head(1, 0x100, 0xe3000003, "SETL");
inline const std::string jmp = head(1, 0x10c, 0xf0000002, "JMP");
inline const std::string trap = head(1, 0x114, 0x00000000, "TRAP");
inline const std::string skip = std::string(skip_marker) + "\n";

struct loop_program {
  temp_dir dir;
  std::string qxo = assemble(dir, "loop", loop_source);
  std::string qxs = dir.file("loop.qxs");
  std::string name_line = "\"" + qxs + "\"\n";

  run_result run(std::vector<std::string> options) const {
    std::vector<std::string> argv = {RARIZAV_PATH};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(qxo);
    return run_process(argv);
  }
};
