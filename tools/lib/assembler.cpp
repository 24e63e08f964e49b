// The assembler. Two passes over the statements: the first reads the
// source files (the main one and those it includes) and gives every
// statement its address and defines the labels, IS equates and global
// registers; the second evaluates the operands, encodes the instructions
// and data, and writes the object file as it goes. A label used before the
// line that defines it becomes a fix-up item of the object file where the
// format has one (relative addresses and OCTA data), unless the caller asks
// for everything to be resolved before writing. The stages the passes use
// are declared in assembler_parts.h.
#include "assembler.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>

#include "core/opcodes.h"
#include "memory/qxo_format.h"
#include "assembler_parts.h"

namespace assembly {

namespace {

// Files may include files to this depth (the main file is the first).
constexpr size_t max_include_depth = 16;
constexpr size_t max_source_files = 256;
constexpr size_t max_file_name = 1020;   // 255 tetras of a file item

#ifdef _WIN32
bool is_separator(char c) { return c == '/' || c == '\\'; }
bool is_absolute(const std::string& name) {
  return (!name.empty() && is_separator(name[0])) || (name.size() > 1 && name[1] == ':');
}
#else
bool is_separator(char c) { return c == '/'; }
bool is_absolute(const std::string& name) { return !name.empty() && name[0] == '/'; }
#endif

// An included name is relative to the folder of the file that includes it.
std::string beside(const std::string& including, const std::string& name) {
  if (is_absolute(name)) return name;
  size_t folder = including.size();
  while (folder > 0 && !is_separator(including[folder - 1])) folder--;
  return including.substr(0, folder) + name;
}

// The name with its "." steps and "dir/.." pairs taken out: two names of
// one file, reached along different paths, mostly come out the same.
std::string path_key(const std::string& name) {
  std::vector<std::string> steps;
  const bool rooted = !name.empty() && is_separator(name[0]);
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !is_separator(name[end])) end++;
    std::string step = name.substr(start, end - start);
    if (step == "..") {
      if (!steps.empty() && steps.back() != "..") steps.pop_back();
      else if (!rooted) steps.push_back(step);
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    start = end + 1;
  }
  std::string key = rooted ? "/" : "";
  for (size_t k = 0; k < steps.size(); k++) key += (k ? "/" : "") + steps[k];
  return key;
}

std::string formatted(const char* format, va_list ap) {
  va_list again;
  va_copy(again, ap);
  int n = std::vsnprintf(nullptr, 0, format, ap);
  std::string text(n > 0 ? size_t(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), size_t(n) + 1, format, again);
  va_end(again);
  return text;
}

}  // namespace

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

// The message names the statement's file and line; what is shown adds
// the line and a caret under the cause. Statement -1 is an error of the
// whole program, given at the main file's last line.
void assembler::report(int statement_index, int column, const char* format, va_list ap) {
  const std::string text = formatted(format, ap);
  found_error e;
  e.statement = statement_index;
  if (statement_index >= 0) {
    const statement& st = statements[size_t(statement_index)];
    e.message = files[size_t(st.file)].name + ":" + std::to_string(st.line) + ": " + text;
    e.shown = shown_error(e.message, st.text, column);
  } else {
    e.message = files[0].name + ":" + std::to_string(last_line) + ": " + text;
    e.shown = e.message;
  }
  errors.push_back(std::move(e));
}

void assembler::error(int column, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  report(current, column, format, ap);
  va_end(ap);
}

void assembler::error_in(int statement_index, int column, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  report(statement_index, column, format, ap);
  va_end(ap);
}

int assembler::operand_column(const statement& st, size_t k) const {
  return k < st.operand_columns.size() ? st.operand_columns[k] : st.operation_column;
}

// ----- Reading the source files ---------------------------------------------

// Each line becomes a statement, handled by pass 1 at once; an INCLUDE
// reads its file there and then, so the statements keep the order of the
// lines as the program reads.
void assembler::read_source(int file, const std::string& text) {
  include_chain.push_back(file);
  size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    statements.emplace_back();
    current = int(statements.size()) - 1;
    statement& st = statements.back();
    st.file = file;
    st.line = ++number;
    st.text = text.substr(start, end - start);
    if (!st.text.empty() && st.text.back() == '\r') st.text.pop_back();
    if (!parse_line(st)) st.failed = true;
    if (st.failed) {  // keep its label, so that later lines do not fail for want of it
      st.kind = statement_kind::none;
      st.operands.clear();
    }
    pass_one(st);
    if (st.kind == statement_kind::include && !st.failed) include(current);
    start = end + 1;
  }
  if (file == 0) last_line = number > 0 ? number : 1;
  include_chain.pop_back();
}

// The file's number: the one it already has, or a new one; -1 when there
// are too many.
int assembler::file_named(const std::string& name, const std::string& key) {
  for (size_t k = 0; k < files.size(); k++)
    if (files[k].key == key) return int(k);
  if (files.size() >= max_source_files) return -1;
  files.push_back({name, key});
  return int(files.size()) - 1;
}

