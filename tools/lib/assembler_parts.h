// The parts of the assembler, shared by its stages: the messages, the
// records of symbols, values and statements, and the assembler's own state
// with the functions of each stage. Each stage lives in a file of its own:
// the lexer (assembler_lexer.cpp), expressions (assembler_expressions.cpp),
// encoding (assembler_encoding.cpp), object writing (assembler_object.cpp);
// the two passes that drive them are in assembler.cpp.
#pragma once
#include <cctype>
#include <cstdarg>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "arith/octabyte.h"
#include "memory/segments.h"
#include "assembler.h"

namespace assembly {

// ---------------------------------------------------------------------------
// Every message the assembler gives, in one place.
namespace msg {
inline constexpr const char* unexpected_character = "unexpected character '%s'";
inline constexpr const char* operation_in_first_column =
    "'%s' in the first column is read as a label; indent the operation, or write '%s:' for a label";
inline constexpr const char* missing_operation = "expected an operation after the label";
inline constexpr const char* unknown_operation = "unknown operation '%s'";
inline constexpr const char* indented_label =
    "unknown operation '%s'; a label that does not start in the first column is written '%s:'";
inline constexpr const char* bad_label = "'%s' cannot be a label: a label starts with a letter or '_'";
inline constexpr const char* label_twice = "label '%s' is already defined on line %d";
inline constexpr const char* label_twice_elsewhere = "label '%s' is already defined on line %d of %s";
inline constexpr const char* label_predefined = "'%s' is a predefined symbol and cannot be redefined";
inline constexpr const char* empty_operand = "empty operand";
inline constexpr const char* unterminated_string = "string has no closing '\"'";
inline constexpr const char* unterminated_character = "character constant has no closing \"'\"";
inline constexpr const char* bad_character_constant = "a character constant holds exactly one character";
inline constexpr const char* bad_escape = "unknown escape '\\%s'";
inline constexpr const char* string_not_allowed = "a string is allowed only in a BYTE list";
inline constexpr const char* string_in_expression = "a string in a BYTE list is an operand of its own, not part of an expression";
inline constexpr const char* number_too_large = "number does not fit in 64 bits";
inline constexpr const char* malformed_number = "malformed number '%s'";
inline constexpr const char* exponent_without_digits = "malformed number '%s': the exponent has no digits";
inline constexpr const char* nan_with_exponent = "malformed number '%s': a NaN takes no exponent";
inline constexpr const char* expected_operand = "expected a number, symbol, register or '(' in '%s'";
inline constexpr const char* missing_parenthesis = "missing ')' in '%s'";
inline constexpr const char* trailing_text = "unexpected '%s' after the expression";
inline constexpr const char* too_deep = "expression nested too deeply";
inline constexpr const char* undefined_symbol = "undefined symbol '%s'";
inline constexpr const char* not_yet_defined = "'%s' is not defined yet; %s needs a value known at this line";
inline constexpr const char* division_by_zero = "division by zero";
inline constexpr const char* register_arithmetic = "only a constant may be added to or subtracted from a register";
inline constexpr const char* register_range = "register number %llu is out of range (0..255)";
inline constexpr const char* dollar_of_register = "'$' applied to a register";
inline constexpr const char* operand_count = "%s takes %s, not %d";
inline constexpr const char* need_register = "operand %d of %s must be a register";
inline constexpr const char* need_constant = "operand %d of %s must be a constant, not a register";
inline constexpr const char* constant_range = "operand %d of %s is %lld, outside 0..%llu";
inline constexpr const char* immediate_range =
    "operand %d of %s is %lld, outside 0..255: an immediate is one byte; put the value in a register and write %s";
inline constexpr const char* negative_immediate =
    "operand %d of %s is %lld, outside 0..255: an immediate is one byte; write %s";
inline constexpr const char* unknown_special = "unknown special register '%s'";
inline constexpr const char* immediate_needs_constant = "%s takes a constant Z; write %s for a register";
inline constexpr const char* no_immediate_form = "%s has no immediate form: its Z must be a register";
inline constexpr const char* special_range = "operand %d of %s must be a special register (rA..rZZ or 0..31)";
inline constexpr const char* target_register = "the target of %s must be an address, not a register";
inline constexpr const char* target_unaligned = "the target #%016llx of %s is not a multiple of 4";
inline constexpr const char* target_too_far = "the target #%016llx of %s is %lld tetras away, beyond the reach of %d bits";
inline constexpr const char* needs_base = "give %s a base register and an offset: %s,$Y,Z";
inline constexpr const char* set_too_large = "SET takes a register or a constant below 65536; use SETH..SETL and INCH..INCL";
inline constexpr const char* data_register = "a register cannot be data";
inline constexpr const char* data_range = "%s value %lld does not fit in %d bits";
inline constexpr const char* float_needs_unit =
    "a floating-point constant needs OCTA (a float) or TETRA (a short float), not %s";
inline constexpr const char* float_in_expression =
    "a floating-point constant is an operand of its own, not part of an expression: '%s'";
inline constexpr const char* is_needs_label = "IS needs a label to define";
inline constexpr const char* loc_register = "LOC needs an address, not a register";
inline constexpr const char* greg_register = "the initial value of a global register must be a constant";
inline constexpr const char* too_many_globals = "too many global registers (the lowest is $32)";
inline constexpr const char* location_overflow = "the location passes the end of memory";
inline constexpr const char* overlap = "#%016llx already holds data from an earlier line";
inline constexpr const char* no_main = "no label Main marks the program's entry point";
inline constexpr const char* main_register = "Main must be an address, not a register";
inline constexpr const char* name_too_long = "the source file name is longer than 1020 bytes";
inline constexpr const char* symbol_too_long = "a name is at most 1020 characters";
inline constexpr const char* include_operand = "INCLUDE takes one file name in double quotes";
inline constexpr const char* include_label = "INCLUDE takes no label";
inline constexpr const char* include_name = "the file name of INCLUDE must be printable characters";
inline constexpr const char* include_name_too_long = "the included file name '%s' is longer than 1020 bytes";
inline constexpr const char* include_unreadable = "cannot read '%s': %s";
inline constexpr const char* include_cycle = "including '%s' again makes a cycle: %s";
inline constexpr const char* include_too_deep = "files included more than %d deep: %s";
inline constexpr const char* too_many_files = "more than 256 source files";
inline constexpr const char* include_chain_step = " includes ";
inline constexpr const char* no_include_reader = "no other file can be read here";
inline constexpr const char* no_local_label = "no label %cH %s this line for '%s'";
inline constexpr const char* needs_loc = "LOC";
inline constexpr const char* needs_is = "IS";
}  // namespace msg

// ---------------------------------------------------------------------------
// Symbols, values and statements.

enum class symbol_kind { label, equate, global_register, predefined };

struct symbol {
  std::string name;
  symbol_kind kind = symbol_kind::label;
  bool is_register = false;
  bool local = false;  // a numeric local label (1H .. 9H): one definition of many
  octabyte value = 0;
  int statement = -1;  // the defining statement; -1 for predefined ones
  int line = 0;
};

// A numeric local label "nH" is defined any number of times; "nB" names
// the nearest definition before the line that uses it, "nF" the nearest
// after it.
inline bool is_local_digit(char c) { return c >= '1' && c <= '9'; }
inline bool is_local_label(const std::string& s) { return s.size() == 2 && is_local_digit(s[0]) && s[1] == 'H'; }
inline bool is_local_reference(const std::string& s) {
  return s.size() == 2 && is_local_digit(s[0]) && (s[1] == 'B' || s[1] == 'F');
}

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
inline constexpr const char* here_name = "Here";

// Names the simulator's conventions give to numbers: segments, trap
// primitives, console handles, the Fopen modes and the rounding modes.
inline constexpr predefined_symbol predefined_symbols[] = {
    {"Text_Segment", text_segment},
    {"Data_Segment", data_segment},
    {"Pool_Segment", pool_segment},
    {"Stack_Segment", stack_segment},
    {"Halt", 0}, {"Fopen", 1}, {"Fclose", 2}, {"Fread", 3}, {"Fgets", 4}, {"Fgetws", 5},
    {"Fwrite", 6}, {"Fputs", 7}, {"Fputws", 8}, {"Fseek", 9}, {"Ftell", 10},
    {"StdIn", 0}, {"StdOut", 1}, {"StdErr", 2},
    {"OpenRead", 0}, {"OpenWrite", 1}, {"OpenReadBinary", 2}, {"OpenWriteBinary", 3},
    {"OpenUpdateBinary", 4},
    {"RoundTowardZero", 1}, {"RoundTowardPlus", 2}, {"RoundTowardMinus", 3}, {"RoundNearest", 4},
};

enum class statement_kind { none, instruction, set, loc, byte_data, wyde_data, tetra_data, octa_data, greg, is, include };

struct directive {
  const char* name;
  statement_kind kind;
};
inline constexpr directive directives[] = {
    {"LOC", statement_kind::loc},         {"BYTE", statement_kind::byte_data},
    {"WYDE", statement_kind::wyde_data},  {"TETRA", statement_kind::tetra_data},
    {"OCTA", statement_kind::octa_data},  {"GREG", statement_kind::greg},
    {"IS", statement_kind::is},           {"SET", statement_kind::set},
    {"INCLUDE", statement_kind::include},
};

// One source file of the program: the main one (number 0) and each file
// it includes, numbered as the object file's file items number them.
struct source_text {
  std::string name;     // as recorded in the object file and named in messages
  std::string key;      // the name with "." and "dir/.." steps taken out, to find cycles
};

struct statement {
  int file = 0;           // the source_text it comes from
  int line = 0;
  std::string text;       // the line as written, without its line end
  int label_column = 0;   // where the label, the operation and each operand start
  int operation_column = 0;
  std::vector<int> operand_columns;
  std::string label;
  std::string operation;  // upper case
  statement_kind kind = statement_kind::none;
  int opcode = -1;
  std::vector<std::string> operands;
  octabyte location = 0;  // where its bytes go (aligned)
  int label_symbol = -1;
  int global = -1;        // register allocated by GREG
  bool failed = false;
  std::vector<unsigned char> bytes;  // what it places, as loaded (fix-ups applied), for the listing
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
  int current_file = -1;
  long current_line = 0;
  std::vector<bool> file_named;  // a file item has given the file's name
  bool pending = false;        // a data tetra being gathered
  octabyte pending_address = 0;
  unsigned char pending_bytes[4] = {};
  int pending_file = 0;
  long pending_line = 0;
};

inline bool is_identifier_start(char c) { return std::isalpha((unsigned char)c) || c == '_'; }
inline bool is_word_char(char c) { return std::isalnum((unsigned char)c) || c == '_'; }
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string upper(std::string s);
std::string printable(char c);
std::string trim(const std::string& s);

// Decodes the quoted text that starts at t[pos] (the opening quote) and
// leaves pos after the closing quote. Returns an error message or nullptr.
const char* decode_quoted(const std::string& t, size_t& pos, std::string& out, std::string& detail);

// Bytes in one operand of a data statement.
int data_unit(statement_kind kind);

// An error as it is shown: the message, then the source line, then a
// caret under the column of its cause (none when the column is negative).
std::string shown_error(const std::string& message, const std::string& line, int column);

// ---------------------------------------------------------------------------

// An error found, with the statement it belongs to (the statements'
// order is the order in which the messages are given).
struct found_error {
  int statement;     // -1: after every statement
  std::string message;
  std::string shown;
};

struct assembler {
  const assembly_options& options;
  std::vector<found_error> errors;
  std::vector<source_text> files;
  std::vector<int> include_chain;     // the files being read, the outermost first
  tetra newest_source = 0;            // the latest modification time of the sources
  std::vector<int> local_definitions[10];  // the symbols of each nH, in source order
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
  const char* pass1_use = nullptr;  // the directive evaluating in pass 1
  octabyte here = 0;         // the value of Here
  octabyte location = 0;
  bool past_end = false;     // the location wrapped past the top of memory
  int next_global = 254;
  int last_line = 0;         // the main file's last line

