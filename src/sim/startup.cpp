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
#include "io/sim_io.h"
#include "memory/dump.h"
#include "memory/loader.h"
#include "memory/memory.h"
#include "platform/platform.h"
#include "base/fatal.h"
#include "base/host_files.h"
#include "base/host_memory.h"
#include "sim/options.h"
#include "sim/run_loop.h"
#include "sim/services.h"
#include "trace/listing.h"

namespace {

const char type_check_failure[] = "Incorrect implementation of type tetra";
const char ring_not_power_of_2[] = "The number of local registers must be a power of 2";
const char no_room_for_ring[] = "No room for the local registers";
const char no_room_for_line_buffer[] = "No room for the source line buffer";

constexpr int minimum_line_buffer_size = 72;
constexpr char source_file_suffix[] = ".qxs";
constexpr int minimum_local_ring_size = 256;
// The largest power of 2 whose ring size and mask the machine can hold.
constexpr std::int64_t maximum_local_ring_size = std::int64_t(1) << 30;

// Plain stores into simulated memory (no breakpoints exist yet).
void store_tetra(octabyte address, tetra value) { memory_value(address) = value; }
void store_octa(octabyte address, octabyte value) {
  store_tetra(address, hi_tetra(value));
  store_tetra(address + 4, lo_tetra(value));
}

// The options before the program file; the program's own arguments
// follow it (later words beginning with '-' are the program's).
void scan_command_line() {
  startup.program_name = startup.arg_vector[0];
  int k = 1;
  for (; k < arg_vector_slots && startup.arg_vector[k] && startup.arg_vector[k][0] == '-'; k++) {
    if (is_help_request(startup.arg_vector[k])) help_and_end();
    scan_option(startup.arg_vector[k] + 1, true);
  }
  if (k >= arg_vector_slots || !startup.arg_vector[k]) scan_option("?", true);
  startup.first_program_arg = k;
  startup.arg_count -= k;
}

std::FILE* open_object_file(const char* name) {
  if (std::FILE* f = try_object_file(name)) return f;
  cannot_open_object_file(name, suffixed_object_name(name).c_str());
}

// The parts of the start context that the loader does not store
// (it stores the postamble's values from #6000000000000018 on).
void build_start_context(int G) {
  store_tetra(start_context_address + 4, tetra(startup.arg_count));
  store_octa(start_context_address + 8, argument_pointers_address);
  store_tetra(start_context_address + 0x14, 2);
  store_tetra(start_context_top(G), tetra(G) << 24);
  cycle.next_address = loader.entry_address;
  machine.g[255] = start_context_top(G);
  // The cycle's working threshold and local count; rG and rL themselves
  // receive G and 2 only through the first instruction.
  machine.G = G;
  machine.L = 0;
}

void allocate_line_buffer() {
  if (options.line_buffer_size < minimum_line_buffer_size)
    options.line_buffer_size = minimum_line_buffer_size;
  listing.line_buffer_length = std::size_t(options.line_buffer_size) + 1;
  if (!reserve_host_memory(listing.line_buffer_length)) panic(no_room_for_line_buffer);
  listing.line_buffer = static_cast<char*>(std::calloc(listing.line_buffer_length, 1));
  if (!listing.line_buffer) panic(no_room_for_line_buffer);
}

// The special registers a program finds set at its start; every other
// register starts at zero.
constexpr octabyte initial_rK = 0xffffffffffffffff;  // every interrupt enabled
constexpr octabyte initial_rN = 0x010001003a12cf0e;  // the machine's serial number
constexpr octabyte initial_rT = 0x8000000500000000;  // the trap address
constexpr octabyte initial_rTT = 0x8000000600000000; // the dynamic trap address
constexpr octabyte initial_rV = 0x369c200400000000;  // the virtual translation register

void set_special_registers() {
  machine.g[rK] = initial_rK;
  machine.g[rN] = initial_rN;
  machine.g[rT] = initial_rT;
  machine.g[rTT] = initial_rTT;
  machine.g[rV] = initial_rV;
}

void allocate_ring() {
  if (options.local_ring_size < minimum_local_ring_size)
    options.local_ring_size = minimum_local_ring_size;
  const std::int64_t size = options.local_ring_size;
  if (size & (size - 1)) panic(ring_not_power_of_2);
  if (size > maximum_local_ring_size) panic(no_room_for_ring);
  if (!reserve_host_memory(std::size_t(size) * sizeof(octabyte))) panic(no_room_for_ring);
  octabyte* ring = static_cast<octabyte*>(std::calloc(std::size_t(size), sizeof(octabyte)));
  if (!ring) panic(no_room_for_ring);
  machine.l = ring;
  machine.local_ring_size = int(size);
  machine.local_ring_mask = tetra(size - 1);
}

// argc/argv in Pool_Segment. String addresses change only in
// their low tetra.
void build_argument_image() {
  octabyte pointer = argument_pointers_address;
  octabyte string = with_lo(pointer, lo_tetra(pointer) + 8 * tetra(startup.arg_count + 1));
  for (int i = 0; i < startup.arg_count; i++) {
    const char* arg = startup.arg_vector[startup.first_program_arg + i];
    tetra length = tetra(std::strlen(arg));
    store_octa(pointer, string);
    put_sim_bytes(arg, length, string);
    pointer += 8;
    string = with_lo(string, lo_tetra(string) + 8 + (length & ~tetra(7)));
  }
  store_octa(argument_image_address, string);
}

}  // namespace