void assembler::include(int k) {
  std::string name, detail;
  size_t pos = 0;
  decode_quoted(statements[size_t(k)].operands[0], pos, name, detail);  // checked by pass 1
  const int column = operand_column(statements[size_t(k)], 0);
  const std::string path = beside(files[size_t(statements[size_t(k)].file)].name, name);
  const std::string key = path_key(path);

  std::string chain;
  bool cycle = false;
  for (int f : include_chain) {
    chain += files[size_t(f)].name + msg::include_chain_step;
    cycle = cycle || files[size_t(f)].key == key;
  }
  chain += path;
  if (cycle) {
    error(column, msg::include_cycle, path.c_str(), chain.c_str());
    return;
  }
  if (include_chain.size() >= max_include_depth) {
    error(column, msg::include_too_deep, int(max_include_depth), chain.c_str());
    return;
  }
  if (path.size() > max_file_name) {
    error(column, msg::include_name_too_long, path.c_str());
    return;
  }
  const int file = file_named(path, key);
  if (file < 0) {
    error(column, "%s", msg::too_many_files);
    return;
  }
  included_file read;
  if (options.read_include) read = options.read_include(options.include_context, path);
  else read.reason = msg::no_include_reader;
  if (!read.ok) {
    error(column, msg::include_unreadable, path.c_str(), read.reason.c_str());
    return;
  }
  newest_source = std::max(newest_source, read.time_stamp);
  read_source(file, read.bytes);
}

// ----- Pass 1: addresses and symbols ----------------------------------------

void assembler::define(statement& st, symbol_kind kind, octabyte v, bool is_register) {
  if (st.label.empty()) return;
  symbol s;
  s.name = st.label;
  s.kind = kind;
  s.value = v;
  s.is_register = is_register;
  s.statement = current;
  s.line = st.line;
  if (is_local_label(st.label)) {  // one more definition of nH
    s.local = true;
    st.label_symbol = int(symbols.size());
    local_definitions[st.label[0] - '0'].push_back(st.label_symbol);
    symbols.push_back(s);
    return;
  }
  auto it = symbol_index.find(st.label);
  if (st.label == here_name) {
    error(st.label_column, msg::label_predefined, st.label.c_str());
    return;
  }
  if (st.label.size() > max_symbol_name) {
    error(st.label_column, "%s", msg::symbol_too_long);
    return;
  }
  if (it != symbol_index.end()) {
    const symbol& old = symbols[it->second];
    if (old.kind == symbol_kind::predefined)
      error(st.label_column, msg::label_predefined, st.label.c_str());
    else if (statements[size_t(old.statement)].file == st.file)
      error(st.label_column, msg::label_twice, st.label.c_str(), old.line);
    else
      error(st.label_column, msg::label_twice_elsewhere, st.label.c_str(), old.line,
            files[size_t(statements[size_t(old.statement)].file)].name.c_str());
    return;
  }
  st.label_symbol = int(symbols.size());
  symbol_index[s.name] = st.label_symbol;
  symbols.push_back(s);
}

int assembler::local_symbol(const std::string& reference) const {
  const std::vector<int>& defined = local_definitions[reference[0] - '0'];
  // The definitions are in the order of their statements.
  auto later = std::upper_bound(defined.begin(), defined.end(), current,
                                [this](int statement_index, int k) { return statement_index < symbols[size_t(k)].statement; });
  if (reference[1] == 'F') return later == defined.end() ? -1 : *later;
  auto earlier = std::lower_bound(defined.begin(), defined.end(), current,
                                  [this](int k, int statement_index) { return symbols[size_t(k)].statement < statement_index; });
  return earlier == defined.begin() ? -1 : *(earlier - 1);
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
    error(st.operation_column, "%s", msg::location_overflow);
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
    case statement_kind::include:
      check_include(st);
      return;
  }
}

// INCLUDE "name": one string, of printable characters, and no label.
void assembler::check_include(statement& st) {
  if (!st.label.empty()) {
    error(st.label_column, "%s", msg::include_label);
    st.failed = true;
    return;
  }
  std::string name, detail;
  size_t pos = 0;
  if (st.operands.size() != 1 || st.operands[0][0] != '"' || decode_quoted(st.operands[0], pos, name, detail) ||
      pos != st.operands[0].size()) {
    error(st.operands.empty() ? st.operation_column : operand_column(st, 0), "%s", msg::include_operand);
    st.failed = true;
    return;
  }
  bool printable_name = !name.empty();
  for (unsigned char c : name) printable_name = printable_name && c >= ' ' && c != 127;
  if (!printable_name) {
    error(operand_column(st, 0), "%s", msg::include_name);
    st.failed = true;
  }
}

