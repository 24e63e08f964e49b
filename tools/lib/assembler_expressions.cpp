// The assembler's expressions: C's binary operators over 64-bit values,
// unary minus, complement, plus and '$' (a register), numbers in decimal
// or hexadecimal, character constants, symbols and Here.
#include <cstring>

#include "assembler_parts.h"

namespace assembly {

namespace {

// Evaluates one operand by recursive descent, computing the result while reading instead of
// building a tree. The evaluate method makes a fresh parser for each call and starts binary at the
// weakest operator level; that descends through unary to primary, which picks a reader by the
// first character, and a parenthesis leads back to binary. The methods share pos, which moves
// forward through the text, and failed, which stops further operators and silences later messages.
// A returned value therefore means something only while failed is false.
struct parser {
  assembler& as;
  const std::string& text;
  int base;            // the column of the text's first character in its line
  size_t pos = 0;
  bool failed = false;
  // Counts the unary calls now open, which bounds the recursion.
  int depth = 0;

  // The first error only, its cause at `at` in the text.
  void fail_at(size_t at, const char* format, const std::string& detail = "") {
    if (!failed) as.error(base + int(at), format, detail.c_str());
    failed = true;
  }
  void fail(const char* format, const std::string& detail = "") { fail_at(pos, format, detail); }
  void skip() {
    while (pos < text.size() && is_blank(text[pos])) pos++;
  }
  // Moves past blanks even when there is no match, so pos afterwards is the column of the next
  // token. At the end of the text the comparison is with an empty piece and simply fails.
  bool at(const char* s) {
    skip();
    return text.compare(pos, std::strlen(s), s) == 0;
  }

  // A register plus or minus a constant is a register; a register minus a
  // register is their distance, a constant. Anything else with a register
  // is refused. Returns false when it was.
  bool register_result(const value& a, const char* op, size_t op_at, const value& b, value& r) {
    if (!a.is_register && !b.is_register) return true;
    const bool plus = !std::strcmp(op, "+"), minus = !std::strcmp(op, "-");
    if ((plus && !(a.is_register && b.is_register)) || (minus && a.is_register && !b.is_register)) {
      r.is_register = true;
      return true;
    }
    // r keeps is_register unset here, so $7-$3 gives the plain number 4.
    if (minus && a.is_register && b.is_register) return true;
    fail_at(op_at, msg::register_arithmetic);
    return false;
  }

  // x op y on 64 bits; false when y divides by zero.
  bool arithmetic(octabyte x, char op, size_t op_at, octabyte y, octabyte& result) {
    // Only the operator's first character arrives here, so '<' and '>' stand for the two shifts.
    switch (op) {
      case '+': result = x + y; break;
      case '-': result = x - y; break;
      case '*': result = x * y; break;
      case '/':
      case '%':
        if (y == 0) {
          fail_at(op_at, msg::division_by_zero);
          return false;
        }
        result = op == '/' ? x / y : x % y;
        break;
      // C++ leaves a shift of a 64-bit value by 64 or more undefined, so such counts give 0
      // explicitly.
      case '<': result = y >= 64 ? 0 : x << y; break;
      case '>': result = y >= 64 ? 0 : x >> y; break;
      case '&': result = x & y; break;
      case '|': result = x | y; break;
      case '^': result = x ^ y; break;
    }
    return true;
  }

  value combine(value a, const char* op, size_t op_at, value b) {
    value r;
    // The register rules are checked before the arithmetic, so $1/0 is reported as register
    // arithmetic, not as a division by zero.
    if (failed || !register_result(a, op, op_at, b, r) || !arithmetic(a.v, op[0], op_at, b.v, r.v)) return r;
    // The value is unsigned, so one test covers both ends: $250+10 gives 260, and $3-5 wraps to a
    // huge number.
    if (r.is_register && r.v > 255) {
      as.error(base + int(op_at), msg::register_range, (unsigned long long)r.v);
      failed = true;
    }
    return r;
  }

