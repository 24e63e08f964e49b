// The assembler. Two passes over the statements: the first gives every
// statement its address and defines the labels, IS equates and global
// registers; the second evaluates the operands, encodes the instructions
// and data, and writes the object file as it goes. A label used before the
// line that defines it becomes a fix-up item of the object file where the
// format has one (relative addresses and OCTA data), unless the caller asks
// for everything to be resolved before writing.
#include "assembler.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_map>

#include "arith/decimal.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "qxo_format.h"

namespace {

// ---------------------------------------------------------------------------
// Every message the assembler gives, in one place.
namespace msg {
const char* const unexpected_character = "unexpected character '%s'";
const char* const operation_in_first_column =
    "'%s' in the first column is read as a label; indent the operation, or write '%s:' for a label";
const char* const missing_operation = "expected an operation after the label";
const char* const unknown_operation = "unknown operation '%s'";
const char* const indented_label =
    "unknown operation '%s'; a label that does not start in the first column is written '%s:'";
const char* const bad_label = "'%s' cannot be a label: a label starts with a letter or '_'";
const char* const label_twice = "label '%s' is already defined on line %d";
const char* const label_predefined = "'%s' is a predefined symbol and cannot be redefined";
const char* const empty_operand = "empty operand";
const char* const unterminated_string = "string has no closing '\"'";
const char* const unterminated_character = "character constant has no closing \"'\"";
const char* const bad_character_constant = "a character constant holds exactly one character";
const char* const bad_escape = "unknown escape '\\%s'";
const char* const string_not_allowed = "a string is allowed only in a BYTE list";
const char* const string_in_expression = "a string in a BYTE list is an operand of its own, not part of an expression";
const char* const number_too_large = "number does not fit in 64 bits";
const char* const malformed_number = "malformed number '%s'";
const char* const expected_operand = "expected a number, symbol, register or '(' in '%s'";
const char* const missing_parenthesis = "missing ')' in '%s'";
const char* const trailing_text = "unexpected '%s' after the expression";
const char* const too_deep = "expression nested too deeply";
const char* const undefined_symbol = "undefined symbol '%s'";
const char* const not_yet_defined = "'%s' is not defined yet; %s needs a value known at this line";
const char* const division_by_zero = "division by zero";
const char* const register_arithmetic = "only a constant may be added to or subtracted from a register";
const char* const register_range = "register number %llu is out of range (0..255)";
const char* const dollar_of_register = "'$' applied to a register";
const char* const operand_count = "%s takes %s, not %d";
const char* const need_register = "operand %d of %s must be a register";
const char* const need_constant = "operand %d of %s must be a constant, not a register";
const char* const constant_range = "operand %d of %s is %lld, outside 0..%llu";
const char* const immediate_needs_constant = "%s takes a constant Z; write %s for a register";
const char* const no_immediate_form = "%s has no immediate form: its Z must be a register";
const char* const special_range = "operand %d of %s must be a special register (rA..rZZ or 0..31)";
const char* const target_register = "the target of %s must be an address, not a register";
const char* const target_unaligned = "the target #%016llx of %s is not a multiple of 4";
const char* const target_too_far = "the target #%016llx of %s is %lld tetras away, beyond the reach of %d bits";
const char* const needs_base = "give %s a base register and an offset: %s,$Y,Z";
const char* const set_too_large = "SET takes a register or a constant below 65536; use SETH..SETL and INCH..INCL";
const char* const data_register = "a register cannot be data";
const char* const data_range = "%s value %lld does not fit in %d bits";
const char* const float_needs_unit =
    "a floating-point constant needs OCTA (a float) or TETRA (a short float), not %s";
const char* const float_in_expression =
    "a floating-point constant is an operand of its own, not part of an expression: '%s'";
const char* const is_needs_label = "IS needs a label to define";
const char* const loc_register = "LOC needs an address, not a register";
const char* const greg_register = "the initial value of a global register must be a constant";
const char* const too_many_globals = "too many global registers (the lowest is $32)";
const char* const location_overflow = "the location passes the end of memory";
const char* const overlap = "#%016llx already holds data from an earlier line";
const char* const no_main = "no label Main marks the program's entry point";
const char* const main_register = "Main must be an address, not a register";
const char* const name_too_long = "the source file name is longer than 1020 bytes";
const char* const needs_loc = "LOC";
const char* const needs_is = "IS";
}  // namespace msg

// ---------------------------------------------------------------------------
// Symbols, values and statements.

enum class symbol_kind { label, equate, global_register, predefined };

struct symbol {
  std::string name;
  symbol_kind kind = symbol_kind::label;
  bool is_register = false;
  octabyte value = 0;
  int statement = -1;  // the defining statement; -1 for predefined ones
  int line = 0;
};

struct value {
  octabyte v = 0;
  bool is_register = false;
  int forward_label = -1;  // the symbol, when the expression is one label defined further on
};

struct predefined_symbol {
  const char* name;
  octabyte value;
};

// The location of the statement being assembled (for an instruction or
// data: where it goes; elsewhere: the location as it stands).
const char* const here_name = "Here";

// Names the simulator's conventions give to numbers: segments, trap
// primitives, console handles, the Fopen modes and the rounding modes.
const predefined_symbol predefined_symbols[] = {
    {"Text_Segment", 0x0000000000000000},
    {"Data_Segment", 0x2000000000000000},
    {"Pool_Segment", 0x4000000000000000},
    {"Stack_Segment", 0x6000000000000000},
    {"Halt", 0}, {"Fopen", 1}, {"Fclose", 2}, {"Fread", 3}, {"Fgets", 4}, {"Fgetws", 5},
    {"Fwrite", 6}, {"Fputs", 7}, {"Fputws", 8}, {"Fseek", 9}, {"Ftell", 10},
    {"StdIn", 0}, {"StdOut", 1}, {"StdErr", 2},
    {"OpenRead", 0}, {"OpenWrite", 1}, {"OpenReadBinary", 2}, {"OpenWriteBinary", 3},
    {"OpenUpdateBinary", 4},
    {"RoundTowardZero", 1}, {"RoundTowardPlus", 2}, {"RoundTowardMinus", 3}, {"RoundNearest", 4},
};

enum class statement_kind { none, instruction, set, loc, byte_data, wyde_data, tetra_data, octa_data, greg, is };

struct directive {
  const char* name;
  statement_kind kind;
};
const directive directives[] = {
    {"LOC", statement_kind::loc},         {"BYTE", statement_kind::byte_data},
    {"WYDE", statement_kind::wyde_data},  {"TETRA", statement_kind::tetra_data},
    {"OCTA", statement_kind::octa_data},  {"GREG", statement_kind::greg},
    {"IS", statement_kind::is},           {"SET", statement_kind::set},
};

struct statement {
  int line = 0;
  std::string label;
  std::string operation;  // upper case
  statement_kind kind = statement_kind::none;
  int opcode = -1;
  std::vector<std::string> operands;
  octabyte location = 0;  // where its bytes go (aligned)
  int label_symbol = -1;
  int global = -1;        // register allocated by GREG
  bool failed = false;
};

enum class fixup_kind { octa, relative16, relative24 };

struct fixup_request {
  fixup_kind kind;
  octabyte address;  // the octabyte or instruction to patch
};

// What the loader will have in its state as it reads the file so far;
// the writer emits location and line items only when these differ from
// what the next tetra needs.
struct object_writer {
  std::vector<unsigned char> out;
  octabyte load_location = 0;
  long current_line = 0;
  bool pending = false;        // a data tetra being gathered
  octabyte pending_address = 0;
  unsigned char pending_bytes[4] = {};
  long pending_line = 0;
};

bool is_identifier_start(char c) { return std::isalpha((unsigned char)c) || c == '_'; }
bool is_word_char(char c) { return std::isalnum((unsigned char)c) || c == '_'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper((unsigned char)c));
  return s;
}