  // Fix-up fields of the statement being encoded: its tetra's bits that
  // the object file leaves zero for the loader to fill, and the ranges of
  // its data bytes that an octabyte fix-up fills.
  tetra fixup_mask = 0;
  std::vector<std::pair<size_t, size_t>> fixup_ranges;

  struct unknown_symbol {
    int statement;
    int column;
    std::string name;
    const char* use;  // the directive that needed it (LOC or IS)
  };
  std::vector<unknown_symbol> unknown_in_pass1;

  explicit assembler(const assembly_options& o);
  // An error in the current statement, its cause at `column` of the line.
  void error(int column, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void error_in(int statement, int column, const char* format, ...) __attribute__((format(printf, 4, 5)));
  void report(int statement, int column, const char* format, va_list ap);
  int operand_column(const statement& st, size_t k) const;

  // Expressions (assembler_expressions.cpp).
  // Evaluates operand k of the statement; false (with the error reported)
  // when it fails.
  bool evaluate(const statement& st, size_t k, value& v);
  // The symbol a local reference (1B, 1F) names from the current
  // statement; -1 when there is none.
  int local_symbol(const std::string& reference) const;

  // Reading a line (assembler_lexer.cpp).
  // Splits a line into label, operation and operands; false on an error.
  bool parse_line(statement& st);
  statement_kind operation_of(const std::string& upper_name);

  // Reading the source files (assembler.cpp).
  void read_source(int file, const std::string& text);
  void include(int statement_index);
  int file_named(const std::string& name, const std::string& key);

  // Pass 1: addresses and symbols (assembler.cpp).
  void define(statement& st, symbol_kind kind, octabyte v, bool is_register);
  octabyte byte_list_size(statement& st);
  bool place(statement& st, octabyte alignment, octabyte size);
  void pass_one(statement& st);
  void place_data(statement& st);
  void set_location_directive(statement& st);
  void define_equate(statement& st);
  void allocate_global(statement& st);
  void check_include(statement& st);
  void report_unknown_in_pass1();
  void evaluate_globals();
  octabyte entry_point();

  // Pass 2: operands and encodings (assembler_encoding.cpp).
  bool want_register(const statement& st, int k, byte& out);
  bool want_constant(const statement& st, int k, octabyte max, octabyte& out);
  bool want_either(const statement& st, int k, octabyte max, octabyte& out, bool& is_register);
  bool want_special(const statement& st, int k, byte& out);
  void immediate_too_large(const statement& st, int k, int op, octabyte v);
  bool count_is(const statement& st, int low, int high, const char* wording);
  bool z_field(const statement& st, int k, int& op, byte& z);
  bool relative_field(const statement& st, int k, int& op, tetra& field);
  bool encode(const statement& st, tetra& t);
  bool encode_set(const statement& st, tetra& t);
  bool encode_free_fields(const statement& st, int op, tetra& t);
  bool encode_pop(const statement& st, int op, tetra& t);
  bool encode_save(const statement& st, int op, tetra& t);
  bool encode_unsave(const statement& st, int op, tetra& t);
  bool encode_get(const statement& st, int op, tetra& t);
  bool encode_put(const statement& st, int op, tetra& t);
  bool encode_jump(const statement& st, int op, tetra& t);
  bool encode_wyde_immediate(const statement& st, int op, tetra& t);
  bool encode_branch(const statement& st, int op, tetra& t);
  bool encode_byte_y(const statement& st, int op, tetra& t);
  bool encode_three_fields(const statement& st, int op, tetra& t);
  int float_literal(const statement& st, size_t k, int unit, octabyte& bits);
  bool data_bytes(const statement& st, std::vector<unsigned char>& bytes);
  bool data_operand(const statement& st, size_t k, int unit, std::vector<unsigned char>& bytes);

  // Writing the object file (assembler_object.cpp).
  void put(tetra t);
  void put_address_item(byte kind, octabyte address);
  void set_location(octabyte target);
  void flush();
  bool place_bytes(const statement& st, octabyte address, const std::vector<unsigned char>& bytes);
  void write_fixups(int label);
  void write_fixup(const fixup_request& f, octabyte target);
  void write_preamble();
  void write_postamble(octabyte entry);
  void write_symbol_table();

  // The listing (assembler_object.cpp).
  std::string listing() const;

  void pass_two(statement& st);
  void run(const std::string& text);
};

}  // namespace assembly
