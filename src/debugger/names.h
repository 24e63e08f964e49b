// Names and addresses as the debugger reads them: the program's symbols,
// from the table that follows its object file's postamble, and the forms
// of an address that the commands taking one accept. Plain functions over
// plain records, so that any front end can read a name or an address the
// way the prompt does.
#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

#include "arith/octabyte.h"
#include "memory/qxo_format.h"

// The program's symbols. A table that is absent or damaged gives none; it
// changes nothing else.
struct symbol_index {
  enum class table : byte { absent, damaged, present };
  table state = table::absent;
  std::vector<qxo_symbol> by_name;     // in the order of their names' bytes
  // The value symbols (not the registers), as indexes into by_name, in
  // the order of their values and, for one value, of their names.
  std::vector<std::size_t> by_value;
};

// Makes the index of a table as read from an object file. A damaged
// table gives none of its entries: what it held cannot be trusted.
void set_symbols(symbol_index& index, const symbol_table& table);

// The symbol of that name, or null.
const qxo_symbol* find_symbol(const symbol_index& index, std::string_view name);

// The value symbol whose value is `address`, the first by name when
// several are; null when none is.
const qxo_symbol* label_at(const symbol_index& index, octabyte address);

// The length of the symbol name that starts at `text` (a letter or '_',
// then letters, digits and '_'), or 0 when none starts there.
std::size_t name_length(const char* text);

// What keeps an address from being read.
enum class address_problem : byte {
  none,
  unknown_symbol,    // ":Name" names no symbol
  register_symbol,   // ":Name" names a register, which is no address
};

struct parsed_address {
  octabyte value = 0;
  const char* end = nullptr;       // the first character after the address
  address_problem problem = address_problem::none;
  std::string_view name;           // the name of ":Name", when one was given
};

// An address at `text`, in one of the forms:
//   <hex>              hexadecimal digits plus `segment` (no digits: the
//                      segment itself), as the commands always read them;
//   #<hex>             hexadecimal digits as an absolute address, as trace
//                      lines and the statistics print addresses;
//   :<name>            the value of a symbol (absolute too);
//   :<name>+<hex>, :<name>-<hex>   that value plus or minus a hexadecimal
//                      offset, which may be written with '#'.
// A '#', ':', '+' or '-' not followed by what it introduces is left
// unread, so that the command's end check finds it.
parsed_address parse_address(const symbol_index& symbols, const char* text, octabyte segment);
