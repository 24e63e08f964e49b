// The profile: an in-order walk of the memory tree that prints each
// executed tetra, after its source line when the listing is on.
#include "trace/profile.h"

#include <cstdio>

#include "core/machine.h"
#include "core/opcodes.h"
#include "trace/listing.h"
#include "trace/simulator_trace.h"

namespace {

// Everything the profile prints. The count is unsigned: a tetra may run
// more than 2^31 times.
const char skipped_line[] = "         0.        ...\n";
const char tetra_line[] = "%10u. %08x%08x: %08x (%s)\n";

void print_chunk(simulator_trace& s, const memory_chunk& chunk) {
  listing_state& listing = s.listing;
  profile_state& profile = s.profile;
  if (chunk.book == nullptr) return;
  for (int i = 0; i < chunk_tetras; i++) {
    const memory_tetra& t = chunk.book[i];
    if (t.count == 0) continue;
    const octabyte address = chunk.key + 4 * octabyte(i);
    listing.line_printed = false;
    if (listing.on && t.line != 0) {
      show_source_line(s, t.file, t.line);
    }
    if (!listing.line_printed && address != profile.last_printed_address && profile.profile_printed)
      std::fputs(skipped_line, s.streams.out);
    const tetra value = chunk.data()[i];
    std::fprintf(s.streams.out, tetra_line, t.count, hi_tetra(address), lo_tetra(address), value,
                opcode_table[value >> 24].name);
    profile.last_printed_address = address + 4;
    profile.profile_printed = true;
  }
}

}  // namespace

void reset_listing_for_profile(simulator_trace& s) {
  cycle_state& cycle = s.cycle;
  listing_state& listing = s.listing;
  profile_state& profile = s.profile;
  cycle.current_file = -1;
  listing.shown_file = -1;
  cycle.current_line = 0;
  listing.shown_line = 0;
  listing.gap_limit = profile.gap_limit;
  listing.on = profile.listing_on;
  profile.last_printed_address = 0xffffffffffffffff;
  profile.profile_printed = false;
}

void print_profile(simulator_trace& s) {
  for_each_chunk(s.memory, [&](const memory_chunk& c) { print_chunk(s, c); });
}
