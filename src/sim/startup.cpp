// The simulator's start-up: from the argument vector to the inserted first
// instruction, then the dump or the run loop. The order of the steps is
// fixed: the standard handles before the options (-f replaces handle 0),
// the memory root before loading, and the frame bits cleared before the
// painter is told that memory is ready.
#include "sim/startup.h"

#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "arith/float.h"
#include "arith/octabyte.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "debugger/names.h"
#include "io/sim_io.h"
#include "memory/dump.h"
#include "memory/loader.h"
#include "memory/memory.h"
#include "memory/qxo_format.h"
#include "platform/platform.h"
#include "base/fatal.h"
#include "base/host_files.h"
#include "base/host_memory.h"
#include "sim/options.h"
#include "platform/process.h"
#include "sim/simulator.h"
#include "trace/listing.h"

namespace {

const char type_check_failure[] = "Incorrect implementation of type tetra";
const char ring_not_power_of_2[] = "The number of local registers must be a power of 2";
const char no_room_for_ring[] = "No room for the local registers";
const char no_room_for_line_buffer[] = "No room for the source line buffer";
const char no_room_for_object_bytes[] = "No room for the object file's bytes";

constexpr int minimum_line_buffer_size = 72;
constexpr char source_file_suffix[] = ".qxs";
constexpr int minimum_local_ring_size = 256;
// The largest power of 2 whose ring size and mask the machine can hold.
constexpr std::int64_t maximum_local_ring_size = std::int64_t(1) << 30;

// Plain stores into simulated memory (no breakpoints exist yet).
void store_tetra(simulator& s, octabyte address, tetra value) { memory_value(s.memory, address) = value; }
void store_octa(simulator& s, octabyte address, octabyte value) {
  store_tetra(s, address, hi_tetra(value));
  store_tetra(s, address + 4, lo_tetra(value));
}

// The options before the program file; the program's own arguments
// follow it (later words beginning with '-' are the program's).
void scan_command_line(simulator& s) {
  startup_state& startup = s.startup;
  startup.program_name = startup.arg_vector[0];
  int k = 1;
  for (; k < arg_vector_slots && startup.arg_vector[k] && startup.arg_vector[k][0] == '-'; k++) {
    if (is_help_request(startup.arg_vector[k])) help_and_end(s);
    scan_option(s, startup.arg_vector[k] + 1, true);
  }
  if (k >= arg_vector_slots || !startup.arg_vector[k]) scan_option(s, "?", true);
  startup.first_program_arg = k;
  startup.arg_count -= k;
}

std::FILE* open_object_file(simulator& s, const char* name) {
  const startup_state& startup = s.startup;
  if (startup.object_in_memory) {
    if (std::FILE* f = open_bytes_for_reading(startup.object_bytes, startup.object_size)) return f;
    panic(s.streams, no_room_for_object_bytes);
  }
  if (std::FILE* f = try_object_file(name)) return f;
  cannot_open_object_file(s.streams, name);
}

// The parts of the start context that the loader does not store
// (it stores the postamble's values from #6000000000000018 on).
void build_start_context(simulator& s, int G) {
  store_tetra(s, start_context_address + 4, tetra(s.startup.arg_count));
  store_octa(s, start_context_address + 8, argument_pointers_address);
  store_tetra(s, start_context_address + 0x14, 2);
  store_tetra(s, start_context_top(G), tetra(G) << 24);
  s.cycle.next_address = s.loader.entry_address;
  s.machine.g[255] = start_context_top(G);
  // The cycle's working threshold and local count; rG and rL themselves
  // receive G and 2 only through the first instruction.
  s.machine.G = G;
  s.machine.L = 0;
}

void allocate_line_buffer(simulator& s) {
  option_state& options = s.options;
  listing_state& listing = s.listing;
  if (options.line_buffer_size < minimum_line_buffer_size)
    options.line_buffer_size = minimum_line_buffer_size;
  listing.line_buffer_length = std::size_t(options.line_buffer_size) + 1;
  if (!reserve_host_memory(s.host_memory, s.streams, listing.line_buffer_length))
    panic(s.streams, no_room_for_line_buffer);
  listing.line_buffer = static_cast<char*>(std::calloc(listing.line_buffer_length, 1));
  if (!listing.line_buffer) panic(s.streams, no_room_for_line_buffer);
}

// The special registers a program finds set at its start; every other
// register starts at zero.
constexpr octabyte initial_rK = 0xffffffffffffffff;  // every interrupt enabled
constexpr octabyte initial_rN = 0x010001003a12cf0e;  // the machine's serial number
constexpr octabyte initial_rT = 0x8000000500000000;  // the trap address
constexpr octabyte initial_rTT = 0x8000000600000000; // the dynamic trap address
constexpr octabyte initial_rV = 0x369c200400000000;  // the virtual translation register

void set_special_registers(machine_state& machine) {
  machine.g[rK] = initial_rK;
  machine.g[rN] = initial_rN;
  machine.g[rT] = initial_rT;
  machine.g[rTT] = initial_rTT;
  machine.g[rV] = initial_rV;
}

void allocate_ring(simulator& s) {
  option_state& options = s.options;
  machine_state& machine = s.machine;
  if (options.local_ring_size < minimum_local_ring_size)
    options.local_ring_size = minimum_local_ring_size;
  const std::int64_t size = options.local_ring_size;
  if (size & (size - 1)) panic(s.streams, ring_not_power_of_2);
  if (size > maximum_local_ring_size) panic(s.streams, no_room_for_ring);
  if (!reserve_host_memory(s.host_memory, s.streams, std::size_t(size) * sizeof(octabyte)))
    panic(s.streams, no_room_for_ring);
  octabyte* ring = static_cast<octabyte*>(std::calloc(std::size_t(size), sizeof(octabyte)));
  if (!ring) panic(s.streams, no_room_for_ring);
  std::free(machine.l);
  machine.l = ring;
  machine.local_ring_size = int(size);
  machine.local_ring_mask = tetra(size - 1);
}

// argc/argv in Pool_Segment. String addresses change only in
// their low tetra.
void build_argument_image(simulator& s) {
  const startup_state& startup = s.startup;
  octabyte pointer = argument_pointers_address;
  octabyte string = with_lo(pointer, lo_tetra(pointer) + 8 * tetra(startup.arg_count + 1));
  for (int i = 0; i < startup.arg_count; i++) {
    const char* arg = startup.arg_vector[startup.first_program_arg + i];
    tetra length = tetra(std::strlen(arg));
    store_octa(s, pointer, string);
    put_sim_bytes(s, arg, length, string);
    pointer += 8;
    string = with_lo(string, lo_tetra(string) + 8 + (length & ~tetra(7)));
  }
  store_octa(s, argument_image_address, string);
}

}  // namespace

