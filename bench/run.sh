#!/bin/sh
# Measures the simulator's speed in simulated instructions per second.
#
#   bench/run.sh [build-dir]
#
# Assembles the bench programs with the build's qxoas, runs each with -s
# (statistics at the end of the run), takes the instruction count from the
# statistics line (the low tetra of rU) and divides it by the wall-clock
# time of the run. Build the targets rarizav and qxoas first.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build"}
rarizav="$build/rarizav"
qxoas="$build/qxoas"
for tool in "$rarizav" "$qxoas"; do
  if [ ! -x "$tool" ]; then
    echo "bench: $tool is missing; build the targets rarizav and qxoas first" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }

for program in loop recursion; do
  "$qxoas" -o "$work/$program.qxo" "$here/$program.qxs"
  start=$(now)
  "$rarizav" -s "$work/$program.qxo" > "$work/$program.out"
  end=$(now)
  count=$(sed -n 's/^  \([0-9-]*\) instructions\{0,1\},.*/\1/p' "$work/$program.out" | tail -n 1)
  if [ -z "$count" ]; then
    echo "bench: no statistics line from $program:" >&2
    cat "$work/$program.out" >&2
    exit 1
  fi
  awk -v p="$program" -v n="$count" -v s="$start" -v e="$end" 'BEGIN {
    t = e - s
    printf "%-10s %12d instructions in %7.3f s: %7.1f million per second\n", p, n, t, n / t / 1e6
  }'
done
