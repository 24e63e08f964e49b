#include "memory/dump.h"

#include <cstdio>

#include "base/fatal.h"

namespace {
const char write_failed_text[] = "Can't write the dump file";
}  // namespace

void dump_tetra(std::FILE* f, tetra t) {
  std::putc(int(t >> 24), f);
  std::putc(int((t >> 16) & 0xFF), f);
  std::putc(int((t >> 8) & 0xFF), f);
  std::putc(int(t & 0xFF), f);
}

namespace {

// The chunk's nonzero octabytes, each run of them after its address.
void dump_chunk(const memory_chunk& chunk, dump_state& dump, std::FILE* out) {
  for (int i = 0; i < chunk_tetras; i += 2) {
    tetra first = chunk.data()[i], second = chunk.data()[i + 1];
    if (first == 0 && second == 0) continue;
    octabyte a = chunk.key + 4 * octabyte(i);
    if (a != dump.dump_expected) {
      if (lo_tetra(dump.dump_expected) != 1) {
        dump_tetra(out, 0);
        dump_tetra(out, 0);
      }
      dump_tetra(out, hi_tetra(a));
      dump_tetra(out, lo_tetra(a));
      dump.dump_expected = a;
    }
    dump_tetra(out, first);
    dump_tetra(out, second);
    dump.dump_expected += 8;
  }
}

}  // namespace

void dump_memory(const memory_state& m, dump_state& dump, std::FILE* out) {
  for_each_chunk(m, [&](const memory_chunk& c) { dump_chunk(c, dump, out); });
}

// A dump that could not be written completely (a full disk, say) is not
// reported as a finished dump: it ends with the panic instead.
void write_memory_dump(const memory_state& m, dump_state& dump, std::FILE*& output) {
  std::FILE* f = output;
  dump.dump_expected = 1;
  dump_memory(m, dump, f);
  dump_tetra(f, 0);
  dump_tetra(f, 0);
  bool failed = std::fflush(f) != 0 || std::ferror(f);
  if (std::fclose(f) != 0) failed = true;
  output = nullptr;
  if (failed) panic(*m.streams, write_failed_text);
  end_run(*m.streams, exit_after_dump);
}
