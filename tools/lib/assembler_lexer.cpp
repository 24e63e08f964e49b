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

std::string shown_error(const std::string& message, const std::string& line, int column) {
  // The line as it stands, with bytes that a terminal would act on made
  // harmless; the caret line copies its tabs, so the caret stays under
  // the cause, and counts a character of several bytes once.
  std::string shown, caret;
  for (size_t k = 0; k < line.size(); k++) {
    const unsigned char c = (unsigned char)line[k];
    shown += (c < ' ' && c != '\t') || c == 127 ? '?' : char(c);
    if (int(k) >= column) continue;
    if (c == '\t') caret += '\t';
    else if (c < 0x80 || c >= 0xC0) caret += ' ';
  }
  if (column < 0) return message + "\n" + shown;
  return message + "\n" + shown + "\n" + caret + "^";
}

namespace {

// A position in one line of source, with the few moves the lexer makes.
struct line_cursor {
  const std::string& text;
  size_t pos = 0;

  size_t size() const { return text.size(); }
  bool more() const { return pos < text.size(); }
  char here() const { return text[pos]; }
  int column() const { return int(pos); }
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
    as.error(0, msg::unexpected_character, printable(c.text[0]).c_str());
    return false;
  }
  if (c.more() && c.here() == ':') {
    c.pos++;
  } else if (as.operation_of(upper(word)) != statement_kind::none) {
    // A name like "go" or "SWYM" in the first column is a label only
    // when an operation follows it.
    if (as.operation_of(upper(c.peek_word())) == statement_kind::none) {
      as.error(0, msg::operation_in_first_column, word.c_str(), word.c_str());
      return false;
    }
  }
  st.label = word;
  st.label_column = 0;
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
    as.error(c.column(), msg::unexpected_character, printable(c.here()).c_str());
    return false;
  }
  if (c.more() && c.here() == ':') {
    c.pos++;
    st.label = word;
    st.label_column = int(start);
  } else {
    c.pos = start;
  }
  return true;
}

bool read_label(assembler& as, line_cursor& c, statement& st) {
  const bool first_column = c.size() > 0 && !is_blank(c.text[0]) && c.text[0] != ';';
  if (!(first_column ? first_column_label(as, c, st) : indented_label(as, c, st))) return false;
  if (!st.label.empty() && !is_identifier_start(st.label[0]) && !is_local_label(st.label)) {
    as.error(st.label_column, msg::bad_label, st.label.c_str());
    return false;
  }
  return true;
}

// The operation's name, which must be a known one, followed by a blank,
// a comment or the end of the line.
bool read_operation(assembler& as, line_cursor& c, statement& st) {
  const size_t start = c.pos;
  st.operation_column = int(start);
  std::string word = c.read_word();
  if (word.empty()) {
    as.error(int(start), st.label.empty() ? msg::unexpected_character : msg::missing_operation,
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
      as.error(int(start), msg::indented_label, word.c_str(), word.c_str());
    else
      as.error(int(start), msg::unknown_operation, word.c_str());
    return false;
  }
  if (st.kind == statement_kind::instruction) st.opcode = as.operation_index[st.operation];
  if (c.more() && !is_blank(c.here()) && c.here() != ';') {
    as.error(c.column(), msg::unexpected_character, printable(c.here()).c_str());
    return false;
  }
  return true;
}

// Operands up to the comment, split at commas outside quotes and
// parentheses; each operand's column is where its first character is.
bool split_operands(assembler& as, line_cursor& c, statement& st) {
  std::string operand;
  int nesting = 0;
  bool any = false;
  int operand_start = -1;     // the column of the operand's first character
  size_t field_start = c.pos; // where the operand's field begins (for an empty one)
  auto finish = [&] {
    st.operands.push_back(trim(operand));
    st.operand_columns.push_back(operand_start >= 0 ? operand_start : int(field_start));
    operand.clear();
    operand_start = -1;
  };
  while (c.more() && c.here() != ';') {
    const char ch = c.here();
    if (ch == '"' || ch == '\'') {
      size_t q = c.pos;
      std::string ignored, detail;
      const char* problem = decode_quoted(c.text, c.pos, ignored, detail);
      if (problem) {
        // An escape is shown at its backslash; a quote never closed at the quote.
        as.error(int(problem == msg::bad_escape ? c.pos - 2 : q), problem, detail.c_str());
        return false;
      }
      if (operand_start < 0) operand_start = int(q);
      operand += c.text.substr(q, c.pos - q);
      any = true;
      continue;
    }
    if ((unsigned char)ch < ' ' && ch != '\t') {
      as.error(c.column(), msg::unexpected_character, printable(ch).c_str());
      return false;
    }
    if (ch == '(') nesting++;
    if (ch == ')') nesting--;
    if (ch == ',' && nesting <= 0) {
      finish();
      field_start = c.pos + 1;
    } else {
      operand += ch;
      if (!is_blank(ch)) {
        any = true;
        if (operand_start < 0) operand_start = c.column();
      }
    }
    c.pos++;
  }
  if (any || !st.operands.empty()) finish();
  for (size_t k = 0; k < st.operands.size(); k++)
    if (st.operands[k].empty()) {
      as.error(st.operand_columns[k], "%s", msg::empty_operand);
      return false;
    }
  return true;
}

}  // namespace

bool assembler::parse_line(statement& st) {
  line_cursor c{st.text};
  if (!read_label(*this, c, st)) return false;
  c.skip_blanks();
  st.operation_column = c.column();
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