std::string suffixed_object_name(const char* name) { return std::string(name) + object_file_suffix; }

std::FILE* try_object_file(const char* name) {
  if (std::FILE* f = open_for_reading(name, "rb")) return f;
  return open_for_reading(suffixed_object_name(name).c_str(), "rb");
}

namespace {

// The host's tetra must be exactly 32 bits: shifting all ones left by one
// must leave the high tetra all ones.
void check_tetra_type() {
  if (hi_tetra(oct_shift_left(0xffffffffffffffff, 1)) != 0xffffffff) panic(type_check_failure);
}

// The memory root is the first chunk of the pool segment.
void create_memory_root() {
  memory_chunk* root = allocate_chunk();
  root->key = pool_segment;
  memory.last_chunk = root;
  index_chunk(root);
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

void load_program(std::FILE* object_file, const char* name) {
  loader.load_location = 0;
  loader.current_file = -1;
  loader.current_line = 0;
  loader.object_file_name = name;
  loader.is_source = is_source;
  load_object_file(object_file);
}

// The first, resumed, instruction has no source line.
void close_object_file(std::FILE* object_file) {
  std::fclose(object_file);
  cycle.current_line = 0;
}

void choose_entry_point() {
  if (memory_value(fixed_entry_address) != 0) cycle.next_address = fixed_entry_address;
}

// The cycle first performs UNSAVE $255 taken from rX, which loads the
// start context, and then fetches from next_address; it is not counted.
void arrange_first_instruction() {
  cycle.resuming = true;
  cycle.resume_kind = 0;
  machine.g[rX] = with_lo(machine.g[rX], start_instruction);
}

}  // namespace

void start_up() {
  install_services();
  sim_file_init();
  scan_command_line();
  check_tetra_type();
  create_memory_root();
  std::FILE* object_file = open_object_file(startup.arg_vector[startup.first_program_arg]);
  listing.object_file_name = startup.arg_vector[startup.first_program_arg];
  load_program(object_file, startup.arg_vector[startup.first_program_arg]);
  build_start_context(loader.G);
  close_object_file(object_file);
  allocate_line_buffer();
  set_special_registers();
  allocate_ring();
  machine.rounding_mode = round_near;
  install_interrupt_handler(on_interrupt);
  install_termination_handlers();
  if (startup.memory_ready) startup.memory_ready();
  build_argument_image();
  choose_entry_point();
  arrange_first_instruction();
}

void simulator_main() {
  start_up();
  if (options.dump_output) write_memory_dump();
  run_loop();
}
