#include "memory/dump.h"

#include <cstdio>

#include "base/fatal.h"
#include "base/options.h"

dump_state dump;

namespace {
const char write_failed_text[] = "Can't write the dump file";
}  // namespace

void dump_tetra(tetra t) {
  std::FILE* f = options.dump_output;
  std::putc(int(t >> 24), f);
  std::putc(int((t >> 16) & 0xFF), f);
  std::putc(int((t >> 8) & 0xFF), f);
  std::putc(int(t & 0xFF), f);
}

namespace {

// The chunk's nonzero octabytes, each run of them after its address.
void dump_chunk(const memory_chunk& chunk) {
  for (int i = 0; i < chunk_tetras; i += 2) {
    tetra first = chunk.data[i], second = chunk.data[i + 1];
    if (first == 0 && second == 0) continue;
    octabyte a = chunk.key + 4 * octabyte(i);
    if (a != dump.dump_expected) {
      if (lo_tetra(dump.dump_expected) != 1) {
        dump_tetra(0);
        dump_tetra(0);
      }
      dump_tetra(hi_tetra(a));
      dump_tetra(lo_tetra(a));
      dump.dump_expected = a;
    }
    dump_tetra(first);
    dump_tetra(second);
    dump.dump_expected += 8;
  }
}

}  // namespace

void dump_memory() { for_each_chunk(dump_chunk); }

// A dump that could not be written completely (a full disk, say) is not
// reported as a finished dump: it ends with the panic instead.
void write_memory_dump() {
  dump.dump_expected = 1;
  dump_memory();
  dump_tetra(0);
  dump_tetra(0);
  std::FILE* f = options.dump_output;
  bool failed = std::fflush(f) != 0 || std::ferror(f);
  if (std::fclose(f) != 0) failed = true;
  options.dump_output = nullptr;
  if (failed) panic(write_failed_text);
  end_process(exit_after_dump);
}
