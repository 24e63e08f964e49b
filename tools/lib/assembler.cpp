// The assembler. Two passes over the statements: the first gives every
// statement its address and defines the labels, IS equates and global
// registers; the second evaluates the operands, encodes the instructions
// and data, and writes the object file as it goes. A label used before the
// line that defines it becomes a fix-up item of the object file where the
// format has one (relative addresses and OCTA data), unless the caller asks
// for everything to be resolved before writing. The stages the passes use
// are declared in assembler_parts.h.
#include "assembler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "core/opcodes.h"
#include "assembler_parts.h"

namespace assembly {

assembler::assembler(const assembly_options& o) : options(o) {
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

void assembler::error(int at_line, const char* format, ...) {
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

// ----- Pass 1: addresses and symbols ----------------------------------------

void assembler::define(statement& st, symbol_kind kind, octabyte v, bool is_register) {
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
octabyte assembler::byte_list_size(statement& st) {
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
bool assembler::place(statement& st, octabyte alignment, octabyte size) {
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

void assembler::pass_one(statement& st) {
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
    case statement_kind::octa_data:
      place_data(st);
      return;
    case statement_kind::loc:
      set_location_directive(st);
      return;
    case statement_kind::is:
      define_equate(st);
      return;
    case statement_kind::greg:
      allocate_global(st);
      return;
  }
}

void assembler::place_data(statement& st) {
  if (st.operands.empty()) {
    error(st.line, msg::operand_count, st.operation.c_str(), "at least one operand", 0);
    st.failed = true;
  }
  const octabyte unit = octabyte(data_unit(st.kind));
  const octabyte size = unit == 1 ? byte_list_size(st) : unit * st.operands.size();
  place(st, unit, size);
  define(st, symbol_kind::label, st.location, false);
}

void assembler::set_location_directive(statement& st) {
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
}

void assembler::define_equate(statement& st) {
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
}

// Global registers are given from $254 down; $255 stays the entry point's.
void assembler::allocate_global(statement& st) {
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
}

// Names used before pass 1 knew them: defined later after all, or never.
void assembler::report_unknown_in_pass1() {
  for (const unknown_symbol& u : unknown_in_pass1) {
    if (symbol_index.count(u.name))
      error(u.line, msg::not_yet_defined, u.name.c_str(), u.use);
    else
      error(u.line, msg::undefined_symbol, u.name.c_str());
  }
}

// ----- Pass 2: operands, encodings and the object file ----------------------

// The initial values of the global registers, for the postamble.
void assembler::evaluate_globals() {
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
}

void assembler::pass_two(statement& st) {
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

// The address of Main, or 0 with the error reported.
octabyte assembler::entry_point() {
  auto main = symbol_index.find("Main");
  if (main == symbol_index.end()) {
    error(last_line, "%s", msg::no_main);
    return 0;
  }
  if (symbols[main->second].is_register) {
    error(symbols[main->second].line, "%s", msg::main_register);
    return 0;
  }
  return symbols[main->second].value;
}

void assembler::run(const std::string& text) {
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
  report_unknown_in_pass1();

  pass = 2;
  evaluate_globals();
  write_preamble();
  for (size_t k = 0; k < statements.size(); k++) {
    current = int(k);
    line = statements[k].line;
    pass_two(statements[k]);
  }
  write_postamble(entry_point());
}

}  // namespace assembly

assembly_result assemble_text(const std::string& text, const assembly_options& options) {
  assembly::assembler as(options);
  as.run(text);
  assembly_result result;
  std::stable_sort(as.errors.begin(), as.errors.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& e : as.errors) result.errors.push_back(std::move(e.second));
  if (result.errors.empty()) result.object = std::move(as.writer.out);
  return result;
}
