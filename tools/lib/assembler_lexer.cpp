// The assembler's lexer: a source line split into label, operation and
// operands, and the quoted texts inside operands decoded.
#include <cstdio>

#include "assembler_parts.h"

namespace assembly {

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
          detail.assign(1, 'x');  // not = "x", which draws a false -Wrestrict from GCC 12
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

namespace {

// A position in one line of source, with the few moves the lexer makes.
struct line_cursor {
  std::string text;
  size_t pos = 0;

  size_t size() const { return text.size(); }
  bool more() const { return pos < text.size(); }
  char here() const { return text[pos]; }
  void skip_blanks() {
    while (pos < text.size() && is_blank(text[pos])) pos++;
  }
  std::string read_word() {
    size_t start = pos;
    while (pos < text.size() && is_word_char(text[pos])) pos++;
    return text.substr(start, pos - start);
  }
  bool at_end() const { return pos >= text.size() || text[pos] == ';'; }
  // The word after the blanks that follow, without moving.
  std::string peek_word() {
    const size_t after = pos;
    skip_blanks();
    std::string next = read_word();
    pos = after;
    return next;
  }
};

// A word in the first column is a label, with or without a colon.
bool first_column_label(assembler& as, line_cursor& c, statement& st) {
  std::string word = c.read_word();
  if (word.empty()) {
    as.error(st.line, msg::unexpected_character, printable(c.text[0]).c_str());
    return false;
  }
  if (c.more() && c.here() == ':') {
    c.pos++;
  } else if (as.operation_of(upper(word)) != statement_kind::none) {
    // A name like "go" or "SWYM" in the first column is a label only
    // when an operation follows it.
    if (as.operation_of(upper(c.peek_word())) == statement_kind::none) {
      as.error(st.line, msg::operation_in_first_column, word.c_str(), word.c_str());
      return false;
    }
  }
  st.label = word;
  return true;
}

// Further in, only a word with a colon is a label; otherwise the cursor
// stays before the operation.
bool indented_label(assembler& as, line_cursor& c, statement& st) {
  c.skip_blanks();
  if (c.at_end()) return true;
  const size_t start = c.pos;
  std::string word = c.read_word();
  if (word.empty()) {
    as.error(st.line, msg::unexpected_character, printable(c.here()).c_str());
    return false;
  }
  if (c.more() && c.here() == ':') {
    c.pos++;
    st.label = word;
  } else {
    c.pos = start;
  }
  return true;
}

bool read_label(assembler& as, line_cursor& c, statement& st) {
  const bool first_column = c.size() > 0 && !is_blank(c.text[0]) && c.text[0] != ';';
  if (!(first_column ? first_column_label(as, c, st) : indented_label(as, c, st))) return false;
  if (!st.label.empty() && !is_identifier_start(st.label[0])) {
    as.error(st.line, msg::bad_label, st.label.c_str());
    return false;
  }
  return true;
}

// The operation's name, which must be a known one, followed by a blank,
// a comment or the end of the line.
bool read_operation(assembler& as, line_cursor& c, statement& st) {
  const size_t start = c.pos;
  std::string word = c.read_word();
  if (word.empty()) {
    as.error(st.line, st.label.empty() ? msg::unexpected_character : msg::missing_operation,
             printable(c.text[start]).c_str());
    return false;
  }
  st.operation = upper(word);
  st.kind = as.operation_of(st.operation);
  if (st.kind == statement_kind::none) {
    // An indented name followed by an operation is most likely a label
    // that lost its place in the first column.
    const bool operation_follows =
        st.label.empty() && as.operation_of(upper(c.peek_word())) != statement_kind::none;
    if (operation_follows)
      as.error(st.line, msg::indented_label, word.c_str(), word.c_str());
    else
      as.error(st.line, msg::unknown_operation, word.c_str());
    return false;
  }
  if (st.kind == statement_kind::instruction) st.opcode = as.operation_index[st.operation];
  if (c.more() && !is_blank(c.here()) && c.here() != ';') {
    as.error(st.line, msg::unexpected_character, printable(c.here()).c_str());
    return false;
  }
  return true;
}

// Operands up to the comment, split at commas outside quotes and parentheses.
bool split_operands(assembler& as, line_cursor& c, statement& st) {
  std::string operand;
  int nesting = 0;
  bool any = false;
  while (c.more() && c.here() != ';') {
    const char ch = c.here();
    if (ch == '"' || ch == '\'') {
      size_t q = c.pos;
      std::string ignored, detail;
      const char* problem = decode_quoted(c.text, c.pos, ignored, detail);
      if (problem) {
        as.error(st.line, problem, detail.c_str());
        return false;
      }
      operand += c.text.substr(q, c.pos - q);
      any = true;
      continue;
    }
    if ((unsigned char)ch < ' ' && ch != '\t') {
      as.error(st.line, msg::unexpected_character, printable(ch).c_str());
      return false;
    }
    if (ch == '(') nesting++;
    if (ch == ')') nesting--;
    if (ch == ',' && nesting <= 0) {
      st.operands.push_back(trim(operand));
      operand.clear();
    } else {
      operand += ch;
      if (!is_blank(ch)) any = true;
    }
    c.pos++;
  }
  if (any || !st.operands.empty()) st.operands.push_back(trim(operand));
  for (const std::string& o : st.operands)
    if (o.empty()) {
      as.error(st.line, msg::empty_operand);
      return false;
    }
  return true;
}

}  // namespace

bool assembler::parse_line(const std::string& raw, statement& st) {
  line_cursor c{raw};
  if (!c.text.empty() && c.text.back() == '\r') c.text.pop_back();
  if (!read_label(*this, c, st)) return false;
  c.skip_blanks();
  if (c.at_end()) return true;
  return read_operation(*this, c, st) && split_operands(*this, c, st);
}

statement_kind assembler::operation_of(const std::string& upper_name) {
  for (const directive& d : directives)
    if (upper_name == d.name) return d.kind;
  if (operation_index.count(upper_name)) return statement_kind::instruction;
  return statement_kind::none;
}

}  // namespace assembly
