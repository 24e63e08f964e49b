// The opcode table: one row per opcode byte, read by the decoder, the
// timing, the trace printer, the assembler and the lister alike.
#pragma once
#include "arith/octabyte.h"

// Bits that are combined in the flags of a table row. ADD has #2a, which is x_destination +
// y_register + z_register; ADDI has #29, with z_immediate in place of z_register. No row sets both
// z bits or both y bits. The eight values fill a byte, so another flag would need a wider type
// here and in opcode_info.
enum operand_flag : byte {
  // Operand z is the byte Z itself, from 0 to 255. This bit marks the odd row of a register and
  // immediate pair, and SYNC, which has no register form, carries it too.
  z_immediate = 0x01,
  // Operand z comes from register $Z. operand_syntax tests this one bit to choose between writing
  // $Z and Z, so a row with neither z bit is written as the immediate form wherever that choice is
  // made.
  z_register = 0x02,
  // Operand y is the byte Y itself. NEG has #26, which is x_destination + y_immediate +
  // z_register: it computes Y - $Z, so with Y = 0 it negates a register.
  y_immediate = 0x04,
  // Operand y comes from register $Y. The wyde rows that change $X, such as INCH with #30, do not
  // set this bit although they use y: there y is the old $X.
  y_register = 0x08,
  // The old value of $X is an input. Branches (#50) test it, stores (#1a, #19) write it to memory,
  // and the conditional sets CSN to CSEVI (#3a, #39) need it for the case in which the condition
  // fails.
  x_source = 0x10,
  // The instruction writes $X. The bit may stand together with x_source: CSN has #3a and INCH has
  // #30, and both read the old $X before they replace it. Stores and branches lack it, so they
  // have no destination register.
  x_destination = 0x20,
  // The instruction names an address relative to itself. It goes with form_relative and form_jump,
  // whose rows are BN to PBEVB, JMP, PUSHJ and GETA with their backward partners;
  // decode_instruction itself goes by the form and not by this bit.
  relative_address = 0x40,
  // Set on the rows that change the number of local registers: PUSHGO, PUSHJ, POP and UNSAVE. It
  // is the top bit, so PUSHJ's #c0 is reports_rL + relative_address.
  reports_rL = 0x80,
};

// The family of an opcode: the file whose MEANING entries say what it
// does (core/semantics.h).
enum instruction_family : byte {
  // GO and GOI belong here although they lie at #9E and #9F among the memory rows, so a family
  // cannot be told from a range of opcodes; it has to be read from the row.
  family_integer,          // arithmetic, logic, shifts, branches, sets, wyde immediates, JMP, GETA, GO: integer_semantics.h
  // These rows are contiguous, #01 to #17. FLOT and its relatives are among them although their
  // source operand is an integer, since their result is a float.
  family_floating,         // FCMP .. FINT: floating.h
  // These rows lie in two blocks, #80 to #9D and #A0 to #BD. The gaps after them hold GO and
  // PUSHGO, which compute an address in the same way but read or write no data there through this
  // family.
  family_memory,           // loads, stores, CSWAP, the hints: memory_access.h
  // These rows are scattered: #BE, #BF, #F2, #F3, #F8, #FA and #FB. Except for SAVE they carry
  // reports_rL.
  family_register_stack,   // PUSHJ, PUSHGO, POP, SAVE, UNSAVE: register_stack.h
  // perform_meaning has no test for this value: it is the final else there. A new family added to
  // this enum without its own branch in perform_meaning would be sent to special_meaning.
  family_special,          // TRAP, GET, PUT, RESUME, SYNC, SWYM, TRIP: special.h
};

// How an instruction's fields are written and read, for the decoders, the
// assembler, the disassembler and the reference page alike. Z is a
// register or a byte as the row's flags say.
enum operand_form : byte {
  // The commonest form. The syntax stays the same whether $X is written (ADD), read (STB) or both
  // (CSWAP); the flags tell these apart, not the form.
  form_registers,    // $X,$Y,$Z or $X,$Y,Z
  // For the floating rows such as FIX and FSQRT the byte Y is a rounding mode, with 0 for the mode
  // of rA; for NEG and NEGU it is the number from which Z is subtracted.
  form_byte_y,       // $X,Y,$Z or $X,Y,Z: Y is a byte
  // X is not a register number here. STCO stores it as the octabyte value, and the hints such as
  // PRELD add it to the address w to get the end of a range.
  form_constant_x,   // X,$Y,$Z or X,$Y,Z: X is a byte
  // Used by the sixteen rows #E0 to #EF. Each group of four starts at a multiple of 4, so the low
  // two bits count 0 to 3 from the high wyde to the low one.
  form_wyde,         // $X,YZ: YZ goes into the wyde that the opcode's low bits select
  // The direction is not part of the 16 bits: the even row reaches 0 to 65535 tetras forward, the
  // odd row 1 to 65536 tetras backward. Branches, PUSHJ and GETA use it.
  form_relative,     // $X,target: a 16-bit offset in tetras
  // JMP and JMPB alone use this form. The offset takes the place of X as well as of Y and Z, so
  // these rows have no register field at all.
  form_jump,         // target: a 24-bit offset in tetras
  // Used by TRAP, SWYM and TRIP. TRAP and TRIP still have flags #0a, so the engine gathers $Y and
  // $Z for them even though the fields are written as plain numbers.
  form_fields,       // X,Y,Z: three bytes
  // GET has neither z flag, since Z is the number of a special register and not an operand to be
  // gathered from $Z.
  form_get,          // $X,Z with Z a special register
  // Here X numbers a special register, so the row has no x_destination flag. The z flags still
  // choose between PUT with $Z and PUTI with the byte Z.
  form_put,          // X,$Z or X,Z with X a special register
  // X is the number of results to keep and YZ is a count of tetras added to the return address in
  // rJ: with YZ = 1, POP returns to rJ + 4.
  form_pop,          // X,YZ
  // Only the last byte is written as an operand; RESUME has no flags, so neither X nor Y nor Z
  // names a register to be read.
  form_resume,       // Z
  // The zero is part of the instruction and not a free field: SAVE is illegal when YZ is not 0 or
  // when $X is not a global register.
  form_save,         // $X (YZ zero)
  // The mirror image of SAVE: the register is in the Z field, hence the z_register flag, and it
  // holds the address of the image that SAVE returned.
  form_unsave,       // $Z (X and Y zero)
  // The three bytes are written as one number, although the flags of SYNC make just the last byte,
  // Z, the operand z.
  form_sync,         // XYZ: one 24-bit number
};

// One row of opcode_table. A row is found by its position, which must equal the opcode byte, so
// rows cannot be moved or left out. The rows are written as positional initialisers: the order of
// these fields must match the columns of the table, and a field inserted between them would shift
// the values that follow it.
struct opcode_info {
  // The mnemonic, in capitals, by which find_opcode searches. It must be unique, because the
  // search returns the first row that matches. Forward and backward, or register and immediate,
  // members of a pair have separate names, such as BZ and BZB or ADD and ADDI.
  const char* name;
  // A sum of operand_flag values, given in hexadecimal in the table. The flags say where the
  // operands come from; how they are written is given by form, and the two can differ, as they do
  // for TRAP.
  byte flags;
  // An index into the global registers g: 1 is rD for DIVU, 2 is rE for FCMPE, 4 is rJ for POP and
  // 5 is rM for MUX. TRAP and TRIP use 255, which is $255 and no special register. Because 0 means
  // none, rB, whose index is 0, cannot be requested here.
  byte third;   // special register that becomes operand b, 0 for none
  // The cost in memory accesses, kept apart from oops: LDO has 1, CSWAP 2, and SAVE and UNSAVE 20
  // each. The hints such as PRELD have 0, as they touch no memory here.
  byte mems;
  // The cost in time units: 1 for ADD, 10 for MUL, 40 for FDIV, 60 for DIV. For a branch this is
  // the cost when the guess was right; a wrong guess adds 2, which is not recorded in the row.
  byte oops;
  // Decides at compile time, in perform_meaning, which meaning function implements the row.
  // Changing it without moving the matching MEANING entry leaves the row without an implementation
  // in its new family.
  instruction_family family;
  // Selects the case in decode_instruction and operand_syntax, and through offset_bits the width
  // of a relative offset. Both rows of a forward and backward pair must have the same form, since
  // encode_relative computes the width before it picks the row.
  operand_form form;
  // Escapes such as %l, %x, %y and %z stand for the destination, the result and the operands; a #
  // asks for hexadecimal. %r is continued by a text that is chosen while the instruction runs, as
  // CSWAP does for success and failure.
  const char* trace_format;
  // Text for people; the semantics are those of the MEANING entries. In it Z stands for the
  // operand of either row of a pair, which is why ADD and ADDI can share one sentence.
  const char* meaning;   // one line of what the instruction does
};

