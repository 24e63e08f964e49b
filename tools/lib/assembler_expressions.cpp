// The assembler's expressions: C's binary operators over 64-bit values,
// unary minus, complement, plus and '$' (a register), numbers in decimal
// or hexadecimal, character constants, symbols and Here.
#include <cstring>

#include "assembler_parts.h"

namespace assembly {

namespace {

// Evaluates an operand by recursive descent, computing values directly without building a tree.
// Control runs from evaluate() through binary(), one call per precedence level, down to unary()
// and primary(), and the values return upward through combine(). The methods share the cursor pos
// and the flag failed, which once set is not cleared: the callers unwind, and the value they hand
// back means nothing. A forward label's mark survives only while the operand is the bare name,
// with or without parentheses.
struct parser {
  assembler& as;
  const std::string& text;
  size_t pos = 0;
  bool failed = false;
  int depth = 0;

  void fail(const char* format, const std::string& detail = "") {
    if (!failed) as.error(as.line, format, detail.c_str());
    failed = true;
  }
  void skip() {
    while (pos < text.size() && is_blank(text[pos])) pos++;
  }
  // Blanks are skipped even when s does not match, so a successful caller can step over the token
  // from pos.
  bool at(const char* s) {
    skip();
    return text.compare(pos, std::strlen(s), s) == 0;
  }

  // A register plus or minus a constant is a register; a register minus a
  // register is their distance, a constant. Anything else with a register
  // is refused. Returns false when it was.
  bool register_result(const value& a, const char* op, const value& b, value& r) {
    if (!a.is_register && !b.is_register) return true;
    const bool plus = !std::strcmp(op, "+"), minus = !std::strcmp(op, "-");
    if ((plus && !(a.is_register && b.is_register)) || (minus && a.is_register && !b.is_register)) {
      r.is_register = true;
      return true;
    }
    // r stays a plain constant here: $5-$2 gives 3, and $2-$5 wraps to 2^64-3.
    if (minus && a.is_register && b.is_register) return true;
    fail(msg::register_arithmetic);
    return false;
  }

  // x op y on 64 bits; false when y divides by zero.
  bool arithmetic(octabyte x, char op, octabyte y, octabyte& result) {
    switch (op) {
      case '+': result = x + y; break;
      case '-': result = x - y; break;
      case '*': result = x * y; break;
      case '/':
      case '%':
        if (y == 0) {
          fail(msg::division_by_zero);
          return false;
        }
        result = op == '/' ? x / y : x % y;
        break;
      // C++ leaves a shift by 64 or more undefined, so it is given the result 0 here. One
      // character is enough to name the operator, since combine() passes only op[0].
      case '<': result = y >= 64 ? 0 : x << y; break;
      case '>': result = y >= 64 ? 0 : x >> y; break;
      case '&': result = x & y; break;
      case '|': result = x | y; break;
      case '^': result = x ^ y; break;
    }
    return true;
  }

