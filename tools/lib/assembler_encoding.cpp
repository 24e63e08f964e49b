// The assembler's encoding: operands checked against the operation's form
// and packed into an instruction tetra, and data operands into bytes.
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "arith/decimal.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "assembler_parts.h"

namespace assembly {

namespace {

constexpr byte op_ori = opcode_named("ORI");
constexpr byte op_setl = opcode_named("SETL");
// The loads, stores and jumps through memory, from LDB to PUSHGOI.
constexpr byte first_memory_operation = opcode_named("LDB");
constexpr byte last_memory_operation = opcode_named("PUSHGOI");

// The odd row after an even one is its immediate twin when its name is the
// even row's with an I.
bool has_immediate_twin(int op) {
  return (op & 1) == 0 && std::string(opcode_table[op + 1].name) == std::string(opcode_table[op].name) + "I";
}

bool has_immediate_form(int op) { return (opcode_table[op].flags & z_immediate) || has_immediate_twin(op); }

tetra pack(int op, byte x, byte y, byte z) { return encode_instruction(byte(op), x, y, z); }

// A value fits a unit of fewer than eight bytes unsigned or as a negative
// number in two's complement.
bool fits_in_unit(octabyte v, int unit) {
  const int bits = unit * 8;
  const octabyte top = (octabyte(1) << bits) - 1;
  const long long low = -(1LL << (bits - 1));
  return v <= top || ((long long)v < 0 && (long long)v >= low);
}

}  // namespace

int data_unit(statement_kind kind) {
  return kind == statement_kind::byte_data    ? 1
         : kind == statement_kind::wyde_data  ? 2
         : kind == statement_kind::tetra_data ? 4
                                              : 8;
}

bool assembler::want_register(const statement& st, int k, byte& out) {
  value v;
  if (!evaluate(st, size_t(k), v)) return false;
  if (!v.is_register) {
    error(operand_column(st, size_t(k)), msg::need_register, k + 1, st.operation.c_str());
    return false;
  }
  out = byte(v.v);
  return true;
}

bool assembler::want_constant(const statement& st, int k, octabyte max, octabyte& out) {
  value v;
  if (!evaluate(st, size_t(k), v)) return false;
  if (v.is_register) {
    error(operand_column(st, size_t(k)), msg::need_constant, k + 1, st.operation.c_str());
    return false;
  }
  if (v.v > max) {
    error(operand_column(st, size_t(k)), msg::constant_range, k + 1, st.operation.c_str(), (long long)v.v,
          (unsigned long long)max);
    return false;
  }
  out = v.v;
  return true;
}

// A field that may be given as a register or as a constant.
bool assembler::want_either(const statement& st, int k, octabyte max, octabyte& out, bool& is_register) {
  value v;
  if (!evaluate(st, size_t(k), v)) return false;
  if (!v.is_register && v.v > max) {
    error(operand_column(st, size_t(k)), msg::constant_range, k + 1, st.operation.c_str(), (long long)v.v,
          (unsigned long long)max);
    return false;
  }
  out = v.v;
  is_register = v.is_register;
  return true;
}

// A special register's name, or a constant 0..31; a name that is neither
// a special register nor a symbol is an unknown special register.
bool assembler::want_special(const statement& st, int k, byte& out) {
  const std::string& text = st.operands[k];
  for (int r = 0; r < 32; r++)
    if (text == special_register_names[r]) {
      out = byte(r);
      return true;
    }
  bool name = is_identifier_start(text[0]);
  for (char c : text) name = name && is_word_char(c);
  if (name && !symbol_index.count(text)) {
    error(operand_column(st, size_t(k)), msg::unknown_special, text.c_str());
    return false;
  }
  value v;
  if (!evaluate(st, size_t(k), v)) return false;
  if (v.is_register || v.v > 31) {
    error(operand_column(st, size_t(k)), msg::special_range, k + 1, st.operation.c_str());
    return false;
  }
  out = byte(v.v);
  return true;
}

bool assembler::count_is(const statement& st, int low, int high, const char* wording) {
  int n = int(st.operands.size());
  if (n >= low && n <= high) return true;
  error(st.operation_column, msg::operand_count, st.operation.c_str(), wording, n);
  return false;
}

// The Z field of a register/immediate row: a register selects the even
// opcode, a constant the odd (immediate) one.
bool assembler::z_field(const statement& st, int k, int& op, byte& z) {
  const opcode_info& row = opcode_table[op];
  const int column = operand_column(st, size_t(k));
  octabyte v;
  bool is_register;
  if (!want_either(st, k, ~octabyte(0), v, is_register)) return false;
  z = byte(v);
  if (row.flags & z_immediate) {
    if (is_register) {
      error(column, msg::immediate_needs_constant, row.name, opcode_table[op - 1].name);
      return false;
    }
  } else if (!is_register) {
    if (!has_immediate_twin(op)) {
      error(column, msg::no_immediate_form, row.name);
      return false;
    }
    op++;
  }
  if (!is_register && v > 255) {
    immediate_too_large(st, k, op, v);
    return false;
  }
  return true;
}

// A constant Z above 255: the register form would take the value from a
// register; a small negative addend is the opposite operation's operand.
void assembler::immediate_too_large(const statement& st, int k, int op, octabyte v) {
  const std::string register_form = opcode_table[op & ~1].name;
  std::string fields;
  for (int j = 0; j < k; j++) fields += st.operands[size_t(j)] + ",";
  static const std::pair<const char*, const char*> opposites[] = {
      {"ADD", "SUB"}, {"SUB", "ADD"}, {"ADDU", "SUBU"}, {"SUBU", "ADDU"}};
  const long long signed_value = (long long)v;
  for (auto [name, opposite] : opposites)
    if (register_form == name && signed_value < 0 && signed_value >= -255) {
      const std::string form = std::string(opposite) + " " + fields + std::to_string(-signed_value);
      error(operand_column(st, size_t(k)), msg::negative_immediate, k + 1, st.operation.c_str(), signed_value,
            form.c_str());
      return;
    }
  const std::string form = register_form + " " + fields + "$Z";
  error(operand_column(st, size_t(k)), msg::immediate_range, k + 1, st.operation.c_str(), signed_value, form.c_str());
}


// The offset field of a relative instruction at address p (and the
// opcode's backward bit), by the opcode table's codec; when the target is
// a label defined further on, a fix-up is recorded too, which fills them
// in the object file.
bool assembler::relative_field(const statement& st, int k, int& op, tetra& field) {
  value v;
  if (!evaluate(st, size_t(k), v)) return false;
  const char* name = opcode_table[op].name;
  const int column = operand_column(st, size_t(k));
  if (v.is_register) {
    error(column, msg::target_register, name);
    return false;
  }
  if (v.v & 3) {
    error(column, msg::target_unaligned, (unsigned long long)v.v, name);
    return false;
  }
  const octabyte p = st.location;
  const int bits = offset_bits(byte(op));
  const relative_encoding encoded = encode_relative(byte(op), 0, p, v.v);
  if (!encoded.fits) {
    const bool forward = v.v >= p;
    const octabyte distance = (forward ? v.v - p : p - v.v) >> 2;
    error(column, msg::target_too_far, (unsigned long long)v.v, name,
          forward ? (long long)distance : -(long long)distance, bits);
    return false;
  }
  const tetra reach = tetra(1) << bits;
  if (v.forward_label >= 0) {
    // The object file leaves the offset and the opcode's backward bit
    // to the fix-up.
    pending_fixups[v.forward_label].push_back(
        {bits == 16 ? fixup_kind::relative16 : fixup_kind::relative24, p});
    fixup_mask = 0x01000000 | (reach - 1);
  }
  op = int(encoded.instruction >> 24);
  field = encoded.instruction & (reach - 1);
  return true;
}

bool assembler::encode(const statement& st, tetra& t) {
  if (st.kind == statement_kind::set) return encode_set(st, t);
  const int op = st.opcode;
  switch (opcode_table[op].form) {
    case form_fields:
    case form_resume:
    case form_sync: return encode_free_fields(st, op, t);
    case form_pop: return encode_pop(st, op, t);
    case form_save: return encode_save(st, op, t);
    case form_unsave: return encode_unsave(st, op, t);
    case form_get: return encode_get(st, op, t);
    case form_put: return encode_put(st, op, t);
    case form_jump: return encode_jump(st, op, t);
    case form_wyde: return encode_wyde_immediate(st, op, t);
    case form_relative: return encode_branch(st, op, t);
    case form_byte_y: return encode_byte_y(st, op, t);
    case form_registers:
    case form_constant_x: return encode_three_fields(st, op, t);
  }
  return false;
}

// SET $X,$Y is ORI $X,$Y,0; SET $X,YZ is SETL.
bool assembler::encode_set(const statement& st, tetra& t) {
  byte x = 0;
  octabyte v;
  bool is_register;
  if (!count_is(st, 2, 2, "two operands") || !want_register(st, 0, x)) return false;
  if (!want_either(st, 1, ~octabyte(0), v, is_register)) return false;
  if (is_register) {
    t = pack(op_ori, x, byte(v), 0);
    return true;
  }
  if (v > 0xffff) {
    error(operand_column(st, 1), "%s", msg::set_too_large);
    return false;
  }
  t = pack(op_setl, x, byte(v >> 8), byte(v));
  return true;
}

// Free fields X, Y, Z: one operand fills XYZ, two fill X and YZ, three
// fill each.
bool assembler::encode_free_fields(const statement& st, int op, tetra& t) {
  if (!count_is(st, 0, 3, "at most three operands")) return false;
  byte x = 0, y = 0, z = 0;
  octabyte v;
  bool is_register;
  const size_t n = st.operands.size();
  if (n == 1) {
    if (!want_either(st, 0, 0xffffff, v, is_register)) return false;
    x = byte(v >> 16), y = byte(v >> 8), z = byte(v);
  } else if (n == 2) {
    if (!want_either(st, 0, 255, v, is_register)) return false;
    x = byte(v);
    if (!want_either(st, 1, 0xffff, v, is_register)) return false;
    y = byte(v >> 8), z = byte(v);
  } else if (n == 3) {
    byte* fields[] = {&x, &y, &z};
    for (int k = 0; k < 3; k++) {
      if (!want_either(st, k, 255, v, is_register)) return false;
      *fields[k] = byte(v);
    }
  }
  t = pack(op, x, y, z);
  return true;
}

// POP X,YZ, both optional.
bool assembler::encode_pop(const statement& st, int op, tetra& t) {
  if (!count_is(st, 0, 2, "at most two operands")) return false;
  byte x = 0, y = 0, z = 0;
  octabyte v;
  if (st.operands.size() >= 1) {
    if (!want_constant(st, 0, 255, v)) return false;
    x = byte(v);
  }
  if (st.operands.size() == 2) {
    if (!want_constant(st, 1, 0xffff, v)) return false;
    y = byte(v >> 8), z = byte(v);
  }
  t = pack(op, x, y, z);
  return true;
}

// SAVE $X[,YZ]
bool assembler::encode_save(const statement& st, int op, tetra& t) {
  byte x = 0, y = 0, z = 0;
  octabyte v;
  if (!count_is(st, 1, 2, "one or two operands") || !want_register(st, 0, x)) return false;
  if (st.operands.size() == 2) {
    if (!want_constant(st, 1, 0xffff, v)) return false;
    y = byte(v >> 8), z = byte(v);
  }
  t = pack(op, x, y, z);
  return true;
}

// UNSAVE [X,]$Z
bool assembler::encode_unsave(const statement& st, int op, tetra& t) {
  if (!count_is(st, 1, 2, "one or two operands")) return false;
  byte x = 0, z = 0;
  octabyte v;
  if (st.operands.size() == 2) {
    if (!want_constant(st, 0, 255, v)) return false;
    x = byte(v);
  }
  if (!want_register(st, int(st.operands.size()) - 1, z)) return false;
  t = pack(op, x, 0, z);
  return true;
}

// GET $X,rZ
bool assembler::encode_get(const statement& st, int op, tetra& t) {
  byte x = 0, z = 0;
  if (!count_is(st, 2, 2, "two operands") || !want_register(st, 0, x) || !want_special(st, 1, z)) return false;
  t = pack(op, x, 0, z);
  return true;
}

// PUT rX,$Z or PUT rX,Z
bool assembler::encode_put(const statement& st, int op, tetra& t) {
  byte x = 0, z = 0;
  if (!count_is(st, 2, 2, "two operands") || !want_special(st, 0, x) || !z_field(st, 1, op, z)) return false;
  t = pack(op, x, 0, z);
  return true;
}

// JMP target
bool assembler::encode_jump(const statement& st, int op, tetra& t) {
  tetra field;
  if (!count_is(st, 1, 1, "one operand") || !relative_field(st, 0, op, field)) return false;
  t = (tetra(op) << 24) | field;
  return true;
}

// $X,YZ
bool assembler::encode_wyde_immediate(const statement& st, int op, tetra& t) {
  byte x = 0;
  octabyte v;
  if (!count_is(st, 2, 2, "two operands") || !want_register(st, 0, x) || !want_constant(st, 1, 0xffff, v))
    return false;
  t = pack(op, x, byte(v >> 8), byte(v));
  return true;
}

// $X,target
bool assembler::encode_branch(const statement& st, int op, tetra& t) {
  byte x = 0;
  tetra field;
  if (!count_is(st, 2, 2, "two operands") || !want_register(st, 0, x) || !relative_field(st, 1, op, field))
    return false;
  t = (tetra(op) << 24) | (tetra(x) << 16) | field;
  return true;
}

// $X,[Y,]Z with Y a byte
bool assembler::encode_byte_y(const statement& st, int op, tetra& t) {
  byte x = 0, y = 0, z = 0;
  octabyte v;
  if (!count_is(st, 2, 3, "two or three operands") || !want_register(st, 0, x)) return false;
  if (st.operands.size() == 3) {
    if (!want_constant(st, 1, 255, v)) return false;
    y = byte(v);
  }
  if (!z_field(st, int(st.operands.size()) - 1, op, z)) return false;
  t = pack(op, x, y, z);
  return true;
}

// X,$Y,Z or $X,$Y,$Z and their kin; $X,$Y alone where a Z may be a
// constant.
bool assembler::encode_three_fields(const statement& st, int op, tetra& t) {
  const opcode_info& row = opcode_table[op];
  const bool x_is_register = row.form == form_registers;
  const bool two_allowed = has_immediate_form(op);
  // A load, store or jump through memory names its base register and
  // offset; a bare address in their place gets a hint at the right form.
  const bool memory_operands = op >= first_memory_operation && op <= last_memory_operation;
  if (memory_operands && st.operands.size() == 2) {
    value address;
    if (!evaluate(st, 1, address)) return false;
    if (!address.is_register) {
      error(operand_column(st, 1), msg::needs_base, st.operation.c_str(), x_is_register ? "$X" : "X");
      return false;
    }
  }
  if (!count_is(st, two_allowed ? 2 : 3, 3, two_allowed ? "two or three operands" : "three operands"))
    return false;
  byte x = 0, y = 0, z = 0;
  octabyte v;
  if (x_is_register) {
    if (!want_register(st, 0, x)) return false;
  } else {
    if (!want_constant(st, 0, 255, v)) return false;
    x = byte(v);
  }
  if (!want_register(st, 1, y)) return false;
  if (st.operands.size() == 3) {
    if (!z_field(st, 2, op, z)) return false;
  } else if (!(row.flags & z_immediate)) {
    op++;  // $X,$Y alone means Z = 0 as a constant
  }
  t = pack(op, x, y, z);
  return true;
}

// A floating-point constant written as a whole data operand ("1.5",
// "-2.5e-3", "6.02e23", "Inf", "-NaN"), read by the simulator's own exact
// decimal scanner: the nearest float for OCTA, the nearest short float
// for TETRA. 1: bits holds it; 0: the operand is no such constant (an
// integer or an expression, for the expression parser); -1: an error,
// reported.
int assembler::float_literal(const statement& st, size_t k, int unit, octabyte& bits) {
  const std::string& text = st.operands[k];
  const char* start = text.c_str();
  const scanned_constant c = unit == 4 ? scan_short_constant(start) : scan_constant(start);
  // The scanner stops before an 'e' that starts no exponent it can take:
  // one without digits ("1e+", "1.5e"), or any after a NaN ("NaN.1e5").
  if (c.kind != constant_kind::none && *c.end == 'e') {
    const char* after = c.end + 1;
    const bool sign = *after == '+' || *after == '-';
    if (sign) after++;
    if (sign || !is_word_char(*after) || std::isdigit((unsigned char)*after)) {
      const char* unsigned_start = start + (*start == '+' || *start == '-');
      const bool nan = std::strncmp(unsigned_start, "NaN", 3) == 0;
      error(st.line, nan ? msg::nan_with_exponent : msg::exponent_without_digits, text.c_str());
      return -1;
    }
  }
  if (c.kind != constant_kind::floating) return 0;
  const char* end = c.end;
  if (is_word_char(*end)) return 0;  // a name such as Info, or 1.5x: not a constant
  if (*end != '\0') {
    error(operand_column(st, k), msg::float_in_expression, text.c_str());
    return -1;
  }
  if (unit != 4 && unit != 8) {
    error(operand_column(st, k), msg::float_needs_unit, st.operation.c_str());
    return -1;
  }
  bits = c.value;
  return 1;
}

bool assembler::data_bytes(const statement& st, std::vector<unsigned char>& bytes) {
  const int unit = data_unit(st.kind);
  for (size_t k = 0; k < st.operands.size(); k++)
    if (!data_operand(st, k, unit, bytes)) return false;
  return true;
}

// The bytes of one data operand: a string (in a BYTE list), a floating
// constant or an expression, which must fit the unit.
bool assembler::data_operand(const statement& st, size_t k, int unit, std::vector<unsigned char>& bytes) {
  const std::string& o = st.operands[k];
  const int column = operand_column(st, k);
  if (unit == 1 && o[0] == '"') {
    size_t pos = 0;
    std::string chars, detail;
    const char* problem = decode_quoted(o, pos, chars, detail);
    if (!problem && pos == o.size()) {
      bytes.insert(bytes.end(), chars.begin(), chars.end());
      return true;
    }
    if (!problem) {
      error(column, "%s", msg::string_in_expression);
      return false;
    }
  }
  value v;
  const int literal = float_literal(st, k, unit, v.v);
  if (literal < 0) return false;
  if (literal == 0) {
    if (!evaluate(st, k, v)) return false;
    if (v.is_register) {
      error(column, "%s", msg::data_register);
      return false;
    }
    if (unit < 8 && !fits_in_unit(v.v, unit)) {
      error(column, msg::data_range, st.operation.c_str(), (long long)v.v, unit * 8);
      return false;
    }
    if (unit == 8 && v.forward_label >= 0) {  // the fix-up fills these eight bytes
      pending_fixups[v.forward_label].push_back({fixup_kind::octa, st.location + bytes.size()});
      fixup_ranges.push_back({bytes.size(), 8});
    }
  }
  for (int b = unit - 1; b >= 0; b--) bytes.push_back(byte(v.v >> (8 * b)));
  return true;
}

}  // namespace assembly