  // Binary operators by increasing strength, C's order.
  value binary(int level) {
    static const char* const levels[][3] = {
        {"|", nullptr, nullptr}, {"^", nullptr, nullptr}, {"&", nullptr, nullptr},
        {"<<", ">>", nullptr},   {"+", "-", nullptr},     {"*", "/", "%"},
    };
    // Level 6 is one past the table's last row, where only signed or primary operands remain.
    if (level == 6) return unary();
    value a = binary(level + 1);
    for (;;) {
      const char* found = nullptr;
      for (const char* op : levels[level])
        if (op && at(op)) found = op;
      // Looping here, with the right side read one level stronger, groups equal operators from the
      // left: 10-3-2 is (10-3)-2 = 5. In 1+2*3 the right side of + takes in 2*3 first, giving 7.
      if (!found || failed) return a;
      const size_t op_at = pos;
      pos += std::strlen(found);
      value b = binary(level + 1);
      a = combine(a, found, op_at, b);
    }
  }

  value unary() {
    skip();
    // Parentheses and prefix operators both recurse through here, so this limit keeps a long run
    // of either from exhausting the stack. Both ways out must undo the increment.
    if (++depth > 200) {
      fail(msg::too_deep);
      depth--;
      return value{};
    }
    value r;
    char c = pos < text.size() ? text[pos] : '\0';
    if (c == '-' || c == '~' || c == '+' || c == '$') {
      const size_t op_at = pos;
      pos++;
      // A prefix operator takes only the next unary operand, so it binds tighter than any binary
      // one: $1+2 is ($1)+2, register 3.
      value a = unary();
      if (failed) {
      } else if (c == '$') {
        if (a.is_register) {
          fail_at(op_at, msg::dollar_of_register);
        } else if (a.v > 255) {
          as.error(base + int(op_at), msg::register_range, (unsigned long long)a.v);
          failed = true;
        } else {
          r.v = a.v;
          r.is_register = true;
        }
      } else if (a.is_register) {
        if (c == '+')
          r = a, r.forward_label = -1;
        else
          fail_at(op_at, msg::register_arithmetic);
      } else {
        // Negation wraps modulo 2^64, so -1 becomes the value with all 64 bits set. Only the
        // number is carried over, so a label's forward mark is dropped.
        r.v = c == '-' ? 0 - a.v : c == '~' ? ~a.v : a.v;
      }
    } else {
      r = primary();
    }
    depth--;
    return r;
  }