  value combine(value a, const char* op, value b) {
    value r;
    if (failed || !register_result(a, op, b, r) || !arithmetic(a.v, op[0], b.v, r.v)) return r;
    // The subtraction wraps, so this one test catches both ends: $250+10 gives 260, and $3-5 a
    // huge unsigned number.
    if (r.is_register && r.v > 255) {
      as.error(as.line, msg::register_range, (unsigned long long)r.v);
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
    if (level == 6) return unary();
    value a = binary(level + 1);
    for (;;) {
      const char* found = nullptr;
      for (const char* op : levels[level])
        if (op && at(op)) found = op;
      if (!found || failed) return a;
      pos += std::strlen(found);
      // The right operand is read one level tighter and the loop folds it in at once, which groups
      // from the left: 10-4-3 is (10-4)-3 = 3.
      value b = binary(level + 1);
      a = combine(a, found, b);
    }
  }

  value unary() {
    skip();
    // Parentheses come back through unary() as well, so this one counter bounds the recursion for
    // both "((((" and "----". Every exit must decrement it, or operands side by side would add up
    // to the limit.
    if (++depth > 200) {
      fail(msg::too_deep);
      depth--;
      return value{};
    }
    value r;
    char c = pos < text.size() ? text[pos] : '\0';
    if (c == '-' || c == '~' || c == '+' || c == '$') {
      pos++;
      value a = unary();
      if (failed) {
      } else if (c == '$') {
        if (a.is_register) {
          fail(msg::dollar_of_register);
        } else if (a.v > 255) {
          as.error(as.line, msg::register_range, (unsigned long long)a.v);
          failed = true;
        } else {
          r.v = a.v;
          r.is_register = true;
        }
      } else if (a.is_register) {
        // A sign or complement has no meaning for a register; plus alone passes it through.
        if (c == '+')
          r = a, r.forward_label = -1;
        else
          fail(msg::register_arithmetic);
      } else {
        // r is a fresh value, so a forward label's mark is not carried over from a.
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
};

value parser::primary() {
  skip();
  if (pos >= text.size()) {
    fail(msg::expected_operand, text);
    return value{};
  }
  const char c = text[pos];
  if (c == '(') return parenthesised();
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
  pos++;
  value r = binary(0);
  if (failed) return r;
  if (!at(")")) {
    fail(msg::missing_parenthesis, text);
    return r;
  }
  pos++;
  return r;
}

// Expects a character that isxdigit has already accepted.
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
      // If the top four bits are in use, the next multiplication by 16 would lose them. Leading
      // zeros therefore cost nothing, however many digits there are.
      if (v >> 60) overflow = true;
      v = v * 16 + octabyte(hex_value(h));
      digits++;
    }
  } else {
    while (pos < text.size() && std::isdigit((unsigned char)text[pos])) {
      unsigned d = unsigned(text[pos++] - '0');
      // Tests v*10+d against 2^64-1 without computing it: after 1844674407370955161 a final 5
      // still fits, but a 6 is too large.
      if (v > (~octabyte(0) - d) / 10) overflow = true;
      v = v * 10 + d;
      digits++;
    }
  }
  value r;
  // Catches a lone "#" as well as "12ab"; the rest of the word is consumed so that the message
  // quotes all of it.
  if (digits == 0 || (pos < text.size() && is_word_char(text[pos]))) {
    while (pos < text.size() && is_word_char(text[pos])) pos++;
    fail(msg::malformed_number, text.substr(start, pos - start));
    return r;
  }
  if (overflow) {
    fail(msg::number_too_large);
    return r;
  }
  r.v = v;
  return r;
}

value parser::character() {
  value r;
  std::string chars, detail;
  const char* problem = decode_quoted(text, pos, chars, detail);
  if (problem) {
    fail(problem, detail);
    return r;
  }
  if (chars.size() != 1) {
    fail(msg::bad_character_constant);
    return r;
  }
  // The cast keeps '\xff' at 255 where a signed char would extend to a huge value.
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
      if (!failed) as.unknown_in_pass1.push_back({as.line, name, as.pass1_use});
      // Set directly instead of through fail(), so evaluate() returns false in the first pass
      // without a message.
      failed = true;
    } else {
      fail(msg::undefined_symbol, name);
    }
    return r;
  }
  const symbol& s = as.symbols[it->second];
  r.v = s.value;
  r.is_register = s.is_register;
  // The value is filled in even for a marked label, so callers can still check its distance and
  // alignment before they queue the fix-up. The mark is the symbol's index, the key under which
  // pending_fixups collects the requests.
  if (as.pass == 2 && !as.options.resolve_forward && s.kind == symbol_kind::label && s.statement > as.current)
    r.forward_label = it->second;
  return r;
}

}  // namespace

// Each call starts a new parser, so an error in one operand does not silence those of the next. v
// is overwritten even on failure and may be used only when the result is true.
bool assembler::evaluate(const std::string& text, value& v) {
  parser p{*this, text};
  v = p.binary(0);
  if (!p.failed) {
    // binary() stops at the first thing that is no operator, so leftover text as in "1 2" has to
    // be refused here.
    p.skip();
    if (p.pos < text.size()) p.fail(msg::trailing_text, text.substr(p.pos));
  }
  return !p.failed;
}

}  // namespace assembly
