// Writes docs/instructions.md from the opcode table: every opcode with its
// operands, what it does, its costs and its trace format. A test compares
// the page in the tree with this program's output, so the two cannot drift.
#include <cstdio>
#include <string>

#include "core/opcodes.h"

namespace {

// Holds all of the page that comes before the first opcode row, and ends with the table's header
// and separator rows. Its seven columns must stay in step with the seven cells main prints for
// each opcode. The text is kept by hand, so a new trace escape has to be described here as well.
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
    "  head (`count. address: tetra (NAME) `); see [tracing.md](tracing.md).\n"
    "  Characters stand as they are; each `%` escape prints one of the\n"
    "  instruction's values:\n"
    "  - `%l`: the destination, `$X=l[n]` for a local register (n its entry\n"
    "    in the ring) or `$X=g[X]` for a global one, after any notes of the\n"
    "    register stack;\n"
    "  - `%x`: the result; `%y`, `%z`: the operands Y and Z; `%b`: the third\n"
    "    operand (the value of $X, or the special register the instruction\n"
    "    reads: rD, rE, ...); `%a`: a second result (rH, rR, ...); `%w`: the\n"
    "    address of a memory access; `%q`, `%p`: a trap's two arguments;\n"
    "  - between the `%` and the letter, how a value is written: nothing for\n"
    "    signed decimal, `#` for `#` and hexadecimal (`%#y`), `0` for sixteen\n"
    "    hexadecimal digits, `.` for a floating-point number, `!` for a\n"
    "    handle's name (`StdIn`, `StdOut`, `StdErr`);\n"
    "  - `%(` and `%)`: brackets that show the rounding mode, `( )` to\n"
    "    nearest, `[ ]` toward zero, `^ ^` up, `_ _` down;\n"
    "  - `%t`: ` Yes, -> #` and the target for a branch taken, ` No`\n"
    "    otherwise; `%g`: ` (bad guess)` when the branch went against its\n"
    "    prediction; `%s`: the name of a special register; `%?+`: `+` and\n"
    "    Z in decimal when Z is not zero, nothing otherwise;\n"
    "  - `%r`: the rest, which the instruction composes itself (`PUT`,\n"
    "    `CSWAP`, `TRAP`).\n"
    "\n"
    "  So `ADD`'s `%l = %y + %z = %x` shows `$1=l[1] = 2 + 3 = 5`, and `LDOI`'s\n"
    "  `%l = M8[%#y%?+] = %x` shows `$3=l[3] = M8[#2000000000000000+8] = 7`.\n"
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
    // The backslash goes in before the bar, so `a|b` becomes `a\|b`. The bar has to be escaped
    // even between backticks, since a Markdown table is split into cells before code spans are
    // recognised. Other characters pass unchanged, so a newline in the text would end the row
    // early.
    if (*p == '|') s += '\\';
    s += *p;
  }
  return s;
}

}  // namespace

int main() {
  // Written with fputs because the heading is full of `%` escapes that printf would take for its
  // own.
  std::fputs(heading, stdout);
  // The counter is an int: a byte would wrap from 255 to 0 and the loop would never end.
  for (int op = 0; op < 256; op++) {
    const opcode_info& row = opcode_table[op];
    // An empty trace format gives an empty cell, as a pair of backticks with nothing between them
    // would show up as two characters.
    const std::string format = row.trace_format[0] ? "`" + cell(row.trace_format) + "`" : "";
    // Opcode 10 is shown as `#0A`. The name and the operand syntax do not go through cell, so
    // neither may contain a vertical bar. The string cell returns for the meaning lives until
    // printf returns, which is long enough for its c_str().
    std::printf("| #%02X | %s | `%s` | %s | %d | %d | %s |\n", op, row.name,
                operand_syntax(byte(op)), cell(row.meaning).c_str(), row.mems, row.oops,
                format.c_str());
  }
  return 0;
}