void assembler::place_data(statement& st) {
  if (st.operands.empty()) {
    error(st.operation_column, msg::operand_count, st.operation.c_str(), "at least one operand", 0);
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
    error(st.operation_column, msg::operand_count, "LOC", "one operand", int(st.operands.size()));
    st.failed = true;
  } else if (!evaluate(st, 0, v)) {
    st.failed = true;
  } else if (v.is_register) {
    error(operand_column(st, 0), "%s", msg::loc_register);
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
    error(st.operation_column, "%s", msg::is_needs_label);
    st.failed = true;
  } else if (st.operands.size() != 1) {
    error(st.operation_column, msg::operand_count, "IS", "one operand", int(st.operands.size()));
    st.failed = true;
  } else if (!evaluate(st, 0, v)) {
    st.failed = true;
  }
  define(st, symbol_kind::equate, v.v, v.is_register);
}

// Global registers are given from $254 down; $255 stays the entry point's.
void assembler::allocate_global(statement& st) {
  if (st.operands.size() > 1) {
    error(st.operation_column, msg::operand_count, "GREG", "at most one operand", int(st.operands.size()));
    st.failed = true;
  }
  if (next_global < 32) {
    error(st.operation_column, "%s", msg::too_many_globals);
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
    current = u.statement;
    bool later = symbol_index.count(u.name) > 0;
    if (is_local_reference(u.name)) later = u.name[1] == 'F' && local_symbol(u.name) >= 0;
    if (later)
      error(u.column, msg::not_yet_defined, u.name.c_str(), u.use);
    else if (is_local_reference(u.name))
      error(u.column, msg::no_local_label, u.name[0], u.name[1] == 'B' ? "before" : "after", u.name.c_str());
    else
      error(u.column, msg::undefined_symbol, u.name.c_str());
  }
}

// ----- Pass 2: operands, encodings and the object file ----------------------

// The initial values of the global registers, for the postamble.
void assembler::evaluate_globals() {
  for (size_t k = 0; k < statements.size(); k++) {
    statement& st = statements[k];
    if (st.kind != statement_kind::greg || st.failed || st.global < 0) continue;
    current = int(k);
    here = st.location;
    if (st.operands.empty()) continue;
    value v;
    if (!evaluate(st, 0, v)) continue;
    if (v.is_register)
      error(operand_column(st, 0), "%s", msg::greg_register);
    else
      greg_values[st.global] = v.v;
  }
}

// The statement's bytes are encoded as they will be loaded (st.bytes, for
// the listing); the object file gets them with the fields that its
// fix-ups fill left zero.
void assembler::pass_two(statement& st) {
  here = st.location;
  if (st.label_symbol >= 0 && symbols[st.label_symbol].kind == symbol_kind::label) write_fixups(st.label_symbol);
  if (st.failed) return;
  fixup_mask = 0;
  fixup_ranges.clear();
  switch (st.kind) {
    case statement_kind::instruction:
    case statement_kind::set: {
      tetra t;
      if (!encode(st, t)) return;
      st.bytes = {byte(t >> 24), byte(t >> 16), byte(t >> 8), byte(t)};
      const tetra written_tetra = t & ~fixup_mask;
      place_bytes(st, st.location, {byte(written_tetra >> 24), byte(written_tetra >> 16), byte(written_tetra >> 8), byte(written_tetra)});
      return;
    }
    case statement_kind::byte_data:
    case statement_kind::wyde_data:
    case statement_kind::tetra_data:
    case statement_kind::octa_data: {
      if (!data_bytes(st, st.bytes)) return;
      std::vector<unsigned char> written_bytes = st.bytes;
      for (auto [from, count] : fixup_ranges) std::fill_n(written_bytes.begin() + long(from), count, 0);
      place_bytes(st, st.location, written_bytes);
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
    error_in(-1, -1, "%s", msg::no_main);
    return 0;
  }
  const symbol& s = symbols[main->second];
  if (s.is_register) {
    error_in(s.statement, statements[size_t(s.statement)].label_column, "%s", msg::main_register);
    return 0;
  }
  return symbols[main->second].value;
}

void assembler::run(const std::string& text) {
  files.push_back({options.source_name, path_key(options.source_name)});
  if (options.source_name.size() > max_file_name) {
    last_line = 1;
    error_in(-1, -1, "%s", msg::name_too_long);
    return;
  }
  newest_source = options.time_stamp;
  read_source(0, text);
  report_unknown_in_pass1();

  pass = 2;
  evaluate_globals();
  write_preamble();
  for (size_t k = 0; k < statements.size(); k++) {
    current = int(k);
    pass_two(statements[k]);
  }
  write_postamble(entry_point());
  if (options.symbol_table) write_symbol_table();
}

}  // namespace assembly

assembly_result assemble_text(const std::string& text, const assembly_options& options) {
  assembly::assembler as(options);
  as.run(text);
  assembly_result result;
  // In the order of the statements; the program's own errors last.
  auto order = [](const assembly::found_error& e) { return e.statement < 0 ? INT_MAX : e.statement; };
  std::stable_sort(as.errors.begin(), as.errors.end(),
                   [&](const auto& a, const auto& b) { return order(a) < order(b); });
  for (auto& e : as.errors) {
    result.errors.push_back(std::move(e.message));
    result.shown_errors.push_back(std::move(e.shown));
  }
  if (result.errors.empty()) {
    result.object = std::move(as.writer.out);
    if (options.listing) result.listing = as.listing();
  }
  return result;
}