  value primary();
  value parenthesised();
  value number();
  value character();
  value name();
  value local_reference();
  value symbol_value(int k);
};

value parser::primary() {
  skip();
  if (pos >= text.size()) {
    fail(msg::expected_operand, text);
    return value{};
  }
  const char c = text[pos];
  if (c == '(') return parenthesised();
  // Must be tested before number(), which would refuse 1B as a digit running into a letter. 12B is
  // no local reference, because its second character is a digit.
  const bool local = is_local_digit(c) && pos + 1 < text.size() && (text[pos + 1] == 'B' || text[pos + 1] == 'F') &&
                     (pos + 2 == text.size() || !is_word_char(text[pos + 2]));
  if (local) return local_reference();
  if (std::isdigit((unsigned char)c) || c == '#') return number();
  if (c == '\'') return character();
  if (c == '"') {
    fail(msg::string_not_allowed);
    return value{};
  }
  if (is_identifier_start(c)) return name();
  fail(msg::expected_operand, text);
  return value{};
}

value parser::parenthesised() {
  // Kept so that a missing ')' is reported at the parenthesis that was opened.
  const size_t open = pos;
  pos++;
  value r = binary(0);
  if (failed) return r;
  if (!at(")")) {
    fail_at(open, msg::missing_parenthesis, text);
    return r;
  }
  pos++;
  return r;
}

// The caller must have checked that h is a hexadecimal digit; either case works, so 'f' and 'F'
// both give 15.
int hex_value(char h) {
  return std::isdigit((unsigned char)h) ? h - '0' : std::tolower((unsigned char)h) - 'a' + 10;
}

// A decimal number, or '#' and hexadecimal digits; neither may run into
// letters, and neither may pass 64 bits.
value parser::number() {
  const size_t start = pos;
  octabyte v = 0;
  bool overflow = false;
  int digits = 0;
  if (text[pos] == '#') {
    pos++;
    while (pos < text.size() && std::isxdigit((unsigned char)text[pos])) {
      char h = text[pos++];
      // Tested before multiplying: if one of the top four bits is set, the next digit would push
      // it out. Leading zeros are therefore harmless, however many.
      if (v >> 60) overflow = true;
      v = v * 16 + octabyte(hex_value(h));
      digits++;
    }
  } else {
    while (pos < text.size() && std::isdigit((unsigned char)text[pos])) {
      unsigned d = unsigned(text[pos++] - '0');
      // Rearranged from v * 10 + d > maximum so that the test itself cannot wrap. With v =
      // 1844674407370955161, a further 5 just fits and a 6 overflows.
      if (v > (~octabyte(0) - d) / 10) overflow = true;
      v = v * 10 + d;
      digits++;
    }
  }
  value r;
  // Catches a lone '#' and texts like 12ab; the rest of the word is read too, so that the message
  // shows all of it.
  if (digits == 0 || (pos < text.size() && is_word_char(text[pos]))) {
    while (pos < text.size() && is_word_char(text[pos])) pos++;
    fail_at(start, msg::malformed_number, text.substr(start, pos - start));
    return r;
  }
  if (overflow) {
    fail_at(start, msg::number_too_large);
    return r;
  }
  r.v = v;
  return r;
}

value parser::character() {
  value r;
  const size_t start = pos;
  std::string chars, detail;
  const char* problem = decode_quoted(text, pos, chars, detail);
  if (problem) {
    fail_at(start, problem, detail);
    return r;
  }
  // The count is of decoded bytes: '\n' passes, while '' and a character encoded in several bytes
  // are refused.
  if (chars.size() != 1) {
    fail_at(start, msg::bad_character_constant);
    return r;
  }
  // Without the cast, a byte such as '\xff' could be sign-extended to 64 bits instead of giving
  // 255.
  r.v = (unsigned char)chars[0];
  return r;
}

// Here, or a symbol; a label defined further on is marked, for a fix-up.
value parser::name() {
  const size_t start = pos;
  while (pos < text.size() && is_word_char(text[pos])) pos++;
  const std::string name = text.substr(start, pos - start);
  value r;
  if (name == here_name) {
    r.v = as.here;
    return r;
  }
  auto it = as.symbol_index.find(name);
  if (it == as.symbol_index.end()) {
    if (as.pass == 1) {
      // Reported once the first pass knows whether it is defined further on.
      if (!failed) as.unknown_in_pass1.push_back({as.current, base + int(start), name, as.pass1_use});
      // Stops the expression with no message, so in the first pass a false result from evaluate
      // need not mean that an error was printed. Only the first unknown name of an expression is
      // recorded.
      failed = true;
    } else {
      fail_at(start, msg::undefined_symbol, name);
    }
    return r;
  }
  return symbol_value(it->second);
}

// 1B or 1F: the nearest definition of 1H before or after this statement.
value parser::local_reference() {
  const size_t start = pos;
  const std::string reference = text.substr(pos, 2);
  pos += 2;
  const int k = as.local_symbol(reference);
  if (k < 0) {
    if (as.pass == 1) {
      if (!failed) as.unknown_in_pass1.push_back({as.current, base + int(start), reference, as.pass1_use});
      failed = true;
    } else if (!failed) {
      as.error(base + int(start), msg::no_local_label, reference[0], reference[1] == 'B' ? "before" : "after",
               reference.c_str());
      failed = true;
    }
    return value{};
  }
  return symbol_value(k);
}

value parser::symbol_value(int k) {
  const symbol& s = as.symbols[size_t(k)];
  value r;
  r.v = s.value;
  r.is_register = s.is_register;
  // The mark survives only if the label is the whole expression, perhaps in parentheses, since
  // operators build a new value without it.
  if (as.pass == 2 && !as.options.resolve_forward && s.kind == symbol_kind::label && s.statement > as.current)
    r.forward_label = k;
  return r;
}

}  // namespace

// v is overwritten even on failure, so callers must check the result before using it.
bool assembler::evaluate(const statement& st, size_t k, value& v) {
  const std::string& text = st.operands[k];
  parser p{*this, text, operand_column(st, k)};
  v = p.binary(0);
  if (!p.failed) {
    p.skip();
    // binary stops quietly at whatever is not an operator, so leftovers as in "1 2" must be caught
    // here.
    if (p.pos < text.size()) p.fail(msg::trailing_text, text.substr(p.pos));
  }
  return !p.failed;
}

}  // namespace assembly
