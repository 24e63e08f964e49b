// The source listing is not built yet: this stand-in says so on standard
// error, once per run, the first time a line would be listed, and lists
// nothing.
#include "trace/listing.h"

#include <cstdio>

listing_state listing;

namespace {
const char not_built_text[] = "rarizav: source listing is not built yet\n";
}  // namespace

void show_source_line() {
  if (listing.said_not_built) return;
  std::fflush(stdout);
  std::fputs(not_built_text, stderr);
  listing.said_not_built = true;
}