// The 256 rows of the machine's instruction set, one per opcode byte:
// mnemonic, operand flags, the special register that becomes operand b,
// the memory and time costs, the family whose file says what it means,
// how its operands are written, the format of the instruction's trace
// line and, on the second line, what it does.
//
// Flags: #01 z immediate, #02 z register, #04 y immediate, #08 y register,
// #10 $X is a source, #20 $X is the destination, #40 relative address,
// #80 the trace line shows rL itself. In a register/immediate pair the even
// row takes $Z and the odd row, whose name ends in I, takes Z as a byte.
// Relative rows come in pairs too: the odd one holds a backward offset.
// clang-format off
inline constexpr opcode_info opcode_table[256] = {
  //  name       flags third mems oops family                  operand form      trace format
  /* #00 */ {"TRAP",    0x0a, 255,  0,  5, family_special,         form_fields,      "%r",
             "trap to the host: Y selects the primitive, $255 holds its argument and receives its result (also in rBB); rWW..rZZ record the trap"},
  /* #01 */ {"FCMP",    0x2a,   0,  0,  1, family_floating,        form_registers,   "%l = %.y cmp %.z = %x",
             "$X = -1, 0 or 1 as float $Y is below, equal to or above float $Z; unordered gives 0 and raises invalid"},
  /* #02 */ {"FUN",     0x2a,   0,  0,  1, family_floating,        form_registers,   "%l = [%.y(||)%.z] = %x",
             "$X = 1 if $Y or $Z is a NaN, else 0"},
  /* #03 */ {"FEQL",    0x2a,   0,  0,  1, family_floating,        form_registers,   "%l = [%.y(==)%.z] = %x",
             "$X = 1 if floats $Y and $Z are equal, else 0 (a NaN equals nothing)"},
  /* #04 */ {"FADD",    0x2a,   0,  0,  4, family_floating,        form_registers,   "%l = %.y %(+%) %.z = %.x",
             "$X = $Y + $Z in floating point, rounded by rA's mode; may raise overflow, underflow, inexact, invalid"},
  /* #05 */ {"FIX",     0x26,   0,  0,  4, family_floating,        form_byte_y,      "%l = %(fix%) %.z = %x",
             "$X = float $Z converted to a signed integer by the mode in Y (0: rA's); float-to-fix overflow when it does not fit"},
  /* #06 */ {"FSUB",    0x2a,   0,  0,  4, family_floating,        form_registers,   "%l = %.y %(-%) %.z = %.x",
             "$X = $Y - $Z in floating point, rounded by rA's mode; may raise overflow, underflow, inexact, invalid"},
  /* #07 */ {"FIXU",    0x26,   0,  0,  4, family_floating,        form_byte_y,      "%l = %(fix%) %.z = %#x",
             "$X = float $Z converted to an integer modulo 2^64 by the mode in Y (0: rA's); never overflows"},
  /* #08 */ {"FLOT",    0x26,   0,  0,  4, family_floating,        form_byte_y,      "%l = %(flot%) %z = %.x",
             "$X = signed integer Z (a register, or the byte Z) as a float, rounded by the mode in Y (0: rA's)"},
  /* #09 */ {"FLOTI",   0x25,   0,  0,  4, family_floating,        form_byte_y,      "%l = %(flot%) %z = %.x",
             "$X = signed integer Z (a register, or the byte Z) as a float, rounded by the mode in Y (0: rA's)"},
  /* #0A */ {"FLOTU",   0x26,   0,  0,  4, family_floating,        form_byte_y,      "%l = %(flot%) %#z = %.x",
             "$X = unsigned integer Z as a float, rounded by the mode in Y (0: rA's)"},
  /* #0B */ {"FLOTUI",  0x25,   0,  0,  4, family_floating,        form_byte_y,      "%l = %(flot%) %z = %.x",
             "$X = unsigned integer Z as a float, rounded by the mode in Y (0: rA's)"},
  /* #0C */ {"SFLOT",   0x26,   0,  0,  4, family_floating,        form_byte_y,      "%l = %(sflot%) %z = %.x",
             "$X = signed integer Z rounded to a short float's precision, rounded by the mode in Y (0: rA's)"},
  /* #0D */ {"SFLOTI",  0x25,   0,  0,  4, family_floating,        form_byte_y,      "%l = %(sflot%) %z = %.x",
             "$X = signed integer Z rounded to a short float's precision, rounded by the mode in Y (0: rA's)"},
  /* #0E */ {"SFLOTU",  0x26,   0,  0,  4, family_floating,        form_byte_y,      "%l = %(sflot%) %#z = %.x",
             "$X = unsigned integer Z rounded to a short float's precision, rounded by the mode in Y (0: rA's)"},
  /* #0F */ {"SFLOTUI", 0x25,   0,  0,  4, family_floating,        form_byte_y,      "%l = %(sflot%) %z = %.x",
             "$X = unsigned integer Z rounded to a short float's precision, rounded by the mode in Y (0: rA's)"},
  /* #10 */ {"FMUL",    0x2a,   0,  0,  4, family_floating,        form_registers,   "%l = %.y %(*%) %.z = %.x",
             "$X = $Y * $Z in floating point, rounded by rA's mode; may raise overflow, underflow, inexact, invalid"},
  /* #11 */ {"FCMPE",   0x2a,   2,  0,  4, family_floating,        form_registers,   "%l = %.y cmp %.z (%.b)) = %x",
             "$X = -1, 0 or 1 comparing floats $Y and $Z with tolerance rE, 0 within it; unordered (or rE negative) gives 0 and raises invalid"},
  /* #12 */ {"FUNE",    0x2a,   2,  0,  1, family_floating,        form_registers,   "%l = [%.y(||)%.z (%.b)] = %x",
             "$X = 1 if $Y, $Z or rE is a NaN, or rE is negative, else 0"},
  /* #13 */ {"FEQLE",   0x2a,   2,  0,  4, family_floating,        form_registers,   "%l = [%.y(==)%.z (%.b)] = %x",
             "$X = 1 if floats $Y and $Z are equal within tolerance rE, else 0; unordered raises invalid"},
  /* #14 */ {"FDIV",    0x2a,   0,  0, 40, family_floating,        form_registers,   "%l = %.y %(/%) %.z = %.x",
             "$X = $Y / $Z in floating point, rounded by rA's mode; may raise division by zero, overflow, underflow, inexact, invalid"},
  /* #15 */ {"FSQRT",   0x26,   0,  0, 40, family_floating,        form_byte_y,      "%l = %(sqrt%) %.z = %.x",
             "$X = the square root of float $Z, rounded by the mode in Y (0: rA's); invalid below zero"},
  /* #16 */ {"FREM",    0x2a,   0,  0,  4, family_floating,        form_registers,   "%l = %.y %(rem%) %.z = %.x",
             "$X = $Y rem $Z, the exact floating remainder (one step of at most 2500 bits when the exponents are far apart)"},
  /* #17 */ {"FINT",    0x26,   0,  0,  4, family_floating,        form_byte_y,      "%l = %(int%) %.z = %.x",
             "$X = float $Z rounded to a whole number by the mode in Y (0: rA's); may raise inexact"},
  /* #18 */ {"MUL",     0x2a,   0,  0, 10, family_integer,         form_registers,   "%l = %y * %z = %x",
             "$X = $Y * Z, signed; overflow when the product does not fit 64 bits"},
  /* #19 */ {"MULI",    0x29,   0,  0, 10, family_integer,         form_registers,   "%l = %y * %z = %x",
             "$X = $Y * Z, signed; overflow when the product does not fit 64 bits"},
  /* #1A */ {"MULU",    0x2a,   0,  0, 10, family_integer,         form_registers,   "%l = %#y * %#z = %#x, rH=%#a",
             "$X = low 64 bits of $Y * Z, unsigned; rH = the high 64 bits"},
  /* #1B */ {"MULUI",   0x29,   0,  0, 10, family_integer,         form_registers,   "%l = %#y * %z = %#x, rH=%#a",
             "$X = low 64 bits of $Y * Z, unsigned; rH = the high 64 bits"},
  /* #1C */ {"DIV",     0x2a,   0,  0, 60, family_integer,         form_registers,   "%l = %y / %z = %x, rR=%a",
             "$X = floor($Y / Z), rR = the remainder (with the sign of Z); Z = 0 gives $X = 0, rR = $Y and a divide check; -2^63 / -1 overflows"},
  /* #1D */ {"DIVI",    0x29,   0,  0, 60, family_integer,         form_registers,   "%l = %y / %z = %x, rR=%a",
             "$X = floor($Y / Z), rR = the remainder (with the sign of Z); Z = 0 gives $X = 0, rR = $Y and a divide check; -2^63 / -1 overflows"},
  /* #1E */ {"DIVU",    0x2a,   1,  0, 60, family_integer,         form_registers,   "%l = %#b%0y / %#z = %#x, rR=%#a",
             "$X = (rD * 2^64 + $Y) / Z unsigned, rR = the remainder; when rD >= Z (Z = 0 too), $X = rD and rR = $Y"},
  /* #1F */ {"DIVUI",   0x29,   1,  0, 60, family_integer,         form_registers,   "%l = %#b%0y / %z = %#x, rR=%#a",
             "$X = (rD * 2^64 + $Y) / Z unsigned, rR = the remainder; when rD >= Z (Z = 0 too), $X = rD and rR = $Y"},
  /* #20 */ {"ADD",     0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %y + %z = %x",
             "$X = $Y + Z, signed; overflow when the sum does not fit"},
  /* #21 */ {"ADDI",    0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %y + %z = %x",
             "$X = $Y + Z, signed; overflow when the sum does not fit"},
  /* #22 */ {"ADDU",    0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %#y + %#z = %#x",
             "$X = $Y + Z modulo 2^64"},
  /* #23 */ {"ADDUI",   0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %#y + %z = %#x",
             "$X = $Y + Z modulo 2^64"},
  /* #24 */ {"SUB",     0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %y - %z = %x",
             "$X = $Y - Z, signed; overflow when the difference does not fit"},
  /* #25 */ {"SUBI",    0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %y - %z = %x",
             "$X = $Y - Z, signed; overflow when the difference does not fit"},
  /* #26 */ {"SUBU",    0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %#y - %#z = %#x",
             "$X = $Y - Z modulo 2^64"},
  /* #27 */ {"SUBUI",   0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %#y - %z = %#x",
             "$X = $Y - Z modulo 2^64"},
  /* #28 */ {"2ADDU",   0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %#y <<1+ %#z = %#x",
             "$X = 2 * $Y + Z modulo 2^64"},
  /* #29 */ {"2ADDUI",  0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %#y <<1+ %z = %#x",
             "$X = 2 * $Y + Z modulo 2^64"},
  /* #2A */ {"4ADDU",   0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %#y <<2+ %#z = %#x",
             "$X = 4 * $Y + Z modulo 2^64"},
  /* #2B */ {"4ADDUI",  0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %#y <<2+ %z = %#x",
             "$X = 4 * $Y + Z modulo 2^64"},
  /* #2C */ {"8ADDU",   0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %#y <<3+ %#z = %#x",
             "$X = 8 * $Y + Z modulo 2^64"},
  /* #2D */ {"8ADDUI",  0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %#y <<3+ %z = %#x",
             "$X = 8 * $Y + Z modulo 2^64"},
  /* #2E */ {"16ADDU",  0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %#y <<4+ %#z = %#x",
             "$X = 16 * $Y + Z modulo 2^64"},
  /* #2F */ {"16ADDUI", 0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %#y <<4+ %z = %#x",
             "$X = 16 * $Y + Z modulo 2^64"},
  /* #30 */ {"CMP",     0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %y cmp %z = %x",
             "$X = -1, 0 or 1 as $Y is below, equal to or above Z, signed"},
  /* #31 */ {"CMPI",    0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %y cmp %z = %x",
             "$X = -1, 0 or 1 as $Y is below, equal to or above Z, signed"},
  /* #32 */ {"CMPU",    0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %#y cmp %#z = %x",
             "$X = -1, 0 or 1 as $Y is below, equal to or above Z, unsigned"},
  /* #33 */ {"CMPUI",   0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %#y cmp %z = %x",
             "$X = -1, 0 or 1 as $Y is below, equal to or above Z, unsigned"},
  /* #34 */ {"NEG",     0x26,   0,  0,  1, family_integer,         form_byte_y,      "%l = %y - %z = %x",
             "$X = Y - Z with Y an unsigned byte, signed; overflow when it does not fit"},
  /* #35 */ {"NEGI",    0x25,   0,  0,  1, family_integer,         form_byte_y,      "%l = %y - %z = %x",
             "$X = Y - Z with Y an unsigned byte, signed; overflow when it does not fit"},
  /* #36 */ {"NEGU",    0x26,   0,  0,  1, family_integer,         form_byte_y,      "%l = %y - %#z = %#x",
             "$X = Y - Z modulo 2^64, with Y an unsigned byte"},
  /* #37 */ {"NEGUI",   0x25,   0,  0,  1, family_integer,         form_byte_y,      "%l = %y - %z = %#x",
             "$X = Y - Z modulo 2^64, with Y an unsigned byte"},
  /* #38 */ {"SL",      0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %y << %#z = %x",
             "$X = $Y shifted left by Z bits (64 or more: 0); overflow when shifting back does not give $Y"},
  /* #39 */ {"SLI",     0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %y << %z = %x",
             "$X = $Y shifted left by Z bits (64 or more: 0); overflow when shifting back does not give $Y"},
  /* #3A */ {"SLU",     0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %#y << %#z = %#x",
             "$X = $Y shifted left by Z bits, modulo 2^64"},
  /* #3B */ {"SLUI",    0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %#y << %z = %#x",
             "$X = $Y shifted left by Z bits, modulo 2^64"},
  /* #3C */ {"SR",      0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %y >> %#z = %x",
             "$X = $Y shifted right by Z bits, copying the sign bit"},
  /* #3D */ {"SRI",     0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %y >> %z = %x",
             "$X = $Y shifted right by Z bits, copying the sign bit"},
  /* #3E */ {"SRU",     0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %#y >> %#z = %#x",
             "$X = $Y shifted right by Z bits, filling with zeros"},
  /* #3F */ {"SRUI",    0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %#y >> %z = %#x",
             "$X = $Y shifted right by Z bits, filling with zeros"},
  /* #40 */ {"BN",      0x50,   0,  0,  1, family_integer,         form_relative,    "%b<0? %t%g",
             "branch to the relative target if $X is negative (guessed not taken: a taken branch costs 2 more oops)"},
  /* #41 */ {"BNB",     0x50,   0,  0,  1, family_integer,         form_relative,    "%b<0? %t%g",
             "branch to the relative target if $X is negative (guessed not taken: a taken branch costs 2 more oops)"},
  /* #42 */ {"BZ",      0x50,   0,  0,  1, family_integer,         form_relative,    "%b==0? %t%g",
             "branch to the relative target if $X is zero (guessed not taken: a taken branch costs 2 more oops)"},
  /* #43 */ {"BZB",     0x50,   0,  0,  1, family_integer,         form_relative,    "%b==0? %t%g",
             "branch to the relative target if $X is zero (guessed not taken: a taken branch costs 2 more oops)"},
  /* #44 */ {"BP",      0x50,   0,  0,  1, family_integer,         form_relative,    "%b>0? %t%g",
             "branch to the relative target if $X is positive (guessed not taken: a taken branch costs 2 more oops)"},
  /* #45 */ {"BPB",     0x50,   0,  0,  1, family_integer,         form_relative,    "%b>0? %t%g",
             "branch to the relative target if $X is positive (guessed not taken: a taken branch costs 2 more oops)"},
  /* #46 */ {"BOD",     0x50,   0,  0,  1, family_integer,         form_relative,    "%b odd? %t%g",
             "branch to the relative target if $X is odd (guessed not taken: a taken branch costs 2 more oops)"},
  /* #47 */ {"BODB",    0x50,   0,  0,  1, family_integer,         form_relative,    "%b odd? %t%g",
             "branch to the relative target if $X is odd (guessed not taken: a taken branch costs 2 more oops)"},
  /* #48 */ {"BNN",     0x50,   0,  0,  1, family_integer,         form_relative,    "%b>=0? %t%g",
             "branch to the relative target if $X is not negative (guessed not taken: a taken branch costs 2 more oops)"},
  /* #49 */ {"BNNB",    0x50,   0,  0,  1, family_integer,         form_relative,    "%b>=0? %t%g",
             "branch to the relative target if $X is not negative (guessed not taken: a taken branch costs 2 more oops)"},
  /* #4A */ {"BNZ",     0x50,   0,  0,  1, family_integer,         form_relative,    "%b!=0? %t%g",
             "branch to the relative target if $X is not zero (guessed not taken: a taken branch costs 2 more oops)"},
  /* #4B */ {"BNZB",    0x50,   0,  0,  1, family_integer,         form_relative,    "%b!=0? %t%g",
             "branch to the relative target if $X is not zero (guessed not taken: a taken branch costs 2 more oops)"},
  /* #4C */ {"BNP",     0x50,   0,  0,  1, family_integer,         form_relative,    "%b<=0? %t%g",
             "branch to the relative target if $X is not positive (guessed not taken: a taken branch costs 2 more oops)"},
  /* #4D */ {"BNPB",    0x50,   0,  0,  1, family_integer,         form_relative,    "%b<=0? %t%g",
             "branch to the relative target if $X is not positive (guessed not taken: a taken branch costs 2 more oops)"},
  /* #4E */ {"BEV",     0x50,   0,  0,  1, family_integer,         form_relative,    "%b even? %t%g",
             "branch to the relative target if $X is even (guessed not taken: a taken branch costs 2 more oops)"},
  /* #4F */ {"BEVB",    0x50,   0,  0,  1, family_integer,         form_relative,    "%b even? %t%g",
             "branch to the relative target if $X is even (guessed not taken: a taken branch costs 2 more oops)"},
  /* #50 */ {"PBN",     0x50,   0,  0,  1, family_integer,         form_relative,    "%b<0? %t%g",
             "branch to the relative target if $X is negative (guessed taken: an untaken branch costs 2 more oops)"},
  /* #51 */ {"PBNB",    0x50,   0,  0,  1, family_integer,         form_relative,    "%b<0? %t%g",
             "branch to the relative target if $X is negative (guessed taken: an untaken branch costs 2 more oops)"},
  /* #52 */ {"PBZ",     0x50,   0,  0,  1, family_integer,         form_relative,    "%b==0? %t%g",
             "branch to the relative target if $X is zero (guessed taken: an untaken branch costs 2 more oops)"},
  /* #53 */ {"PBZB",    0x50,   0,  0,  1, family_integer,         form_relative,    "%b==0? %t%g",
             "branch to the relative target if $X is zero (guessed taken: an untaken branch costs 2 more oops)"},
  /* #54 */ {"PBP",     0x50,   0,  0,  1, family_integer,         form_relative,    "%b>0? %t%g",
             "branch to the relative target if $X is positive (guessed taken: an untaken branch costs 2 more oops)"},
  /* #55 */ {"PBPB",    0x50,   0,  0,  1, family_integer,         form_relative,    "%b>0? %t%g",
             "branch to the relative target if $X is positive (guessed taken: an untaken branch costs 2 more oops)"},
  /* #56 */ {"PBOD",    0x50,   0,  0,  1, family_integer,         form_relative,    "%b odd? %t%g",
             "branch to the relative target if $X is odd (guessed taken: an untaken branch costs 2 more oops)"},
  /* #57 */ {"PBODB",   0x50,   0,  0,  1, family_integer,         form_relative,    "%b odd? %t%g",
             "branch to the relative target if $X is odd (guessed taken: an untaken branch costs 2 more oops)"},
  /* #58 */ {"PBNN",    0x50,   0,  0,  1, family_integer,         form_relative,    "%b>=0? %t%g",
             "branch to the relative target if $X is not negative (guessed taken: an untaken branch costs 2 more oops)"},
  /* #59 */ {"PBNNB",   0x50,   0,  0,  1, family_integer,         form_relative,    "%b>=0? %t%g",
             "branch to the relative target if $X is not negative (guessed taken: an untaken branch costs 2 more oops)"},
  /* #5A */ {"PBNZ",    0x50,   0,  0,  1, family_integer,         form_relative,    "%b!=0? %t%g",
             "branch to the relative target if $X is not zero (guessed taken: an untaken branch costs 2 more oops)"},
  /* #5B */ {"PBNZB",   0x50,   0,  0,  1, family_integer,         form_relative,    "%b!=0? %t%g",
             "branch to the relative target if $X is not zero (guessed taken: an untaken branch costs 2 more oops)"},
  /* #5C */ {"PBNP",    0x50,   0,  0,  1, family_integer,         form_relative,    "%b<=0? %t%g",
             "branch to the relative target if $X is not positive (guessed taken: an untaken branch costs 2 more oops)"},
  /* #5D */ {"PBNPB",   0x50,   0,  0,  1, family_integer,         form_relative,    "%b<=0? %t%g",
             "branch to the relative target if $X is not positive (guessed taken: an untaken branch costs 2 more oops)"},
  /* #5E */ {"PBEV",    0x50,   0,  0,  1, family_integer,         form_relative,    "%b even? %t%g",
             "branch to the relative target if $X is even (guessed taken: an untaken branch costs 2 more oops)"},
  /* #5F */ {"PBEVB",   0x50,   0,  0,  1, family_integer,         form_relative,    "%b even? %t%g",
             "branch to the relative target if $X is even (guessed taken: an untaken branch costs 2 more oops)"},
  /* #60 */ {"CSN",     0x3a,   0,  0,  1, family_integer,         form_registers,   "%l = %y<0? %z: %b = %x",
             "$X = Z if $Y is negative; otherwise $X keeps its value"},
  /* #61 */ {"CSNI",    0x39,   0,  0,  1, family_integer,         form_registers,   "%l = %y<0? %z: %b = %x",
             "$X = Z if $Y is negative; otherwise $X keeps its value"},
  /* #62 */ {"CSZ",     0x3a,   0,  0,  1, family_integer,         form_registers,   "%l = %y==0? %z: %b = %x",
             "$X = Z if $Y is zero; otherwise $X keeps its value"},
  /* #63 */ {"CSZI",    0x39,   0,  0,  1, family_integer,         form_registers,   "%l = %y==0? %z: %b = %x",
             "$X = Z if $Y is zero; otherwise $X keeps its value"},
  /* #64 */ {"CSP",     0x3a,   0,  0,  1, family_integer,         form_registers,   "%l = %y>0? %z: %b = %x",
             "$X = Z if $Y is positive; otherwise $X keeps its value"},
  /* #65 */ {"CSPI",    0x39,   0,  0,  1, family_integer,         form_registers,   "%l = %y>0? %z: %b = %x",
             "$X = Z if $Y is positive; otherwise $X keeps its value"},
  /* #66 */ {"CSOD",    0x3a,   0,  0,  1, family_integer,         form_registers,   "%l = %y odd? %z: %b = %x",
             "$X = Z if $Y is odd; otherwise $X keeps its value"},
  /* #67 */ {"CSODI",   0x39,   0,  0,  1, family_integer,         form_registers,   "%l = %y odd? %z: %b = %x",
             "$X = Z if $Y is odd; otherwise $X keeps its value"},
  /* #68 */ {"CSNN",    0x3a,   0,  0,  1, family_integer,         form_registers,   "%l = %y>=0? %z: %b = %x",
             "$X = Z if $Y is not negative; otherwise $X keeps its value"},
  /* #69 */ {"CSNNI",   0x39,   0,  0,  1, family_integer,         form_registers,   "%l = %y>=0? %z: %b = %x",
             "$X = Z if $Y is not negative; otherwise $X keeps its value"},
  /* #6A */ {"CSNZ",    0x3a,   0,  0,  1, family_integer,         form_registers,   "%l = %y!=0? %z: %b = %x",
             "$X = Z if $Y is not zero; otherwise $X keeps its value"},
  /* #6B */ {"CSNZI",   0x39,   0,  0,  1, family_integer,         form_registers,   "%l = %y!=0? %z: %b = %x",
             "$X = Z if $Y is not zero; otherwise $X keeps its value"},
  /* #6C */ {"CSNP",    0x3a,   0,  0,  1, family_integer,         form_registers,   "%l = %y<=0? %z: %b = %x",
             "$X = Z if $Y is not positive; otherwise $X keeps its value"},
  /* #6D */ {"CSNPI",   0x39,   0,  0,  1, family_integer,         form_registers,   "%l = %y<=0? %z: %b = %x",
             "$X = Z if $Y is not positive; otherwise $X keeps its value"},
  /* #6E */ {"CSEV",    0x3a,   0,  0,  1, family_integer,         form_registers,   "%l = %y even? %z: %b = %x",
             "$X = Z if $Y is even; otherwise $X keeps its value"},
  /* #6F */ {"CSEVI",   0x39,   0,  0,  1, family_integer,         form_registers,   "%l = %y even? %z: %b = %x",
             "$X = Z if $Y is even; otherwise $X keeps its value"},
  /* #70 */ {"ZSN",     0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %y<0? %z: 0 = %x",
             "$X = Z if $Y is negative, else 0"},
  /* #71 */ {"ZSNI",    0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %y<0? %z: 0 = %x",
             "$X = Z if $Y is negative, else 0"},
  /* #72 */ {"ZSZ",     0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %y==0? %z: 0 = %x",
             "$X = Z if $Y is zero, else 0"},
  /* #73 */ {"ZSZI",    0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %y==0? %z: 0 = %x",
             "$X = Z if $Y is zero, else 0"},
  /* #74 */ {"ZSP",     0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %y>0? %z: 0 = %x",
             "$X = Z if $Y is positive, else 0"},
  /* #75 */ {"ZSPI",    0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %y>0? %z: 0 = %x",
             "$X = Z if $Y is positive, else 0"},
  /* #76 */ {"ZSOD",    0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %y odd? %z: 0 = %x",
             "$X = Z if $Y is odd, else 0"},
  /* #77 */ {"ZSODI",   0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %y odd? %z: 0 = %x",
             "$X = Z if $Y is odd, else 0"},
  /* #78 */ {"ZSNN",    0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %y>=0? %z: 0 = %x",
             "$X = Z if $Y is not negative, else 0"},
  /* #79 */ {"ZSNNI",   0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %y>=0? %z: 0 = %x",
             "$X = Z if $Y is not negative, else 0"},
  /* #7A */ {"ZSNZ",    0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %y!=0? %z: 0 = %x",
             "$X = Z if $Y is not zero, else 0"},
  /* #7B */ {"ZSNZI",   0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %y!=0? %z: 0 = %x",
             "$X = Z if $Y is not zero, else 0"},
  /* #7C */ {"ZSNP",    0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %y<=0? %z: 0 = %x",
             "$X = Z if $Y is not positive, else 0"},
  /* #7D */ {"ZSNPI",   0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %y<=0? %z: 0 = %x",
             "$X = Z if $Y is not positive, else 0"},
  /* #7E */ {"ZSEV",    0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %y even? %z: 0 = %x",
             "$X = Z if $Y is even, else 0"},
  /* #7F */ {"ZSEVI",   0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %y even? %z: 0 = %x",
             "$X = Z if $Y is even, else 0"},
  /* #80 */ {"LDB",     0x2a,   0,  1,  1, family_memory,          form_registers,   "%l = M1[%#y+%#z] = %x",
             "$X = the byte at $Y + Z, sign-extended"},
  /* #81 */ {"LDBI",    0x29,   0,  1,  1, family_memory,          form_registers,   "%l = M1[%#y%?+] = %x",
             "$X = the byte at $Y + Z, sign-extended"},
  /* #82 */ {"LDBU",    0x2a,   0,  1,  1, family_memory,          form_registers,   "%l = M1[%#y+%#z] = %#x",
             "$X = the byte at $Y + Z, zero-extended"},
  /* #83 */ {"LDBUI",   0x29,   0,  1,  1, family_memory,          form_registers,   "%l = M1[%#y%?+] = %#x",
             "$X = the byte at $Y + Z, zero-extended"},
  /* #84 */ {"LDW",     0x2a,   0,  1,  1, family_memory,          form_registers,   "%l = M2[%#y+%#z] = %x",
             "$X = the wyde at $Y + Z (the address rounded down to a multiple of 2), sign-extended"},
  /* #85 */ {"LDWI",    0x29,   0,  1,  1, family_memory,          form_registers,   "%l = M2[%#y%?+] = %x",
             "$X = the wyde at $Y + Z (the address rounded down to a multiple of 2), sign-extended"},
  /* #86 */ {"LDWU",    0x2a,   0,  1,  1, family_memory,          form_registers,   "%l = M2[%#y+%#z] = %#x",
             "$X = the wyde at $Y + Z (rounded down to a multiple of 2), zero-extended"},
  /* #87 */ {"LDWUI",   0x29,   0,  1,  1, family_memory,          form_registers,   "%l = M2[%#y%?+] = %#x",
             "$X = the wyde at $Y + Z (rounded down to a multiple of 2), zero-extended"},
  /* #88 */ {"LDT",     0x2a,   0,  1,  1, family_memory,          form_registers,   "%l = M4[%#y+%#z] = %x",
             "$X = the tetra at $Y + Z (the address rounded down to a multiple of 4), sign-extended"},
  /* #89 */ {"LDTI",    0x29,   0,  1,  1, family_memory,          form_registers,   "%l = M4[%#y%?+] = %x",
             "$X = the tetra at $Y + Z (the address rounded down to a multiple of 4), sign-extended"},
  /* #8A */ {"LDTU",    0x2a,   0,  1,  1, family_memory,          form_registers,   "%l = M4[%#y+%#z] = %#x",
             "$X = the tetra at $Y + Z (rounded down to a multiple of 4), zero-extended"},
  /* #8B */ {"LDTUI",   0x29,   0,  1,  1, family_memory,          form_registers,   "%l = M4[%#y%?+] = %#x",
             "$X = the tetra at $Y + Z (rounded down to a multiple of 4), zero-extended"},
  /* #8C */ {"LDO",     0x2a,   0,  1,  1, family_memory,          form_registers,   "%l = M8[%#y+%#z] = %x",
             "$X = the octabyte at $Y + Z (rounded down to a multiple of 8)"},
  /* #8D */ {"LDOI",    0x29,   0,  1,  1, family_memory,          form_registers,   "%l = M8[%#y%?+] = %x",
             "$X = the octabyte at $Y + Z (rounded down to a multiple of 8)"},
  /* #8E */ {"LDOU",    0x2a,   0,  1,  1, family_memory,          form_registers,   "%l = M8[%#y+%#z] = %#x",
             "$X = the octabyte at $Y + Z (rounded down to a multiple of 8)"},
  /* #8F */ {"LDOUI",   0x29,   0,  1,  1, family_memory,          form_registers,   "%l = M8[%#y%?+] = %#x",
             "$X = the octabyte at $Y + Z (rounded down to a multiple of 8)"},
  /* #90 */ {"LDSF",    0x2a,   0,  1,  1, family_memory,          form_registers,   "%l = (M4[%#y+%#z]) = %.x",
             "$X = the short float at $Y + Z as a float (exact)"},
  /* #91 */ {"LDSFI",   0x29,   0,  1,  1, family_memory,          form_registers,   "%l = (M4[%#y%?+]) = %.x",
             "$X = the short float at $Y + Z as a float (exact)"},
  /* #92 */ {"LDHT",    0x2a,   0,  1,  1, family_memory,          form_registers,   "%l = M4[%#y+%#z]<<32 = %#x",
             "$X = the tetra at $Y + Z shifted into the high half, the low half zero"},
  /* #93 */ {"LDHTI",   0x29,   0,  1,  1, family_memory,          form_registers,   "%l = M4[%#y%?+]<<32 = %#x",
             "$X = the tetra at $Y + Z shifted into the high half, the low half zero"},
  /* #94 */ {"CSWAP",   0x3a,   0,  2,  2, family_memory,          form_registers,   "%l = [M8[%#y+%#z]==%a] = %x, %r",
             "if the octabyte at $Y + Z equals rP, it becomes $X and $X = 1; otherwise rP = that octabyte and $X = 0"},
  /* #95 */ {"CSWAPI",  0x39,   0,  2,  2, family_memory,          form_registers,   "%l = [M8[%#y%?+]==%a] = %x, %r",
             "if the octabyte at $Y + Z equals rP, it becomes $X and $X = 1; otherwise rP = that octabyte and $X = 0"},
  /* #96 */ {"LDUNC",   0x2a,   0,  1,  1, family_memory,          form_registers,   "%l = M8[%#y+%#z] = %#x",
             "$X = the octabyte at $Y + Z, bypassing caches (here as LDO)"},
  /* #97 */ {"LDUNCI",  0x29,   0,  1,  1, family_memory,          form_registers,   "%l = M8[%#y%?+] = %#x",
             "$X = the octabyte at $Y + Z, bypassing caches (here as LDO)"},
  /* #98 */ {"LDVTS",   0x2a,   0,  0,  1, family_memory,          form_registers,   "",
             "virtual translation status: refused here as privileged"},
  /* #99 */ {"LDVTSI",  0x29,   0,  0,  1, family_memory,          form_registers,   "",
             "virtual translation status: refused here as privileged"},
  /* #9A */ {"PRELD",   0x0a,   0,  0,  1, family_memory,          form_constant_x,  "[%#y+%#z .. %#x]",
             "hint: data from $Y + Z to $Y + Z + X will be loaded (does nothing here)"},
  /* #9B */ {"PRELDI",  0x09,   0,  0,  1, family_memory,          form_constant_x,  "[%#y%?+ .. %#x]",
             "hint: data from $Y + Z to $Y + Z + X will be loaded (does nothing here)"},
  /* #9C */ {"PREGO",   0x0a,   0,  0,  1, family_memory,          form_constant_x,  "[%#y+%#z .. %#x]",
             "hint: instructions from $Y + Z to $Y + Z + X will run (does nothing here)"},
  /* #9D */ {"PREGOI",  0x09,   0,  0,  1, family_memory,          form_constant_x,  "[%#y%?+ .. %#x]",
             "hint: instructions from $Y + Z to $Y + Z + X will run (does nothing here)"},
  /* #9E */ {"GO",      0x2a,   0,  0,  3, family_integer,         form_registers,   "%l = %#x, -> %#y+%#z",
             "$X = the address of the next instruction, then jump to $Y + Z"},
  /* #9F */ {"GOI",     0x29,   0,  0,  3, family_integer,         form_registers,   "%l = %#x, -> %#y%?+",
             "$X = the address of the next instruction, then jump to $Y + Z"},
  /* #A0 */ {"STB",     0x1a,   0,  1,  1, family_memory,          form_registers,   "M1[%#y+%#z] = %b, M8[%#w]=%#a",
             "the byte at $Y + Z = $X; overflow when $X does not fit a signed byte"},
  /* #A1 */ {"STBI",    0x19,   0,  1,  1, family_memory,          form_registers,   "M1[%#y%?+] = %b, M8[%#w]=%#a",
             "the byte at $Y + Z = $X; overflow when $X does not fit a signed byte"},
  /* #A2 */ {"STBU",    0x1a,   0,  1,  1, family_memory,          form_registers,   "M1[%#y+%#z] = %#b, M8[%#w]=%#a",
             "the byte at $Y + Z = the low bits of $X"},
  /* #A3 */ {"STBUI",   0x19,   0,  1,  1, family_memory,          form_registers,   "M1[%#y%?+] = %#b, M8[%#w]=%#a",
             "the byte at $Y + Z = the low bits of $X"},
  /* #A4 */ {"STW",     0x1a,   0,  1,  1, family_memory,          form_registers,   "M2[%#y+%#z] = %b, M8[%#w]=%#a",
             "the wyde at $Y + Z = $X; overflow when $X does not fit a signed wyde"},
  /* #A5 */ {"STWI",    0x19,   0,  1,  1, family_memory,          form_registers,   "M2[%#y%?+] = %b, M8[%#w]=%#a",
             "the wyde at $Y + Z = $X; overflow when $X does not fit a signed wyde"},
  /* #A6 */ {"STWU",    0x1a,   0,  1,  1, family_memory,          form_registers,   "M2[%#y+%#z] = %#b, M8[%#w]=%#a",
             "the wyde at $Y + Z = the low bits of $X"},
  /* #A7 */ {"STWUI",   0x19,   0,  1,  1, family_memory,          form_registers,   "M2[%#y%?+] = %#b, M8[%#w]=%#a",
             "the wyde at $Y + Z = the low bits of $X"},
  /* #A8 */ {"STT",     0x1a,   0,  1,  1, family_memory,          form_registers,   "M4[%#y+%#z] = %b, M8[%#w]=%#a",
             "the tetra at $Y + Z = $X; overflow when $X does not fit a signed tetra"},
  /* #A9 */ {"STTI",    0x19,   0,  1,  1, family_memory,          form_registers,   "M4[%#y%?+] = %b, M8[%#w]=%#a",
             "the tetra at $Y + Z = $X; overflow when $X does not fit a signed tetra"},
  /* #AA */ {"STTU",    0x1a,   0,  1,  1, family_memory,          form_registers,   "M4[%#y+%#z] = %#b, M8[%#w]=%#a",
             "the tetra at $Y + Z = the low bits of $X"},
  /* #AB */ {"STTUI",   0x19,   0,  1,  1, family_memory,          form_registers,   "M4[%#y%?+] = %#b, M8[%#w]=%#a",
             "the tetra at $Y + Z = the low bits of $X"},
  /* #AC */ {"STO",     0x1a,   0,  1,  1, family_memory,          form_registers,   "M8[%#y+%#z] = %b",
             "the octabyte at $Y + Z = $X"},
  /* #AD */ {"STOI",    0x19,   0,  1,  1, family_memory,          form_registers,   "M8[%#y%?+] = %b",
             "the octabyte at $Y + Z = $X"},
  /* #AE */ {"STOU",    0x1a,   0,  1,  1, family_memory,          form_registers,   "M8[%#y+%#z] = %#b",
             "the octabyte at $Y + Z = $X"},
  /* #AF */ {"STOUI",   0x19,   0,  1,  1, family_memory,          form_registers,   "M8[%#y%?+] = %#b",
             "the octabyte at $Y + Z = $X"},
  /* #B0 */ {"STSF",    0x1a,   0,  1,  1, family_memory,          form_registers,   "%(M4[%#y+%#z]%) = %.b, M8[%#w]=%#a",
             "the tetra at $Y + Z = float $X as a short float, rounded by rA's mode"},
  /* #B1 */ {"STSFI",   0x19,   0,  1,  1, family_memory,          form_registers,   "%(M4[%#y%?+]%) = %.b, M8[%#w]=%#a",
             "the tetra at $Y + Z = float $X as a short float, rounded by rA's mode"},
  /* #B2 */ {"STHT",    0x1a,   0,  1,  1, family_memory,          form_registers,   "M4[%#y+%#z] = %#b>>32, M8[%#w]=%#a",
             "the tetra at $Y + Z = the high half of $X"},
  /* #B3 */ {"STHTI",   0x19,   0,  1,  1, family_memory,          form_registers,   "M4[%#y%?+] = %#b>>32, M8[%#w]=%#a",
             "the tetra at $Y + Z = the high half of $X"},
  /* #B4 */ {"STCO",    0x0a,   0,  1,  1, family_memory,          form_constant_x,  "M8[%#y+%#z] = %b",
             "the octabyte at $Y + Z = the constant X"},
  /* #B5 */ {"STCOI",   0x09,   0,  1,  1, family_memory,          form_constant_x,  "M8[%#y%?+] = %b",
             "the octabyte at $Y + Z = the constant X"},
  /* #B6 */ {"STUNC",   0x1a,   0,  1,  1, family_memory,          form_registers,   "M8[%#y+%#z] = %#b",
             "the octabyte at $Y + Z = $X, bypassing caches (here as STO)"},
  /* #B7 */ {"STUNCI",  0x19,   0,  1,  1, family_memory,          form_registers,   "M8[%#y%?+] = %#b",
             "the octabyte at $Y + Z = $X, bypassing caches (here as STO)"},
  /* #B8 */ {"SYNCD",   0x0a,   0,  0,  1, family_memory,          form_constant_x,  "[%#y+%#z .. %#x]",
             "hint: write back data from $Y + Z to $Y + Z + X (does nothing here)"},
  /* #B9 */ {"SYNCDI",  0x09,   0,  0,  1, family_memory,          form_constant_x,  "[%#y%?+ .. %#x]",
             "hint: write back data from $Y + Z to $Y + Z + X (does nothing here)"},
  /* #BA */ {"PREST",   0x0a,   0,  0,  1, family_memory,          form_constant_x,  "[%#y+%#z .. %#x]",
             "hint: data from $Y + Z to $Y + Z + X will be stored whole (does nothing here)"},
  /* #BB */ {"PRESTI",  0x09,   0,  0,  1, family_memory,          form_constant_x,  "[%#y%?+ .. %#x]",
             "hint: data from $Y + Z to $Y + Z + X will be stored whole (does nothing here)"},
  /* #BC */ {"SYNCID",  0x0a,   0,  0,  1, family_memory,          form_constant_x,  "[%#y+%#z .. %#x]",
             "hint: make instructions from $Y + Z to $Y + Z + X match the data (does nothing here)"},
  /* #BD */ {"SYNCIDI", 0x09,   0,  0,  1, family_memory,          form_constant_x,  "[%#y%?+ .. %#x]",
             "hint: make instructions from $Y + Z to $Y + Z + X match the data (does nothing here)"},
  /* #BE */ {"PUSHGO",  0x8a,   0,  0,  3, family_register_stack,  form_registers,   "%lrO=%#b, rL=%a, rJ=%#x, -> %#y+%#z",
             "call $Y + Z: as PUSHJ, with the target computed"},
  /* #BF */ {"PUSHGOI", 0x89,   0,  0,  3, family_register_stack,  form_registers,   "%lrO=%#b, rL=%a, rJ=%#x, -> %#y%?+",
             "call $Y + Z: as PUSHJ, with the target computed"},
  /* #C0 */ {"OR",      0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %#y | %#z = %#x",
             "$X = $Y or Z, bit by bit"},
  /* #C1 */ {"ORI",     0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %#y | %z = %#x",
             "$X = $Y or Z, bit by bit"},
  /* #C2 */ {"ORN",     0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %#y |~ %#z = %#x",
             "$X = $Y or not Z, bit by bit"},
  /* #C3 */ {"ORNI",    0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %#y |~ %z = %#x",
             "$X = $Y or not Z, bit by bit"},
  /* #C4 */ {"NOR",     0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %#y ~| %#z = %#x",
             "$X = not ($Y or Z), bit by bit"},
  /* #C5 */ {"NORI",    0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %#y ~| %z = %#x",
             "$X = not ($Y or Z), bit by bit"},
  /* #C6 */ {"XOR",     0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %#y ^ %#z = %#x",
             "$X = $Y exclusive-or Z, bit by bit"},
  /* #C7 */ {"XORI",    0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %#y ^ %z = %#x",
             "$X = $Y exclusive-or Z, bit by bit"},
  /* #C8 */ {"AND",     0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %#y & %#z = %#x",
             "$X = $Y and Z, bit by bit"},
  /* #C9 */ {"ANDI",    0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %#y & %z = %#x",
             "$X = $Y and Z, bit by bit"},
  /* #CA */ {"ANDN",    0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %#y \\ %#z = %#x",
             "$X = $Y and not Z, bit by bit"},
  /* #CB */ {"ANDNI",   0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %#y \\ %z = %#x",
             "$X = $Y and not Z, bit by bit"},
  /* #CC */ {"NAND",    0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %#y ~& %#z = %#x",
             "$X = not ($Y and Z), bit by bit"},
  /* #CD */ {"NANDI",   0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %#y ~& %z = %#x",
             "$X = not ($Y and Z), bit by bit"},
  /* #CE */ {"NXOR",    0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %#y ~^ %#z = %#x",
             "$X = not ($Y exclusive-or Z), bit by bit"},
  /* #CF */ {"NXORI",   0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %#y ~^ %z = %#x",
             "$X = not ($Y exclusive-or Z), bit by bit"},
  /* #D0 */ {"BDIF",    0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %#y bdif %#z = %#x",
             "$X = bytewise $Y - Z, each difference at least 0"},
  /* #D1 */ {"BDIFI",   0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %#y bdif %z = %#x",
             "$X = bytewise $Y - Z, each difference at least 0"},
  /* #D2 */ {"WDIF",    0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %#y wdif %#z = %#x",
             "$X = wydewise $Y - Z, each difference at least 0"},
  /* #D3 */ {"WDIFI",   0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %#y wdif %z = %#x",
             "$X = wydewise $Y - Z, each difference at least 0"},
  /* #D4 */ {"TDIF",    0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %#y tdif %#z = %#x",
             "$X = tetrawise $Y - Z, each difference at least 0"},
  /* #D5 */ {"TDIFI",   0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %#y tdif %z = %#x",
             "$X = tetrawise $Y - Z, each difference at least 0"},
  /* #D6 */ {"ODIF",    0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %#y odif %#z = %#x",
             "$X = $Y - Z if $Y is above Z (unsigned), else 0"},
  /* #D7 */ {"ODIFI",   0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %#y odif %z = %#x",
             "$X = $Y - Z if $Y is above Z (unsigned), else 0"},
  /* #D8 */ {"MUX",     0x2a,   5,  0,  1, family_integer,         form_registers,   "%l = %#b? %#y: %#z = %#x",
             "$X = the bits of $Y where rM has 1s and of Z where it has 0s"},
  /* #D9 */ {"MUXI",    0x29,   5,  0,  1, family_integer,         form_registers,   "%l = %#b? %#y: %z = %#x",
             "$X = the bits of $Y where rM has 1s and of Z where it has 0s"},
  /* #DA */ {"SADD",    0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = nu(%#y\\%#z) = %x",
             "$X = the number of 1 bits in $Y and not Z"},
  /* #DB */ {"SADDI",   0x29,   0,  0,  1, family_integer,         form_registers,   "%l = nu(%#y%?\\) = %x",
             "$X = the number of 1 bits in $Y and not Z"},
  /* #DC */ {"MOR",     0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %#y mor %#z = %#x",
             "$X = the Boolean matrix product of $Y and Z, with or"},
  /* #DD */ {"MORI",    0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %#y mor %z = %#x",
             "$X = the Boolean matrix product of $Y and Z, with or"},
  /* #DE */ {"MXOR",    0x2a,   0,  0,  1, family_integer,         form_registers,   "%l = %#y mxor %#z = %#x",
             "$X = the Boolean matrix product of $Y and Z, with exclusive-or"},
  /* #DF */ {"MXORI",   0x29,   0,  0,  1, family_integer,         form_registers,   "%l = %#y mxor %z = %#x",
             "$X = the Boolean matrix product of $Y and Z, with exclusive-or"},
  /* #E0 */ {"SETH",    0x20,   0,  0,  1, family_integer,         form_wyde,        "%l = %#z",
             "$X = YZ in the high wyde, the rest zero"},
  /* #E1 */ {"SETMH",   0x20,   0,  0,  1, family_integer,         form_wyde,        "%l = %#z",
             "$X = YZ in the medium high wyde, the rest zero"},
  /* #E2 */ {"SETML",   0x20,   0,  0,  1, family_integer,         form_wyde,        "%l = %#z",
             "$X = YZ in the medium low wyde, the rest zero"},
  /* #E3 */ {"SETL",    0x20,   0,  0,  1, family_integer,         form_wyde,        "%l = %#z",
             "$X = YZ in the low wyde, the rest zero"},
  /* #E4 */ {"INCH",    0x30,   0,  0,  1, family_integer,         form_wyde,        "%l = %#y + %#z = %#x",
             "$X = $X + YZ in the high wyde, modulo 2^64"},
  /* #E5 */ {"INCMH",   0x30,   0,  0,  1, family_integer,         form_wyde,        "%l = %#y + %#z = %#x",
             "$X = $X + YZ in the medium high wyde, modulo 2^64"},
  /* #E6 */ {"INCML",   0x30,   0,  0,  1, family_integer,         form_wyde,        "%l = %#y + %#z = %#x",
             "$X = $X + YZ in the medium low wyde, modulo 2^64"},
  /* #E7 */ {"INCL",    0x30,   0,  0,  1, family_integer,         form_wyde,        "%l = %#y + %#z = %#x",
             "$X = $X + YZ in the low wyde, modulo 2^64"},
  /* #E8 */ {"ORH",     0x30,   0,  0,  1, family_integer,         form_wyde,        "%l = %#y | %#z = %#x",
             "$X = $X or YZ in the high wyde"},
  /* #E9 */ {"ORMH",    0x30,   0,  0,  1, family_integer,         form_wyde,        "%l = %#y | %#z = %#x",
             "$X = $X or YZ in the medium high wyde"},
  /* #EA */ {"ORML",    0x30,   0,  0,  1, family_integer,         form_wyde,        "%l = %#y | %#z = %#x",
             "$X = $X or YZ in the medium low wyde"},
  /* #EB */ {"ORL",     0x30,   0,  0,  1, family_integer,         form_wyde,        "%l = %#y | %#z = %#x",
             "$X = $X or YZ in the low wyde"},
  /* #EC */ {"ANDNH",   0x30,   0,  0,  1, family_integer,         form_wyde,        "%l = %#y \\ %#z = %#x",
             "$X = $X and not YZ in the high wyde"},
  /* #ED */ {"ANDNMH",  0x30,   0,  0,  1, family_integer,         form_wyde,        "%l = %#y \\ %#z = %#x",
             "$X = $X and not YZ in the medium high wyde"},
  /* #EE */ {"ANDNML",  0x30,   0,  0,  1, family_integer,         form_wyde,        "%l = %#y \\ %#z = %#x",
             "$X = $X and not YZ in the medium low wyde"},
  /* #EF */ {"ANDNL",   0x30,   0,  0,  1, family_integer,         form_wyde,        "%l = %#y \\ %#z = %#x",
             "$X = $X and not YZ in the low wyde"},
  /* #F0 */ {"JMP",     0x40,   0,  0,  1, family_integer,         form_jump,        "-> %#z",
             "jump to the relative target (a 24-bit offset in tetras)"},
  /* #F1 */ {"JMPB",    0x40,   0,  0,  1, family_integer,         form_jump,        "-> %#z",
             "jump to the relative target (a 24-bit offset in tetras)"},
  /* #F2 */ {"PUSHJ",   0xc0,   0,  0,  1, family_register_stack,  form_relative,    "%lrO=%#b, rL=%a, rJ=%#x, -> %#z",
             "call the relative target: $X becomes the hole, the callee's locals are those above it; rJ = the return address"},
  /* #F3 */ {"PUSHJB",  0xc0,   0,  0,  1, family_register_stack,  form_relative,    "%lrO=%#b, rL=%a, rJ=%#x, -> %#z",
             "call the relative target: $X becomes the hole, the callee's locals are those above it; rJ = the return address"},
  /* #F4 */ {"GETA",    0x60,   0,  0,  1, family_integer,         form_relative,    "%l = %#z",
             "$X = the relative target's address"},
  /* #F5 */ {"GETAB",   0x60,   0,  0,  1, family_integer,         form_relative,    "%l = %#z",
             "$X = the relative target's address"},
  /* #F6 */ {"PUT",     0x02,   0,  0,  1, family_special,         form_put,         "%s = %r",
             "special register X = Z; refused for rC, rN, rO, rS and (privileged) rI, rT, rTT, rK, rQ, rU, rV; rG, rL and rA have rules of their own"},
  /* #F7 */ {"PUTI",    0x01,   0,  0,  1, family_special,         form_put,         "%s = %r",
             "special register X = Z; refused for rC, rN, rO, rS and (privileged) rI, rT, rTT, rK, rQ, rU, rV; rG, rL and rA have rules of their own"},
  /* #F8 */ {"POP",     0x80,   4,  0,  3, family_register_stack,  form_pop,         "%lrL=%a, rO=%#b, -> %#y%?+",
             "return to rJ + 4 * YZ, keeping X results: $X-1 goes into the hole, and the caller's locals come back"},
  /* #F9 */ {"RESUME",  0x00,   0,  0,  5, family_special,         form_resume,      "{%#b} -> %#z",
             "return from a trip handler to rW; rX may insert an instruction first"},
  /* #FA */ {"SAVE",    0x20,   0, 20,  1, family_register_stack,  form_save,        "%l = %#x",
             "push every register (locals, globals, specials) to the memory stack; $X = the address of the image; illegal unless X is a global register (at or above rG) and YZ is 0"},
  /* #FB */ {"UNSAVE",  0x82,   0, 20,  1, family_register_stack,  form_unsave,      "%#z: rG=%x, ..., rL=%a",
             "restore every register from the image at $Z"},
  /* #FC */ {"SYNC",    0x01,   0,  0,  1, family_special,         form_sync,        "",
             "synchronise (does nothing here; Z above 3 is privileged or illegal)"},
  /* #FD */ {"SWYM",    0x00,   0,  0,  1, family_special,         form_fields,      "",
             "do nothing"},
  /* #FE */ {"GET",     0x20,   0,  0,  1, family_special,         form_get,         "%l = %s = %#x",
             "$X = special register Z"},
  /* #FF */ {"TRIP",    0x0a, 255,  0,  5, family_special,         form_fields,      "rY=%#y, rZ=%#z, rB=%#b, g[255]=0",
             "trip to the handler at #0: rW, rX, rY, rZ and rB record the instruction, $255 = 0"},
};
// clang-format on

// Classes of opcodes that more than one part of the simulator knows, by
// the names of the rows that bound them.

// The even row of a pair: a register form and its immediate form (ADD,
// ADDI), or a forward and a backward form (BZ, BZB).
constexpr byte pair_head(byte op) { return byte(op & ~1); }
// The immediate (or backward) member of a pair.
constexpr bool is_odd_of_pair(byte op) { return (op & 1) != 0; }

// The branches that guess taken: PBN .. PBEVB.
constexpr bool predicts_taken(byte op);
// LDB .. LDTUI and STB .. STTUI: the accesses narrower than an octabyte.
constexpr bool is_partial_load(byte op);
// Declared ahead of its body because the body needs opcode_named, which is defined further down.
// The range is #A0 to #AB, three widths with four rows each. STSF and STHT also write a single
// tetra but lie outside it and have cases of their own in perform_memory_access.
constexpr bool is_partial_store(byte op);
// STB .. PUSHGOI: a trip of one of these records the address and $X in
// rY and rZ instead of y and z.
constexpr bool trips_with_address(byte op);
// The rows whose instruction RESUME may insert with rY and rZ as its
// operands (kind 1): TRAP .. SRUI, CSN .. ZSEVI and OR .. ANDNL, which
// take plain y and z (no branch, load, store or jump).
constexpr bool may_take_inserted_operands(byte op);

// Reached only when a name is not in the table; not a constant
// expression, so such a name does not compile.
byte no_such_opcode();

// The opcode with a given name, or -1.
constexpr int find_opcode(const char* name) {
  // A linear search in opcode order. The result is an int and not a byte, so that -1 stays
  // distinct from every opcode.
  for (int op = 0; op < 256; op++) {
    // This pointer walks through the name in the current row.
    const char* a = opcode_table[op].name;
    // The sought name is walked with a copy, because each row has to be compared from its first
    // character again.
    const char* b = name;
    while (*a != '\0' && *a == *b) a++, b++;
    // The walk stops at the end of the row's name or at the first difference, so equal characters
    // here mean that both names have ended. A prefix does not match: seeking ADD in the row ADDU
    // stops at U against the terminator, and seeking ADDU in the row ADD stops at the terminator
    // against U.
    if (*a == *b) return op;
  }
  // A caller must test for this value before narrowing it: as a byte, -1 would become 255, which
  // is the opcode of TRIP.
  return -1;
}

// The opcode with a given name, for case labels and tests that name their
// instructions: opcode_named("ADD") is #20.
consteval byte opcode_named(const char* name) {
  // The function is consteval, so this search runs in the compiler and leaves only a constant.
  // That is what lets the result serve as a case label and as the bound of a range test without
  // any cost at run time.
  const int op = find_opcode(name);
  // Only the chosen side of the conditional is evaluated. For a known name the call on the right
  // is never reached; for a misspelt one it is, and as no_such_opcode is not constexpr, the
  // constant evaluation fails and compilation stops.
  return op >= 0 ? byte(op) : no_such_opcode();
}

// How an instruction's operands are written.
constexpr const char* operand_syntax(byte op) {
  // ADD (#2a) has the bit and ADDI (#29) does not, which is the whole difference between their
  // syntax strings. The value matters only for the four forms whose case below tests it.
  const bool z_register_form = (opcode_table[op].flags & z_register) != 0;
  // There is no default case, so a form added to operand_form without a case here falls through to
  // the empty string at the end.
  switch (opcode_table[op].form) {
    // ADD gives the first text and ADDI the second. Stores use the same order, so the source $X
    // comes first although it is not the destination.
    case form_registers: return z_register_form ? "$X,$Y,$Z" : "$X,$Y,Z";
    // NEG gives the first text and NEGI the second; Y has no dollar sign in either, since it is a
    // byte and never a register number.
    case form_byte_y: return z_register_form ? "$X,Y,$Z" : "$X,Y,Z";
    // STCO gives the first text and STCOI the second. X stands without a dollar sign because it is
    // a value, not the number of a register.
    case form_constant_x: return z_register_form ? "X,$Y,$Z" : "X,$Y,Z";
    // The text does not say which wyde is meant, because the mnemonic already does: SETH and SETL
    // have the same operands.
    case form_wyde: return "$X,YZ";
    // Both rows of a pair give this text. The operand is the address to reach; encode_relative
    // turns it into an offset and picks the forward or backward row.
    case form_relative: return "$X,target";
    // No X is written, as the 24-bit offset fills the three bytes after the opcode.
    case form_jump: return "target";
    // The form alone decides here. TRAP and TRIP carry z_register, but their operands are still
    // written as three plain bytes.
    case form_fields: return "X,Y,Z";
    // Z is the number of a special register, from the same numbering as the special_register enum.
    case form_get: return "$X,Z (a special register)";
    // The special register is in X and the new value in Z, the reverse of GET. PUT gives the first
    // text and PUTI the second.
    case form_put: return z_register_form ? "X (a special register),$Z" : "X (a special register),Z";
    // YZ is one 16-bit number, which decode_instruction leaves unsigned in yz, so POP can only add
    // to the return address.
    case form_pop: return "X,YZ";
    // The bytes X and Y are not offered to the programmer for this form.
    case form_resume: return "Z";
    // The literal 0 stands for the YZ field and has to be zero.
    case form_save: return "$X,0";
    // The literal 0 stands for the fields before Z; the register that holds the address comes
    // last.
    case form_unsave: return "0,$Z";
    // One number covers X, Y and Z. The split into three bytes happens only when the instruction
    // is encoded or decoded.
    case form_sync: return "XYZ";
  }
  // Every enumerator of operand_form has its case above, so rows of the table do not get here; the
  // line gives the function a result for any other value.
  return "";
}

// The operand codec: an instruction's fields as its row's form reads
// them, for the cycle, the untraced engine's decoder, the disassembler
// and the lister; and an instruction from its fields, for the assembler.
struct instruction_fields {
  // The four bytes of the instruction from the top down, always raw. For a relative row y and z
  // are just the halves of the stored offset, and for a jump x is its top byte, so such rows
  // should be read through yz and immediate.
  byte op, x, y, z;
  // The low 16 bits; for a relative row the offset in tetras, negative
  // for the odd (backward) row.
  std::int32_t yz;
  // A relative row's target; a wyde row's YZ in its wyde; else 0.
  octabyte immediate;
};

// The reach of a relative row's offset: 16 or 24 bits.
constexpr int offset_bits(byte op) { return opcode_table[op].form == form_jump ? 24 : 16; }

// A relative row's offset in tetras, negative for the odd (backward) row,
// and the address it reaches from the instruction's own address.
constexpr std::int32_t relative_offset(tetra instruction) {
  // The opcode is the top byte, so the shift alone isolates it.
  const byte op = byte(instruction >> 24);
  // Looked up from the row, so that a jump and a branch can share the code below.
  const int bits = offset_bits(op);
  // The mask is #FFFF for 16 bits and #FFFFFF for 24, which takes in the X byte of a jump but
  // leaves out the register of a branch. The field is still non-negative here, and even 24 bits
  // fit the signed type with room for the subtraction that follows.
  std::int32_t offset = std::int32_t(instruction & ((tetra(1) << bits) - 1));
  // The low opcode bit acts as the sign. A backward row stores its offset plus 2^bits: in BZB the
  // field #FFFF means 65535 - 65536 = -1, and the field 0 means -65536. The test has this sense
  // only for relative rows; ADDI is odd as well, so callers must check the form first.
  if (op & 1) offset -= std::int32_t(1) << bits;
  return offset;
}
// The base is the address of the instruction itself and not of the one after it, so a forward
// offset of 0 reaches the instruction again.
constexpr octabyte relative_target(tetra instruction, octabyte address) {
  // Offsets count tetras, hence the factor 4. The signed product is converted to 64 unsigned bits,
  // so a negative one becomes a large number whose addition wraps to the right address: from #100
  // an offset of -1 adds 2^64 - 4 and gives #FC.
  return address + octabyte(std::int64_t(relative_offset(instruction)) * 4);
}
// A wyde row's YZ in the wyde that the opcode's low two bits select: the
// high, medium high, medium low or low one.
constexpr octabyte wyde_in_place(tetra instruction) {
  // Bits 24 and 25 of the instruction are the low two bits of the opcode. SETH (#E0) shifts by 48,
  // SETMH by 32, SETML by 16 and SETL (#E3) by 0; SETMH with YZ = #1234 gives #0000123400000000.
  // YZ is widened first, because a 32-bit value cannot be shifted by 48.
  return octabyte(instruction & 0xFFFF) << (48 - 16 * ((instruction >> 24) & 3));
}

// Splits an instruction once, so that its users need no knowledge of the bit layout. The address
// matters for relative rows only, where the target depends on it; for other rows the result is the
// same wherever the instruction lies. Nothing is rejected here: every opcode byte has a row, and
// whether the fields make a legal instruction is left to the meaning.
constexpr instruction_fields decode_instruction(tetra instruction, octabyte address) {
  // Each cast to byte keeps the low eight bits and so drops the fields above it. The instruction
  // #20010203 gives op #20, x 1, y 2, z 3 and yz #0203. Here yz is between 0 and 65535 and
  // immediate is 0; the switch below replaces them where the form asks for it.
  instruction_fields f{byte(instruction >> 24), byte(instruction >> 16), byte(instruction >> 8),
                       byte(instruction), std::int32_t(instruction & 0xFFFF), 0};
  // Indexing with the opcode byte cannot leave the table, which has 256 rows. The form is used
  // rather than the flags, because the flags have no bit for the wyde rows.
  switch (opcode_table[f.op].form) {
    // Branches, PUSHJ and GETA. They share their code with the jumps, since relative_offset finds
    // the width of the offset itself.
    case form_relative:
    case form_jump:
      // Replaces the raw 16 bits by the signed offset. For a jump it may need all 24 bits, so a
      // user must not assume that yz fits in a wyde.
      f.yz = relative_offset(instruction);
      // The finished address, worked out from the same offset as yz. For a branch or jump it
      // becomes operand z, the target passed to e.jump.
      f.immediate = relative_target(instruction, address);
      break;
    // Only immediate changes for these rows; yz keeps the number as it was written, before it is
    // moved into its wyde.
    case form_wyde:
      f.immediate = wyde_in_place(instruction);
      break;
    // Rows such as POP take the unsigned yz, and register rows take y and z; immediate stays 0, so
    // it must not be read as an operand for them.
    default:
      break;
  }
  return f;
}

// Packs four separate bytes, the reverse of the split in decode_instruction. It does not look at
// the table, so the caller has to pass an opcode whose form matches the fields.
constexpr tetra encode_instruction(byte op, byte x, byte y, byte z) {
  // Each byte is widened to a tetra before its shift. Otherwise it would be promoted to a signed
  // int, and an opcode from #80 up shifted by 24 would not fit that. ADD with fields 1, 2 and 3
  // gives #20010203.
  return tetra(op) << 24 | tetra(x) << 16 | tetra(y) << 8 | z;
}
// The overload for rows whose last two bytes form one number, chosen by passing three arguments.
// It takes yz as stored; for a relative row the choice of row and the backward adjustment are the
// work of encode_relative.
constexpr tetra encode_instruction(byte op, byte x, wyde yz) {
  // A wyde has 16 bits, so yz cannot spill into the X field. SETL with X = 5 and YZ = #1234 gives
  // #E3051234.
  return tetra(op) << 24 | tetra(x) << 16 | yz;
}

// A relative instruction at `address` reaching `target` (a multiple of 4
// away): the even row of the pair for a forward offset, the odd one for a
// backward offset. `fits` is false when the offset is too long for the
// row.
struct relative_encoding {
  // Filled in even when the offset is too long; its offset field then holds only the low bits of
  // the distance and leads to some other address. Callers have to look at fits before they use it.
  tetra instruction;
  // Speaks only of the length of the offset, and not of whether the target is a multiple of 4
  // away, which is a precondition.
  bool fits;
};
// The inverse of relative_target when fits is true. Take BZ with X = 1 at #1000 and the target
// #FF8: the distance is 2 tetras backward, the stored offset is 65536 - 2 = #FFFE, and the odd row
// gives #4301FFFE. Decoding gives #FFFE - #10000 = -2, and #1000 - 8 is #FF8 again.
constexpr relative_encoding encode_relative(byte op, byte x, octabyte address, octabyte target) {
  // Either row of the pair may be passed in op, as both have the same form and so the same width.
  const int bits = offset_bits(op);
  // 65536 for branches and 16777216 for jumps. It is an octabyte so that it can be compared with a
  // full 64-bit distance without cutting that short.
  const octabyte reach = octabyte(1) << bits;
  // Addresses are compared as unsigned numbers. An instruction that targets itself counts as
  // forward, which is needed because the backward row has no way to store an offset of 0.
  const bool forward = target >= address;
  // Subtracting the smaller address from the larger keeps the unsigned difference from wrapping.
  // The shift turns bytes into tetras and drops the low two bits, which are 0 under the
  // precondition.
  const octabyte distance = (forward ? target - address : address - target) >> 2;
  // The limits differ by one because zero belongs to the forward row. For a branch the longest
  // forward distance is 65535 tetras, while backward 65536 still fits and is stored as 0.
  const bool fits = forward ? distance < reach : distance <= reach;
  // The register or condition part of the opcode is kept; only the direction bit is cleared, so a
  // caller may name BZ or BZB and get the row that the direction calls for.
  const byte even = byte(op & ~1);
  // A backward offset is stored as its complement to the reach, which relative_offset undoes by
  // subtracting the reach. The mask turns nothing but excess bits off: at the full backward
  // distance the difference is already 0, and a distance that is too long cannot spill into X or
  // the opcode.
  const tetra offset = tetra((forward ? distance : reach - distance) & (reach - 1));
  // For a jump the offset fills all the lower 24 bits, and the argument x is ignored. Otherwise X
  // lies above the 16-bit offset, and the mask on the offset guarantees that the two do not
  // overlap.
  const tetra fields = bits == 24 ? offset : tetra(x) << 16 | offset;
  // The | binds more tightly than the conditional, so the low bit is set for the backward row
  // alone. The opcode is widened before its shift for the same reason as in encode_instruction.
  return {tetra(forward ? even : even | 1) << 24 | fields, fits};
}

// The range #50 to #5F covers both directions of the eight conditions. The branch meaning compares
// the answer with whether the branch was taken: BZ taken is a wrong guess, PBZ taken a right one.
// For an opcode that is no branch the answer is false.
constexpr bool predicts_taken(byte op) { return op >= opcode_named("PBN") && op <= opcode_named("PBEVB"); }
// A true answer also promises that bits 2 and 3 of the opcode give the width and bit 1 the zero
// fill, which partial_field and perform_memory_access rely on.
constexpr bool is_partial_load(byte op) {
  // The rows #80 to #8B. The next one, LDO at #8C, loads a whole octabyte. LDSF and LDHT read one
  // tetra but come later in the table and are handled by name.
  return op >= opcode_named("LDB") && op <= opcode_named("LDTUI");
}
// Has the same layout of width and signedness bits as the partial loads, #20 higher, so
// partial_field serves both.
constexpr bool is_partial_store(byte op) {
  // STO at #AC follows directly after the range. Inserting or reordering rows between the two
  // names would change the answer without any error from the compiler.
  return op >= opcode_named("STB") && op <= opcode_named("STTUI");
}
// Stands for more than the plain stores: the rows #A0 to #BF also hold STCO, the hints SYNCD,
// PREST and SYNCID, and PUSHGO. Loads and GO, which compute an address too, lie below the range
// and give false.
constexpr bool trips_with_address(byte op) {
  // Both bounds are inclusive, and the upper one is the immediate form, so the register and
  // immediate rows of PUSHGO are treated alike.
  return op >= opcode_named("STB") && op <= opcode_named("PUSHGOI");
}
// Three blocks of 64, 32 and 48 rows. Left out are the branches #40 to #5F, the rows #80 to #BF
// that work with an address, and everything from JMP at #F0 up.
constexpr bool may_take_inserted_operands(byte op) {
  // The first block needs no lower bound, since it starts at opcode 0. The wyde rows at the end of
  // the third block are included up to ANDNL at #EF, the last row before the jumps.
  return op <= opcode_named("SRUI") ||
         (op >= opcode_named("CSN") && op <= opcode_named("ZSEVI")) ||
         (op >= opcode_named("OR") && op <= opcode_named("ANDNL"));
}