std::string printable(char c) {
  if (std::isprint((unsigned char)c)) return std::string(1, c);
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x", (unsigned char)c);
  return buf;
}

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && is_blank(s[b])) b++;
  while (e > b && is_blank(s[e - 1])) e--;
  return s.substr(b, e - b);
}

// Decodes the quoted text that starts at t[pos] (the opening quote) and
// leaves pos after the closing quote. Returns an error message or nullptr.
const char* decode_quoted(const std::string& t, size_t& pos, std::string& out, std::string& detail) {
  char quote = t[pos++];
  while (pos < t.size() && t[pos] != quote) {
    char c = t[pos++];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (pos >= t.size()) break;
    char e = t[pos++];
    switch (e) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '0': out += '\0'; break;
      case '\\': out += '\\'; break;
      case '\'': out += '\''; break;
      case '"': out += '"'; break;
      case 'x': {
        int digits = 0, v = 0;
        while (digits < 2 && pos < t.size() && std::isxdigit((unsigned char)t[pos])) {
          char h = t[pos++];
          v = v * 16 + (std::isdigit((unsigned char)h) ? h - '0' : std::tolower((unsigned char)h) - 'a' + 10);
          digits++;
        }
        if (digits == 0) {
          detail = "x";
          return msg::bad_escape;
        }
        out += char(v);
        break;
      }
      default:
        detail = printable(e);
        return msg::bad_escape;
    }
  }
  if (pos >= t.size()) return quote == '"' ? msg::unterminated_string : msg::unterminated_character;
  pos++;
  return nullptr;
}

// ---------------------------------------------------------------------------

struct assembler {
  const assembly_options& options;
  std::vector<std::pair<int, std::string>> errors;  // line and message
  std::vector<symbol> symbols;
  std::unordered_map<std::string, int> symbol_index;
  std::unordered_map<std::string, int> operation_index;  // upper-case mnemonic -> opcode
  std::vector<statement> statements;
  std::map<int, std::vector<fixup_request>> pending_fixups;  // by label symbol
  std::map<octabyte, unsigned char> written;                 // tetra address -> bytes placed
  octabyte greg_values[256] = {};
  object_writer writer;

  int pass = 1;
  int current = 0;           // index of the statement being handled
  int line = 0;              // its line
  const char* pass1_use = nullptr;  // the directive evaluating in pass 1
  octabyte here = 0;         // the value of Here
  octabyte location = 0;
  bool past_end = false;     // the location wrapped past the top of memory
  int next_global = 254;
  int last_line = 0;

  struct unknown_symbol {
    int line;
    std::string name;
    const char* use;  // the directive that needed it (LOC or IS)
  };
  std::vector<unknown_symbol> unknown_in_pass1;

  explicit assembler(const assembly_options& o) : options(o) {
    for (const predefined_symbol& p : predefined_symbols) {
      symbol s;
      s.name = p.name;
      s.kind = symbol_kind::predefined;
      s.value = p.value;
      symbol_index[s.name] = int(symbols.size());
      symbols.push_back(s);
    }
    for (int op = 0; op < 256; op++) operation_index[opcode_table[op].name] = op;
  }

