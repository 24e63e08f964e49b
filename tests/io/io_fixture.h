// A fresh simulated machine for the I/O tests: a new simulator with memory
// rooted as at start-up, the handle table initialised, and helpers that
// reach simulated memory through find_tetra alone, independently of the
// copy routines. The primitives are called on the fixture's simulator
// under their own names.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/machine.h"
#include "fresh_simulator.h"
#include "io/sim_io.h"
#include "memory/memory.h"
#include "run.h"
#include "sim/options.h"

// An octabyte's two's-complement negative, as the primitives return it.
constexpr octabyte minus(octabyte n) { return 0 - n; }

struct io_test : ::testing::Test, with_simulator {
  temp_dir dir;
  std::FILE* console_file = nullptr;

  void SetUp() override {
    machine_setup::add_memory_root(memory);
    sim_file_init();
  }
  void TearDown() override {
    if (console_file) std::fclose(console_file);
  }

  void poke_bytes(octabyte address, const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); i++) store_byte(address + i, byte(bytes[i]));
  }
  std::string peek_bytes(octabyte address, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; i++) s += char(byte_at(address + i));
    return s;
  }

  // Makes the console read `text` instead of the host's standard input.
  void console_reads(const std::string& text) {
    if (console_file) std::fclose(console_file);
    write_file(dir.file("console"), text);
    console_file = std::fopen(dir.file("console").c_str(), "rb");
    ASSERT_NE(console_file, nullptr);
    io = io_state{};
    sim.streams.in = console_file;
    sim_file_init();
  }

  // Places a zero-terminated name in simulated memory and opens it.
  octabyte open(byte handle, const std::string& path, octabyte mode,
                octabyte name_address = data_segment + 0x10000) {
    poke_bytes(name_address, path + std::string(1, '\0'));
    return Fopen(handle, name_address, mode);
  }

  // The I/O layer's entries on this simulator.
  void sim_file_init() { ::sim_file_init(sim); }
  void sim_file_substitute_stdin(std::FILE* f) { ::sim_file_substitute_stdin(sim, f); }
  int stdin_char() { return ::stdin_char(sim); }
  octabyte Fopen(byte h, octabyte name, octabyte mode) { return ::Fopen(sim, h, name, mode); }
  octabyte Fclose(byte h) { return ::Fclose(sim, h); }
  octabyte Fread(byte h, octabyte buffer, octabyte size) { return ::Fread(sim, h, buffer, size); }
  octabyte Fgets(byte h, octabyte buffer, octabyte size) { return ::Fgets(sim, h, buffer, size); }
  octabyte Fgetws(byte h, octabyte buffer, octabyte size) { return ::Fgetws(sim, h, buffer, size); }
  octabyte Fwrite(byte h, octabyte buffer, octabyte size) { return ::Fwrite(sim, h, buffer, size); }
  octabyte Fputs(byte h, octabyte string) { return ::Fputs(sim, h, string); }
  octabyte Fputws(byte h, octabyte string) { return ::Fputws(sim, h, string); }
  octabyte Fseek(byte h, octabyte offset) { return ::Fseek(sim, h, offset); }
  octabyte Ftell(byte h) { return ::Ftell(sim, h); }
  int get_sim_string(char* buffer, int size, octabyte address, int kind) {
    return ::get_sim_string(sim, buffer, size, address, kind);
  }
  void put_sim_bytes(const char* buffer, octabyte n, octabyte address) {
    ::put_sim_bytes(sim, buffer, n, address);
  }
  octabyte perform_trap_primitive(int number, byte handle, octabyte first, octabyte second) {
    return ::perform_trap_primitive(sim, number, handle, first, second);
  }
};
