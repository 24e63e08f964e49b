// The simulator's start-up, steps 1 to 23: from the argument vector to the
// inserted first instruction, then the dump or the run loop.
#include "sim/startup.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "arith/octabyte.h"
#include "core/machine.h"
#include "io/sim_io.h"
#include "memory/dump.h"
#include "memory/loader.h"
#include "memory/memory.h"
#include "shell/window.h"
#include "sim/fatal.h"
#include "sim/host_files.h"
#include "sim/host_memory.h"
#include "sim/options.h"
#include "sim/run_loop.h"

namespace {

const char type_check_failure[] = "Incorrect implementation of type tetra";
const char ring_not_power_of_2[] = "The number of local registers must be a power of 2";
const char no_room_for_ring[] = "No room for the local registers";
const char no_room_for_line_buffer[] = "No room for the source line buffer";
const char object_file_suffix[] = ".qxo";

constexpr int minimum_line_buffer_size = 72;
constexpr int minimum_local_ring_size = 256;

// Plain stores into simulated memory (no breakpoints exist yet).
void store_tetra(octabyte address, tetra value) { find_tetra(address)->value = value; }
void store_octa(octabyte address, octabyte value) {
  store_tetra(address, hi_tetra(value));
  store_tetra(address + 4, lo_tetra(value));
}

// Steps 2 to 5: the options before the program file.
void scan_command_line() {
  startup.program_name = startup.arg_vector[0];
  int k = 1;
  for (; k < arg_vector_slots && startup.arg_vector[k] && startup.arg_vector[k][0] == '-'; k++)
    scan_option(startup.arg_vector[k] + 1, true);
  if (k >= arg_vector_slots || !startup.arg_vector[k]) scan_option("?", true);
  startup.first_program_arg = k;
  startup.arg_count -= k;
}

// Step 8: the name as typed, then with ".qxo" appended (a folder is
// not an object file).
std::FILE* open_object_file(const char* name) {
  if (std::FILE* f = open_for_reading(name, "rb")) return f;
  std::string suffixed = std::string(name) + object_file_suffix;
  if (std::FILE* f = open_for_reading(suffixed.c_str(), "rb")) return f;
  cannot_open_object_file(name, suffixed.c_str());
}

// Step 10: the parts of the start context that the loader does not store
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
  startup.line_buffer_length = std::size_t(options.line_buffer_size) + 1;
  if (!reserve_host_memory(startup.line_buffer_length)) panic(no_room_for_line_buffer);
  startup.line_buffer = static_cast<char*>(std::calloc(startup.line_buffer_length, 1));
  if (!startup.line_buffer) panic(no_room_for_line_buffer);
}

void set_special_registers() {
  machine.g[rK] = 0xffffffffffffffff;
  machine.g[rN] = 0x010001003a12cf0e;
  machine.g[rT] = 0x8000000500000000;
  machine.g[rTT] = 0x8000000600000000;
  machine.g[rV] = 0x369c200400000000;
}

void allocate_ring() {
  if (options.local_ring_size < minimum_local_ring_size)
    options.local_ring_size = minimum_local_ring_size;
  tetra size = tetra(options.local_ring_size);
  tetra mask = size - 1;
  if (size & mask) panic(ring_not_power_of_2);
  if (!reserve_host_memory(std::size_t(size) * sizeof(octabyte))) panic(no_room_for_ring);
  octabyte* ring = static_cast<octabyte*>(std::calloc(size, sizeof(octabyte)));
  if (!ring) panic(no_room_for_ring);
  machine.l = ring;
  machine.local_ring_size = int(size);
  machine.local_ring_mask = mask;
}

// Step 19: argc/argv in Pool_Segment. String addresses change only in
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

void start_up() {
  sim_file_init();                                                       // 1
  scan_command_line();                                                   // 2-5
  if (hi_tetra(oct_shift_left(0xffffffffffffffff, 1)) != 0xffffffff)     // 6
    panic(type_check_failure);
  memory_chunk* root = allocate_chunk();                                 // 7
  root->key = argument_image_address;
  memory.memory_root = memory.last_chunk = root;
  std::FILE* object_file = open_object_file(startup.arg_vector[startup.first_program_arg]);  // 8
  loader.load_location = 0;                                              // 9
  cycle.current_file = -1;
  cycle.current_line = 0;
  load_object_file(object_file);
  build_start_context(loader.G);                                         // 10
  std::fclose(object_file);                                              // 11
  cycle.current_line = 0;
  allocate_line_buffer();                                                // 12
  set_special_registers();                                               // 13
  allocate_ring();                                                       // 14
  arith.rounding_mode = 4;                                               // 15
  clear_frame_bits();                                                    // 16
  std::signal(SIGINT, on_interrupt);                                     // 17
  install_termination_handlers();
  window.memory_ready_event.signal();                                    // 18
  build_argument_image();                                                // 19
  if (find_tetra(0x90)->value != 0) cycle.next_address = 0x90;           // 20
  cycle.resuming = true;                                                 // 21
  cycle.resume_kind = 0;
  machine.g[rX] = with_lo(machine.g[rX], start_instruction);
}

void simulator_main() {
  start_up();
  if (options.dump_output) write_memory_dump();                          // 22
  run_loop();                                                            // 23
}
