// The source listing: the source line of a traced instruction, shown
// before its trace line, with short gaps to the line shown last filled in.
#pragma once

// What the listing showed last. shown_line may be negative: after the
// separator line of a traced stretch it is set below any real line, so
// that the next line listed is shown alone.
struct listing_state {
  int shown_file = -1;
  int shown_line = 0;
  bool said_not_built = false;   // the stand-in's notice was printed
};
extern listing_state listing;

// Lists the line cycle.current_line of file cycle.current_file (which
// must not be 0), after the lines of a short gap since the last one, and
// updates shown_file and shown_line.
void show_source_line();
