// The profile is not built yet: this placeholder says so when called.
#include "trace/profile.h"

#include <cstdio>

#include "core/machine.h"
#include "sim/options.h"
#include "trace/listing.h"

profile_state profile;

namespace {
const char not_built_text[] = "rarizav: the profile is not built yet\n";
}  // namespace

void reset_listing_for_profile() {
  cycle.current_file = -1;
  listing.shown_file = -1;
  cycle.current_line = 0;
  listing.shown_line = 0;
  options.list_gap_limit = options.profile_list_gap;
  options.source_listing = options.profile_listing;
  profile.last_printed_address = 0xffffffffffffffff;
}

void print_profile(memory_chunk*) {
  std::fflush(stdout);
  std::fputs(not_built_text, stderr);
}
