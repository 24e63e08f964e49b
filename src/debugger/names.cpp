// The program's symbols and the forms of an address (see names.h).
#include "debugger/names.h"

#include <algorithm>

#include "debugger/interact.h"

namespace {

bool starts_name(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
// A zero byte fails both tests, so the loop in name_length stops at the end of the text.
bool within_name(char c) { return starts_name(c) || (c >= '0' && c <= '9'); }
bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Hexadecimal digits at `text`, with an optional '#' before them; the end
// is `text` itself when no digit follows.
scanned_hex offset_at(const char* text) {
  const char* digits = *text == '#' ? text + 1 : text;
  // Returns `text`, not `digits`, so a lone '#' stays unread too.
  if (!is_hex_digit(*digits)) return {0, text};
  return scan_hex(digits, 0);
}

parsed_address address_at(octabyte value, const char* end) {
  parsed_address a;
  a.value = value;
  a.end = end;
  return a;
}

}  // namespace

void set_symbols(symbol_index& index, const symbol_table& table) {
  // Cleared first, so a missing or damaged table leaves no symbols of an earlier one.
  index = symbol_index{};
  if (!table.present) return;
  if (table.defect != symbol_defect::none) {
    index.state = symbol_index::table::damaged;
    return;
  }
  index.state = symbol_index::table::present;
  index.by_name = table.symbols;
  std::stable_sort(index.by_name.begin(), index.by_name.end(),
                   [](const qxo_symbol& a, const qxo_symbol& b) { return a.name < b.name; });
  // by_value holds positions in by_name, so by_name must have its final order before this loop and
  // keep it afterwards.
  for (std::size_t k = 0; k < index.by_name.size(); k++)
    if (!index.by_name[k].is_register) index.by_value.push_back(k);
  // Positions were pushed in name order and a stable sort keeps that among equal values, which is
  // how label_at finds the first name.
  std::stable_sort(index.by_value.begin(), index.by_value.end(), [&](std::size_t a, std::size_t b) {
    return index.by_name[a].value < index.by_name[b].value;
  });
}

const qxo_symbol* find_symbol(const symbol_index& index, std::string_view name) {
  auto at = std::lower_bound(index.by_name.begin(), index.by_name.end(), name,
                             [](const qxo_symbol& s, std::string_view n) { return s.name < n; });
  // lower_bound may stop at a greater name, hence the equality test. The pointer is into by_name
  // and lasts only until the index is rebuilt.
  return at != index.by_name.end() && at->name == name ? &*at : nullptr;
}

const qxo_symbol* label_at(const symbol_index& index, octabyte address) {
  auto at = std::lower_bound(index.by_value.begin(), index.by_value.end(), address,
                             [&](std::size_t k, octabyte a) { return index.by_name[k].value < a; });
  return at != index.by_value.end() && index.by_name[*at].value == address ? &index.by_name[*at] : nullptr;
}

std::size_t name_length(const char* text) {
  if (!starts_name(*text)) return 0;
  std::size_t n = 1;
  while (within_name(text[n])) n++;
  return n;
}

parsed_address parse_address(const symbol_index& symbols, const char* text, octabyte segment) {
  parsed_address a;
  if (*text == '#') {
    if (!is_hex_digit(text[1])) return address_at(segment, text);
    const scanned_hex h = scan_hex(text + 1, 0);
    return address_at(h.value, h.end);
  }
  if (*text == ':') {
    const std::size_t n = name_length(text + 1);
    if (n == 0) return address_at(segment, text);
    // The name is a view into `text`, so the caller's buffer must outlive it.
    a.name = std::string_view(text + 1, n);
    a.end = text + 1 + n;
    const qxo_symbol* s = find_symbol(symbols, a.name);
    if (s == nullptr) {
      // On either problem `end` is already past the name and `value` is still 0, so callers must
      // check `problem`.
      a.problem = address_problem::unknown_symbol;
      return a;
    }
    if (s->is_register) {
      a.problem = address_problem::register_symbol;
      return a;
    }
    a.value = s->value;
    if (*a.end == '+' || *a.end == '-') {
      const scanned_hex offset = offset_at(a.end + 1);
      // An unmoved end means no digits followed the sign: for ":a+" the result is a's value, with
      // `end` at the '+'.
      if (offset.end != a.end + 1) {
        // With a symbol at #100, an offset of "-#10" gives #F0.
        a.value = *a.end == '+' ? a.value + offset.value : a.value - offset.value;
        a.end = offset.end;
      }
    }
    return a;
  }
  const scanned_hex h = scan_hex(text, segment);
  return address_at(h.value, h.end);
}