  void error(int at_line, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    va_list ap, again;
    va_start(ap, format);
    va_copy(again, ap);
    int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string text(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), size_t(n) + 1, format, again);
    va_end(again);
    errors.emplace_back(at_line, options.source_name + ":" + std::to_string(at_line) + ": " + text);
  }

  // ----- Expressions ------------------------------------------------------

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
    bool at(const char* s) {
      skip();
      return text.compare(pos, std::strlen(s), s) == 0;
    }

    value combine(value a, const char* op, value b) {
      value r;
      if (failed) return r;
      bool plus = !std::strcmp(op, "+"), minus = !std::strcmp(op, "-");
      if (a.is_register || b.is_register) {
        if (plus && !(a.is_register && b.is_register)) {
          r.is_register = true;
        } else if (minus && a.is_register && !b.is_register) {
          r.is_register = true;
        } else if (!(minus && a.is_register && b.is_register)) {
          fail(msg::register_arithmetic);
          return r;
        }
      }
      octabyte x = a.v, y = b.v;
      switch (op[0]) {
        case '+': r.v = x + y; break;
        case '-': r.v = x - y; break;
        case '*': r.v = x * y; break;
        case '/':
        case '%':
          if (y == 0) {
            fail(msg::division_by_zero);
            return r;
          }
          r.v = op[0] == '/' ? x / y : x % y;
          break;
        case '<': r.v = y >= 64 ? 0 : x << y; break;
        case '>': r.v = y >= 64 ? 0 : x >> y; break;
        case '&': r.v = x & y; break;
        case '|': r.v = x | y; break;
        case '^': r.v = x ^ y; break;
      }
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
        value b = binary(level + 1);
        a = combine(a, found, b);
      }
    }

    value unary() {
      skip();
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
          if (c == '+')
            r = a, r.forward_label = -1;
          else
            fail(msg::register_arithmetic);
        } else {
          r.v = c == '-' ? 0 - a.v : c == '~' ? ~a.v : a.v;
        }
      } else {
        r = primary();
      }
      depth--;
      return r;
    }

    value primary() {
      skip();
      value r;
      if (pos >= text.size()) {
        fail(msg::expected_operand, text);
        return r;
      }
      char c = text[pos];
      if (c == '(') {
        pos++;
        r = binary(0);
        if (failed) return r;
        if (!at(")")) {
          fail(msg::missing_parenthesis, text);
          return r;
        }
        pos++;
        return r;
      }
      if (std::isdigit((unsigned char)c) || c == '#') {
        size_t start = pos;
        octabyte v = 0;
        bool overflow = false;
        int digits = 0;
        if (c == '#') {
          pos++;
          while (pos < text.size() && std::isxdigit((unsigned char)text[pos])) {
            char h = text[pos++];
            if (v >> 60) overflow = true;
            v = v * 16 + octabyte(std::isdigit((unsigned char)h) ? h - '0' : std::tolower((unsigned char)h) - 'a' + 10);
            digits++;
          }
        } else {
          while (pos < text.size() && std::isdigit((unsigned char)text[pos])) {
            unsigned d = unsigned(text[pos++] - '0');
            if (v > (~octabyte(0) - d) / 10) overflow = true;
            v = v * 10 + d;
            digits++;
          }
        }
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
      if (c == '\'') {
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
        r.v = (unsigned char)chars[0];
        return r;
      }
      if (c == '"') {
        fail(msg::string_not_allowed);
        return r;
      }
      if (is_identifier_start(c)) {
        size_t start = pos;
        while (pos < text.size() && is_word_char(text[pos])) pos++;
        std::string name = text.substr(start, pos - start);
        if (name == here_name) {
          r.v = as.here;
          return r;
        }
        auto it = as.symbol_index.find(name);
        if (it == as.symbol_index.end()) {
          if (as.pass == 1) {
            // Reported once the first pass knows whether it is defined further on.
            if (!failed) as.unknown_in_pass1.push_back({as.line, name, as.pass1_use});
            failed = true;
          } else {
            fail(msg::undefined_symbol, name);
          }
          return r;
        }
        const symbol& s = as.symbols[it->second];
        r.v = s.value;
        r.is_register = s.is_register;
        if (as.pass == 2 && !as.options.resolve_forward && s.kind == symbol_kind::label &&
            s.statement > as.current)
          r.forward_label = it->second;
        return r;
      }
      fail(msg::expected_operand, text);
      return r;
    }
  };

  // Evaluates one operand; false (with the error reported) when it fails.
  bool evaluate(const std::string& text, value& v) {
    parser p{*this, text};
    v = p.binary(0);
    if (!p.failed) {
      p.skip();
      if (p.pos < text.size()) p.fail(msg::trailing_text, text.substr(p.pos));
    }
    return !p.failed;
  }

  // ----- Reading a line ---------------------------------------------------

  // Splits a line into label, operation and operands; false on an error.
  bool parse_line(const std::string& raw, statement& st) {
    std::string text = raw;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    size_t pos = 0, n = text.size();
    auto skip_blanks = [&] {
      while (pos < n && is_blank(text[pos])) pos++;
    };
    auto read_word = [&] {
      size_t start = pos;
      while (pos < n && is_word_char(text[pos])) pos++;
      return text.substr(start, pos - start);
    };
    auto at_end = [&] { return pos >= n || text[pos] == ';'; };

    std::string word;
    if (n > 0 && !is_blank(text[0]) && text[0] != ';') {
      word = read_word();
      if (word.empty()) {
        error(st.line, msg::unexpected_character, printable(text[0]).c_str());
        return false;
      }
      if (pos < n && text[pos] == ':') {
        pos++;
      } else if (operation_of(upper(word)) != statement_kind::none) {
        // A name like "go" or "SWYM" in the first column is a label only
        // when an operation follows it.
        size_t after = pos;
        skip_blanks();
        std::string next = read_word();
        pos = after;
        if (operation_of(upper(next)) == statement_kind::none) {
          error(st.line, msg::operation_in_first_column, word.c_str(), word.c_str());
          return false;
        }
      }
      st.label = word;
    } else {
      skip_blanks();
      if (at_end()) return true;
      size_t start = pos;
      word = read_word();
      if (word.empty()) {
        error(st.line, msg::unexpected_character, printable(text[pos]).c_str());
        return false;
      }
      if (pos < n && text[pos] == ':') {
        pos++;
        st.label = word;
      } else {
        pos = start;
      }
    }
    if (!st.label.empty() && !is_identifier_start(st.label[0])) {
      error(st.line, msg::bad_label, st.label.c_str());
      return false;
    }
    skip_blanks();
    if (at_end()) return true;
    size_t start = pos;
    word = read_word();
    if (word.empty()) {
      error(st.line, st.label.empty() ? msg::unexpected_character : msg::missing_operation,
            printable(text[start]).c_str());
      return false;
    }
    st.operation = upper(word);
    st.kind = operation_of(st.operation);
    if (st.kind == statement_kind::none) {
      // An indented name followed by an operation is most likely a label
      // that lost its place in the first column.
      size_t after = pos;
      skip_blanks();
      bool operation_follows = st.label.empty() && operation_of(upper(read_word())) != statement_kind::none;
      pos = after;
      if (operation_follows)
        error(st.line, msg::indented_label, word.c_str(), word.c_str());
      else
        error(st.line, msg::unknown_operation, word.c_str());
      return false;
    }
    if (st.kind == statement_kind::instruction)
      st.opcode = operation_index[st.operation];
    if (pos < n && !is_blank(text[pos]) && text[pos] != ';') {
      error(st.line, msg::unexpected_character, printable(text[pos]).c_str());
      return false;
    }

    // Operands up to the comment, split at commas outside quotes and parentheses.
    std::string operand;
    int nesting = 0;
    bool any = false;
    while (pos < n && text[pos] != ';') {
      char c = text[pos];
      if (c == '"' || c == '\'') {
        size_t q = pos;
        std::string ignored, detail;
        const char* problem = decode_quoted(text, pos, ignored, detail);
        if (problem) {
          error(st.line, problem, detail.c_str());
          return false;
        }
        operand += text.substr(q, pos - q);
        any = true;
        continue;
      }
      if ((unsigned char)c < ' ' && c != '\t') {
        error(st.line, msg::unexpected_character, printable(c).c_str());
        return false;
      }
      if (c == '(') nesting++;
      if (c == ')') nesting--;
      if (c == ',' && nesting <= 0) {
        st.operands.push_back(trim(operand));
        operand.clear();
      } else {
        operand += c;
        if (!is_blank(c)) any = true;
      }
      pos++;
    }
    if (any || !st.operands.empty()) st.operands.push_back(trim(operand));
    for (const std::string& o : st.operands)
      if (o.empty()) {
        error(st.line, msg::empty_operand);
        return false;
      }
    return true;
  }

  statement_kind operation_of(const std::string& upper_name) {
    for (const directive& d : directives)
      if (upper_name == d.name) return d.kind;
    if (operation_index.count(upper_name)) return statement_kind::instruction;
    return statement_kind::none;
  }

  // ----- Pass 1: addresses and symbols ------------------------------------

  void define(statement& st, symbol_kind kind, octabyte v, bool is_register) {
    if (st.label.empty()) return;
    auto it = symbol_index.find(st.label);
    if (st.label == here_name) {
      error(st.line, msg::label_predefined, st.label.c_str());
      return;
    }
    if (it != symbol_index.end()) {
      const symbol& old = symbols[it->second];
      if (old.kind == symbol_kind::predefined)
        error(st.line, msg::label_predefined, st.label.c_str());
      else
        error(st.line, msg::label_twice, st.label.c_str(), old.line);
      return;
    }
    symbol s;
    s.name = st.label;
    s.kind = kind;
    s.value = v;
    s.is_register = is_register;
    s.statement = current;
    s.line = st.line;
    st.label_symbol = int(symbols.size());
    symbol_index[s.name] = st.label_symbol;
    symbols.push_back(s);
  }

  // Number of bytes a BYTE list takes; strings count their characters.
  octabyte byte_list_size(statement& st) {
    octabyte size = 0;
    for (const std::string& o : st.operands) {
      if (o[0] == '"') {
        size_t pos = 0;
        std::string chars, detail;
        const char* problem = decode_quoted(o, pos, chars, detail);
        if (problem || pos != o.size()) {
          size += 1;  // not a plain string: evaluated (and refused) in pass 2
          continue;
        }
        size += chars.size();
      } else {
        size += 1;
      }
    }
    return size;
  }

  // Gives the statement its aligned location and moves past its size.
  bool place(statement& st, octabyte alignment, octabyte size) {
    octabyte aligned = (location + alignment - 1) & ~(alignment - 1);
    if (past_end || aligned < location || (size > 0 && aligned + size - 1 < aligned)) {
      error(st.line, msg::location_overflow);
      st.failed = true;
      return false;
    }
    st.location = aligned;
    location = aligned + size;
    if (size > 0 && location == 0) past_end = true;
    return true;
  }

  void pass_one(statement& st) {
    here = location;
    st.location = location;
    switch (st.kind) {
      case statement_kind::none:
        define(st, symbol_kind::label, location, false);
        return;
      case statement_kind::instruction:
      case statement_kind::set:
        if (place(st, 4, 4)) here = st.location;
        define(st, symbol_kind::label, st.location, false);
        return;
      case statement_kind::byte_data:
      case statement_kind::wyde_data:
      case statement_kind::tetra_data:
      case statement_kind::octa_data: {
        if (st.operands.empty()) {
          error(st.line, msg::operand_count, st.operation.c_str(), "at least one operand", 0);
          st.failed = true;
        }
        octabyte unit = st.kind == statement_kind::byte_data   ? 1
                        : st.kind == statement_kind::wyde_data ? 2
                        : st.kind == statement_kind::tetra_data ? 4 : 8;
        octabyte size = unit == 1 ? byte_list_size(st) : unit * st.operands.size();
        place(st, unit, size);
        define(st, symbol_kind::label, st.location, false);
        return;
      }
      case statement_kind::loc: {
        value v;
        pass1_use = msg::needs_loc;
        if (st.operands.size() != 1) {
          error(st.line, msg::operand_count, "LOC", "one operand", int(st.operands.size()));
          st.failed = true;
        } else if (!evaluate(st.operands[0], v)) {
          st.failed = true;
        } else if (v.is_register) {
          error(st.line, msg::loc_register);
          st.failed = true;
        } else {
          location = v.v;
          past_end = false;
        }
        st.location = location;
        define(st, symbol_kind::label, location, false);
        return;
      }
      case statement_kind::is: {
        value v;
        pass1_use = msg::needs_is;
        if (st.label.empty()) {
          error(st.line, msg::is_needs_label);
          st.failed = true;
        } else if (st.operands.size() != 1) {
          error(st.line, msg::operand_count, "IS", "one operand", int(st.operands.size()));
          st.failed = true;
        } else if (!evaluate(st.operands[0], v)) {
          st.failed = true;
        }
        define(st, symbol_kind::equate, v.v, v.is_register);
        return;
      }
      case statement_kind::greg:
        if (st.operands.size() > 1) {
          error(st.line, msg::operand_count, "GREG", "at most one operand", int(st.operands.size()));
          st.failed = true;
        }
        if (next_global < 32) {
          error(st.line, msg::too_many_globals);
          st.failed = true;
          define(st, symbol_kind::global_register, 255, true);
          return;
        }
        st.global = next_global--;
        define(st, symbol_kind::global_register, octabyte(st.global), true);
        return;
    }
  }

  // ----- Pass 2: operands and encodings -----------------------------------


  bool want_register(const statement& st, int k, byte& out) {
    value v;
    if (!evaluate(st.operands[k], v)) return false;
    if (!v.is_register) {
      error(st.line, msg::need_register, k + 1, st.operation.c_str());
      return false;
    }
    out = byte(v.v);
    return true;
  }

  bool want_constant(const statement& st, int k, octabyte max, octabyte& out, value* full = nullptr) {
    value v;
    if (!evaluate(st.operands[k], v)) return false;
    if (v.is_register) {
      error(st.line, msg::need_constant, k + 1, st.operation.c_str());
      return false;
    }
    if (v.v > max) {
      error(st.line, msg::constant_range, k + 1, st.operation.c_str(), (long long)v.v, (unsigned long long)max);
      return false;
    }
    out = v.v;
    if (full) *full = v;
    return true;
  }

  // A field that may be given as a register or as a constant.
  bool want_either(const statement& st, int k, octabyte max, octabyte& out, bool& is_register) {
    value v;
    if (!evaluate(st.operands[k], v)) return false;
    if (!v.is_register && v.v > max) {
      error(st.line, msg::constant_range, k + 1, st.operation.c_str(), (long long)v.v, (unsigned long long)max);
      return false;
    }
    out = v.v;
    is_register = v.is_register;
    return true;
  }

  bool want_special(const statement& st, int k, byte& out) {
    const std::string& text = st.operands[k];
    for (int r = 0; r < 32; r++)
      if (text == special_register_names[r]) {
        out = byte(r);
        return true;
      }
    value v;
    if (!evaluate(text, v)) return false;
    if (v.is_register || v.v > 31) {
      error(st.line, msg::special_range, k + 1, st.operation.c_str());
      return false;
    }
    out = byte(v.v);
    return true;
  }

  bool count_is(const statement& st, int low, int high, const char* wording) {
    int n = int(st.operands.size());
    if (n >= low && n <= high) return true;
    error(st.line, msg::operand_count, st.operation.c_str(), wording, n);
    return false;
  }

  // The Z field of a register/immediate row: a register selects the even
  // opcode, a constant the odd (immediate) one.
  bool z_field(const statement& st, int k, int& op, byte& z) {
    const opcode_info& row = opcode_table[op];
    octabyte v;
    bool is_register;
    if (!want_either(st, k, 255, v, is_register)) return false;
    z = byte(v);
    if (row.flags & z_immediate) {
      if (is_register) {
        error(st.line, msg::immediate_needs_constant, row.name, opcode_table[op - 1].name);
        return false;
      }
      return true;
    }
    if (!is_register) {
      bool paired = (op & 1) == 0 && std::string(opcode_table[op + 1].name) == std::string(row.name) + "I";
      if (!paired) {
        error(st.line, msg::no_immediate_form, row.name);
        return false;
      }
      op++;
    }
    return true;
  }

  bool has_immediate_form(int op) {
    const opcode_info& row = opcode_table[op];
    if (row.flags & z_immediate) return true;
    return (op & 1) == 0 && std::string(opcode_table[op + 1].name) == std::string(row.name) + "I";
  }

  // The offset field of a relative instruction at address p; records a
  // fix-up instead when the target is a label defined further on.
  bool relative_field(const statement& st, int k, int& op, int bits, tetra& field) {
    value v;
    if (!evaluate(st.operands[k], v)) return false;
    const char* name = opcode_table[op].name;
    if (v.is_register) {
      error(st.line, msg::target_register, name);
      return false;
    }
    if (v.v & 3) {
      error(st.line, msg::target_unaligned, (unsigned long long)v.v, name);
      return false;
    }
    octabyte p = st.location;
    long long reach = 1LL << bits;
    bool forward = v.v >= p;
    octabyte distance = (forward ? v.v - p : p - v.v) >> 2;
    if ((forward && distance >= octabyte(reach)) || (!forward && distance > octabyte(reach))) {
      error(st.line, msg::target_too_far, (unsigned long long)v.v, name,
            forward ? (long long)distance : -(long long)distance, bits);
      return false;
    }
    op &= ~1;
    if (v.forward_label >= 0) {
      pending_fixups[v.forward_label].push_back(
          {bits == 16 ? fixup_kind::relative16 : fixup_kind::relative24, p});
      field = 0;
      return true;
    }
    if (forward) {
      field = tetra(distance);
    } else {
      op |= 1;
      field = tetra(reach - (long long)distance);
    }
    return true;
  }

  bool encode(const statement& st, tetra& t) {
    int op = st.opcode;
    byte x = 0, y = 0, z = 0;
    auto pack = [&](int opcode) {
      t = (tetra(opcode) << 24) | (tetra(x) << 16) | (tetra(y) << 8) | z;
    };
    octabyte v;
    bool is_register;

    if (st.kind == statement_kind::set) {
      if (!count_is(st, 2, 2, "two operands") || !want_register(st, 0, x)) return false;
      if (!want_either(st, 1, ~octabyte(0), v, is_register)) return false;
      if (is_register) {
        y = byte(v);
        pack(0xc1);  // ORI $X,$Y,0
        return true;
      }
      if (v > 0xffff) {
        error(st.line, msg::set_too_large);
        return false;
      }
      y = byte(v >> 8), z = byte(v);
      pack(0xe3);  // SETL
      return true;
    }

    const opcode_info& row = opcode_table[op];
    switch (op) {
      case 0x00: case 0xff: case 0xfd: case 0xfc: case 0xf9: {  // free fields X, Y, Z
        if (!count_is(st, 0, 3, "at most three operands")) return false;
        size_t n = st.operands.size();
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
        pack(op);
        return true;
      }
      case 0xf8:  // POP X,YZ
        if (!count_is(st, 0, 2, "at most two operands")) return false;
        if (st.operands.size() >= 1) {
          if (!want_constant(st, 0, 255, v)) return false;
          x = byte(v);
        }
        if (st.operands.size() == 2) {
          if (!want_constant(st, 1, 0xffff, v)) return false;
          y = byte(v >> 8), z = byte(v);
        }
        pack(op);
        return true;
      case 0xfa:  // SAVE $X[,YZ]
        if (!count_is(st, 1, 2, "one or two operands") || !want_register(st, 0, x)) return false;
        if (st.operands.size() == 2) {
          if (!want_constant(st, 1, 0xffff, v)) return false;
          y = byte(v >> 8), z = byte(v);
        }
        pack(op);
        return true;
      case 0xfb:  // UNSAVE [X,]$Z
        if (!count_is(st, 1, 2, "one or two operands")) return false;
        if (st.operands.size() == 2) {
          if (!want_constant(st, 0, 255, v)) return false;
          x = byte(v);
        }
        if (!want_register(st, int(st.operands.size()) - 1, z)) return false;
        pack(op);
        return true;
      case 0xfe:  // GET $X,rZ
        if (!count_is(st, 2, 2, "two operands") || !want_register(st, 0, x) || !want_special(st, 1, z))
          return false;
        pack(op);
        return true;
      case 0xf6:
      case 0xf7:  // PUT rX,$Z or PUT rX,Z
        if (!count_is(st, 2, 2, "two operands") || !want_special(st, 0, x) || !z_field(st, 1, op, z))
          return false;
        pack(op);
        return true;
      case 0xf0:
      case 0xf1: {  // JMP target
        tetra field;
        if (!count_is(st, 1, 1, "one operand") || !relative_field(st, 0, op, 24, field)) return false;
        t = (tetra(op) << 24) | field;
        return true;
      }
      default:
        break;
    }
    if (op >= 0xe0 && op <= 0xef) {  // $X,YZ
      if (!count_is(st, 2, 2, "two operands") || !want_register(st, 0, x) || !want_constant(st, 1, 0xffff, v))
        return false;
      y = byte(v >> 8), z = byte(v);
      pack(op);
      return true;
    }
    if (row.flags & relative_address) {  // $X,target
      tetra field;
      if (!count_is(st, 2, 2, "two operands") || !want_register(st, 0, x) ||
          !relative_field(st, 1, op, 16, field))
        return false;
      t = (tetra(op) << 24) | (tetra(x) << 16) | field;
      return true;
    }
    if (row.flags & y_immediate) {  // $X,[Y,]Z with Y a byte
      if (!count_is(st, 2, 3, "two or three operands") || !want_register(st, 0, x)) return false;
      if (st.operands.size() == 3) {
        if (!want_constant(st, 1, 255, v)) return false;
        y = byte(v);
      }
      if (!z_field(st, int(st.operands.size()) - 1, op, z)) return false;
      pack(op);
      return true;
    }
    // PUSHGO's X names the first register to hide, though the row reads none.
    bool x_is_register = row.flags & (x_source | x_destination | reports_rL);
    bool two_allowed = has_immediate_form(op);
    // A load, store or jump through memory names its base register and
    // offset; a bare address in their place gets a hint at the right form.
    bool memory_operands = op >= 0x80 && op <= 0xbf;
    if (memory_operands && st.operands.size() == 2) {
      value address;
      if (!evaluate(st.operands[1], address)) return false;
      if (!address.is_register) {
        error(st.line, msg::needs_base, st.operation.c_str(), x_is_register ? "$X" : "X");
        return false;
      }
    }
    if (!count_is(st, two_allowed ? 2 : 3, 3, two_allowed ? "two or three operands" : "three operands"))
      return false;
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
    pack(op);
    return true;
  }

  // A floating-point constant written as a whole data operand ("1.5",
  // "-2.5e-3", "6.02e23", "Inf", "-NaN"), read by the simulator's own exact
  // decimal scanner: the nearest float for OCTA, the nearest short float
  // for TETRA. 1: bits holds it; 0: the operand is no such constant (an
  // integer or an expression, for the expression parser); -1: an error,
  // reported.
  int float_literal(const statement& st, const std::string& text, int unit, octabyte& bits) {
    const char* start = text.c_str();
    const scanned_constant c = unit == 4 ? scan_short_constant(start) : scan_constant(start);
    if (c.kind != constant_kind::floating) return 0;
    const char* end = c.end;
    if (is_word_char(*end)) return 0;  // a name such as Info, or 1.5x: not a constant
    if (*end != '\0') {
      error(st.line, msg::float_in_expression, text.c_str());
      return -1;
    }
    if (unit != 4 && unit != 8) {
      error(st.line, msg::float_needs_unit, st.operation.c_str());
      return -1;
    }
    bits = c.value;
    return 1;
  }

  bool data_bytes(const statement& st, std::vector<unsigned char>& bytes) {
    int unit = st.kind == statement_kind::byte_data   ? 1
               : st.kind == statement_kind::wyde_data ? 2
               : st.kind == statement_kind::tetra_data ? 4 : 8;
    for (size_t k = 0; k < st.operands.size(); k++) {
      const std::string& o = st.operands[k];
      if (unit == 1 && o[0] == '"') {
        size_t pos = 0;
        std::string chars, detail;
        const char* problem = decode_quoted(o, pos, chars, detail);
        if (!problem && pos == o.size()) {
          bytes.insert(bytes.end(), chars.begin(), chars.end());
          continue;
        }
        if (!problem) {
          error(st.line, "%s", msg::string_in_expression);
          return false;
        }
      }
      value v;
      const int literal = float_literal(st, o, unit, v.v);
      if (literal < 0) return false;
      if (literal > 0) {
        for (int b = unit - 1; b >= 0; b--) bytes.push_back(byte(v.v >> (8 * b)));
        continue;
      }
      if (!evaluate(o, v)) return false;
      if (v.is_register) {
        error(st.line, msg::data_register);
        return false;
      }
      if (unit < 8) {
        int bits = unit * 8;
        octabyte top = (octabyte(1) << bits) - 1;
        long long low = -(1LL << (bits - 1));
        bool fits = v.v <= top || ((long long)v.v < 0 && (long long)v.v >= low);
        if (!fits) {
          error(st.line, msg::data_range, st.operation.c_str(), (long long)v.v, bits);
          return false;
        }
      }
      if (unit == 8 && v.forward_label >= 0) {
        pending_fixups[v.forward_label].push_back({fixup_kind::octa, st.location + bytes.size()});
        v.v = 0;
      }
      for (int b = unit - 1; b >= 0; b--) bytes.push_back(byte(v.v >> (8 * b)));
    }
    return true;
  }

  // ----- Writing the object file ------------------------------------------

  void put(tetra t) { append_tetra(writer.out, t); }

  // An item with one or two operand tetras that hold an address.
  void put_address_item(byte kind, octabyte address) {
    tetra high = hi_tetra(address);
    if ((high & 0x00ffffff) == 0) {
      put(make_item(kind, byte(high >> 24), 1));
    } else {
      put(make_item(kind, 0, 2));
      put(high);
    }
    put(lo_tetra(address));
  }

  void set_location(octabyte target) {
    if (writer.load_location == target) return;
    if (target > writer.load_location && target - writer.load_location <= 0xffff) {
      put(make_item(item_skip, byte((target - writer.load_location) >> 8), byte(target - writer.load_location)));
    } else {
      put_address_item(item_location, target);
    }
    writer.load_location = target;
  }

  void flush() {
    if (!writer.pending) return;
    writer.pending = false;
    octabyte a = writer.pending_address;
    if ((writer.load_location & ~octabyte(3)) != a) set_location(a);
    if (writer.current_line != writer.pending_line) {
      put(make_item(item_line, byte(writer.pending_line >> 8), byte(writer.pending_line)));
      writer.current_line = writer.pending_line;
    }
    const unsigned char* b = writer.pending_bytes;
    tetra t = (tetra(b[0]) << 24) | (tetra(b[1]) << 16) | (tetra(b[2]) << 8) | b[3];
    if (b[0] == item_escape) put(make_item(item_quote, 0, 1));
    put(t);
    writer.load_location = a + 4;
    if (writer.current_line != 0) writer.current_line++;
  }

  // Places bytes at an address, gathering them into tetras.
  bool place_bytes(const statement& st, octabyte address, const std::vector<unsigned char>& bytes) {
    long line_item = st.line <= 0xffff ? st.line : 0;
    for (size_t i = 0; i < bytes.size(); i++) {
      octabyte a = address + i;
      octabyte tetra_address = a & ~octabyte(3);
      unsigned char bit = (unsigned char)(1u << (a & 3));
      unsigned char& mask = written[tetra_address];
      if (mask & bit) {
        error(st.line, msg::overlap, (unsigned long long)a);
        return false;
      }
      mask |= bit;
      if (!writer.pending || writer.pending_address != tetra_address) {
        flush();
        writer.pending = true;
        writer.pending_address = tetra_address;
        std::memset(writer.pending_bytes, 0, 4);
        writer.pending_line = line_item;
      }
      writer.pending_bytes[a & 3] = bytes[i];
    }
    return true;
  }

  void write_fixups(int label) {
    auto it = pending_fixups.find(label);
    if (it == pending_fixups.end()) return;
    flush();
    octabyte target = symbols[label].value;
    set_location(target);
    for (const fixup_request& f : it->second) {
      if (f.kind == fixup_kind::octa) {
        put_address_item(item_fix_octa, f.address);
        continue;
      }
      int bits = f.kind == fixup_kind::relative16 ? 16 : 24;
      if (target >= f.address) {
        tetra d = tetra((target - f.address) >> 2);
        if (d <= 0xffff) {
          put(make_item(item_fix_rel, byte(d >> 8), byte(d)));
        } else {
          put(make_item(item_fix_rel_long, 0, 24));
          put(d);
        }
      } else {
        tetra k = tetra((f.address - target) >> 2);
        put(make_item(item_fix_rel_long, 0, byte(bits)));
        put(0x01000000u | tetra((1u << bits) - k));
      }
    }
    pending_fixups.erase(it);
  }

  void write_preamble() {
    put(make_item(item_preamble, 1, 1));
    put(options.time_stamp);
    const std::string& name = options.source_name;
    size_t tetras = (name.size() + 3) / 4;
    if (tetras == 0) tetras = 1;
    put(make_item(item_file, 0, byte(tetras)));
    for (size_t i = 0; i < tetras * 4; i++) writer.out.push_back(i < name.size() ? (unsigned char)name[i] : 0);
    writer.current_line = 0;
  }

  void write_postamble(octabyte entry) {
    flush();
    int G = next_global + 1;
    put(make_item(item_postamble, 0, byte(G)));
    for (int k = G; k < 256; k++) {
      octabyte v = k == 255 ? entry : greg_values[k];
      put(hi_tetra(v));
      put(lo_tetra(v));
    }
  }

  void pass_two(statement& st) {
    here = st.location;
    if (st.label_symbol >= 0 && symbols[st.label_symbol].kind == symbol_kind::label) write_fixups(st.label_symbol);
    if (st.failed) return;
    switch (st.kind) {
      case statement_kind::instruction:
      case statement_kind::set: {
        tetra t;
        if (!encode(st, t)) return;
        place_bytes(st, st.location, {byte(t >> 24), byte(t >> 16), byte(t >> 8), byte(t)});
        return;
      }
      case statement_kind::byte_data:
      case statement_kind::wyde_data:
      case statement_kind::tetra_data:
      case statement_kind::octa_data: {
        std::vector<unsigned char> bytes;
        if (data_bytes(st, bytes)) place_bytes(st, st.location, bytes);
        return;
      }
      default:
        return;
    }
  }

  void run(const std::string& text) {
    if (options.source_name.size() > 1020) {
      error(1, "%s", msg::name_too_long);
      return;
    }
    size_t start = 0;
    int number = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      statement st;
      st.line = ++number;
      line = st.line;
      if (!parse_line(text.substr(start, end - start), st)) st.failed = true;
      current = int(statements.size());
      if (st.failed) {  // keep its label, so that later lines do not fail for want of it
        st.kind = statement_kind::none;
        st.operands.clear();
      }
      pass_one(st);
      statements.push_back(st);
      start = end + 1;
    }
    last_line = number > 0 ? number : 1;
    for (const unknown_symbol& u : unknown_in_pass1) {
      if (symbol_index.count(u.name))
        error(u.line, msg::not_yet_defined, u.name.c_str(), u.use);
      else
        error(u.line, msg::undefined_symbol, u.name.c_str());
    }

    // The initial values of the global registers, for the postamble.
    pass = 2;
    for (size_t k = 0; k < statements.size(); k++) {
      statement& st = statements[k];
      if (st.kind != statement_kind::greg || st.failed || st.global < 0) continue;
      current = int(k);
      line = st.line;
      here = st.location;
      if (st.operands.empty()) continue;
      value v;
      if (!evaluate(st.operands[0], v)) continue;
      if (v.is_register)
        error(st.line, msg::greg_register);
      else
        greg_values[st.global] = v.v;
    }

    write_preamble();
    for (size_t k = 0; k < statements.size(); k++) {
      current = int(k);
      line = statements[k].line;
      pass_two(statements[k]);
    }
    octabyte entry = 0;
    auto main = symbol_index.find("Main");
    if (main == symbol_index.end()) {
      error(last_line, "%s", msg::no_main);
    } else if (symbols[main->second].is_register) {
      error(symbols[main->second].line, "%s", msg::main_register);
    } else {
      entry = symbols[main->second].value;
    }
    write_postamble(entry);
  }
};

}  // namespace

assembly_result assemble_text(const std::string& text, const assembly_options& options) {
  assembler as(options);
  as.run(text);
  assembly_result result;
  std::stable_sort(as.errors.begin(), as.errors.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& e : as.errors) result.errors.push_back(std::move(e.second));
  if (result.errors.empty()) result.object = std::move(as.writer.out);
  return result;
}
