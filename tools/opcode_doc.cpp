// Writes docs/instructions.md from the opcode table: every opcode with its
// operands, what it does, its costs and its trace format. A test compares
// the page in the tree with this program's output, so the two cannot drift.
#include <cstdio>
#include <string>

#include "core/opcodes.h"

namespace {

const char heading[] =
    "# The instructions\n"
    "\n"
    "Every opcode of the machine, in the order of its number. This page is\n"
    "made from the simulator's opcode table by `opcode_doc` (built with the\n"
    "simulator: `build/opcode_doc > docs/instructions.md`); a test fails when\n"
    "the two differ.\n"
    "\n"
    "- **Operands**: `$X` is a register, `X` a byte of the instruction; `YZ` is\n"
    "  the two low bytes together; `target` is an address within reach of a\n"
    "  relative offset (the odd opcode of a pair reaches backward). In a\n"
    "  register/immediate pair the even opcode takes `$Z`, the odd one `Z`.\n"
    "- **mems** and **oops**: what the instruction adds to rC (memory\n"
    "  accesses in its high tetra, time in its low one).\n"
    "- **Trace format**: how a traced instruction's line goes on after its\n"
    "  head; see [tracing.md](tracing.md).\n"
    "- Where a meaning says \"overflow\", \"divide check\" or a floating-point\n"
    "  event, the instruction raises that exception: it trips to its handler\n"
    "  when rA enables it, and sets its event bit in rA otherwise.\n"
    "\n"
    "| Opcode | Name | Operands | What it does | mems | oops | Trace format |\n"
    "|---|---|---|---|---|---|---|\n";

// A table cell: the vertical bar separates cells, so it is escaped.
std::string cell(const char* text) {
  std::string s;
  for (const char* p = text; *p; p++) {
    if (*p == '|') s += '\\';
    s += *p;
  }
  return s;
}

}  // namespace

int main() {
  std::fputs(heading, stdout);
  for (int op = 0; op < 256; op++) {
    const opcode_info& row = opcode_table[op];
    const std::string format = row.trace_format[0] ? "`" + cell(row.trace_format) + "`" : "";
    std::printf("| #%02X | %s | `%s` | %s | %d | %d | %s |\n", op, row.name,
                operand_syntax(byte(op)), cell(row.meaning).c_str(), row.mems, row.oops,
                format.c_str());
  }
  return 0;
}