const char too_many_arguments_text[] = "Too many command line arguments\n";

void take_words(simulator& s, int count, const char* const* words) {
  startup_state& startup = s.startup;
  if (count > command_line_word_room) {
    std::fflush(s.streams.out);
    print_end_text(s.streams, too_many_arguments_text);
    end_run(s.streams, exit_usage);
  }
  startup.arg_count = 1;
  for (int k = 0; k < count; k++) startup.arg_vector[startup.arg_count++] = words[k];
  startup.arg_vector[startup.arg_count] = nullptr;
}

std::string suffixed_object_name(const char* name) { return std::string(name) + object_file_suffix; }

std::FILE* try_object_file(const char* name) {
  if (std::FILE* f = open_for_reading(name, "rb")) return f;
  return open_for_reading(suffixed_object_name(name).c_str(), "rb");
}

namespace {

// The host's tetra must be exactly 32 bits: shifting all ones left by one
// must leave the high tetra all ones.
void check_tetra_type(simulator& s) {
  if (hi_tetra(oct_shift_left(0xffffffffffffffff, 1)) != 0xffffffff) panic(s.streams, type_check_failure);
}

// The memory root is the first chunk of the pool segment.
void create_memory_root(memory_state& memory) {
  memory_chunk* root = allocate_chunk(memory);
  root->key = pool_segment;
  memory.last_chunk = root;
  index_chunk(memory, root);
}

// A file given as the object file that is a program's source instead:
// text, and named as a source (.qxs) or with a line that labels an
// instruction Main. The file must be the one of the name given, not the
// name with the object file's suffix added, or the hint would name
// another file.
bool is_source(const unsigned char* bytes, std::size_t size, const char* name) {
  for (std::size_t k = 0; k < size; k++) {
    const unsigned char c = bytes[k];
    if ((c < ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 127) return false;
  }
  std::FILE* as_given = open_for_reading(name, "rb");
  if (as_given == nullptr) return false;
  std::fclose(as_given);
  const std::size_t length = std::strlen(name);
  if (length >= 4 && std::strcmp(name + length - 4, source_file_suffix) == 0) return true;
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  for (std::size_t line = 0; line < size; line = text.find('\n', line) + 1) {
    if (text.compare(line, 4, "Main") == 0) {
      std::size_t word = line + 4;
      if (word < size && text[word] == ':') word++;
      const std::size_t blanks = word;
      while (word < size && (text[word] == ' ' || text[word] == '\t')) word++;
      std::size_t end = word;
      while (end < size && std::isalnum((unsigned char)text[end])) end++;
      std::string operation = text.substr(word, end - word);
      for (char& c : operation) c = char(std::toupper((unsigned char)c));
      if (word > blanks || text[blanks - 1] == ':')
        for (const opcode_info& row : opcode_table)
          if (operation == row.name) return true;
    }
    if (text.find('\n', line) == std::string::npos) break;
  }
  return false;
}

void load_program(simulator& s, std::FILE* object_file, const char* name) {
  loader_state& loader = s.loader;
  loader.load_location = 0;
  loader.current_file = -1;
  loader.current_line = 0;
  loader.object_file_name = name;
  // Bytes from memory have no file of their own to look at.
  loader.is_source = s.startup.object_in_memory ? nullptr : is_source;
  load_object_file(s.memory, loader, object_file);
}

// The symbol table after the postamble's values, for the debugger. Only a
// regular file, or the bytes a caller gave, is read on: a pipe could keep
// the run waiting for an end that never comes. The loader has read the
// program already, so whatever follows, or is wrong with it, changes
// nothing else.
void read_symbols(simulator& s, std::FILE* object_file) {
  if (!s.startup.object_in_memory && !status_of_stream(object_file).is_regular) return;
  set_symbols(s.debugger.symbols, read_symbol_table(object_file, std::ftell(object_file)));
}

// The first, resumed, instruction has no source line.
void close_object_file(simulator& s, std::FILE* object_file) {
  std::fclose(object_file);
  s.loader.object_file = nullptr;
  s.cycle.current_line = 0;
}

void choose_entry_point(simulator& s) {
  if (memory_value(s.memory, fixed_entry_address) != 0) s.cycle.next_address = fixed_entry_address;
}

// The cycle first performs UNSAVE $255 taken from rX, which loads the
// start context, and then fetches from next_address; it is not counted.
void arrange_first_instruction(simulator& s) {
  s.cycle.resuming = true;
  s.cycle.resume_kind = 0;
  s.machine.g[rX] = with_lo(s.machine.g[rX], start_instruction);
}

}  // namespace

void start_up(simulator& s) {
  startup_state& startup = s.startup;
  sim_file_init(s);
  scan_command_line(s);
  check_tetra_type(s);
  create_memory_root(s.memory);
  std::FILE* object_file = open_object_file(s, startup.arg_vector[startup.first_program_arg]);
  s.loader.object_file = object_file;
  s.listing.object_file_name = startup.arg_vector[startup.first_program_arg];
  load_program(s, object_file, startup.arg_vector[startup.first_program_arg]);
  build_start_context(s, s.loader.G);
  read_symbols(s, object_file);
  close_object_file(s, object_file);
  allocate_line_buffer(s);
  set_special_registers(s.machine);
  allocate_ring(s);
  s.machine.rounding_mode = round_near;
  if (startup.serve_signals) serve_signals(&s.signals);
  if (startup.memory_ready) startup.memory_ready(s);
  build_argument_image(s);
  choose_entry_point(s);
  arrange_first_instruction(s);
}

void start_run(simulator& s) {
  start_up(s);
  if (s.options.dump_output) write_memory_dump(s.memory, s.dump, s.options.dump_output);
}
