#!/bin/sh
# Measures the simulator's speed in simulated instructions per second.
#
#   bench/run.sh [build-dir [runs]]
#
# Assembles the bench programs with the build's qxoas, runs each with -s
# (statistics at the end of the run), takes the instruction count from the
# statistics line (the low tetra of rU) and divides it by the wall-clock
# time of the run. With a number of runs (default 1), each program runs
# that many times and the line reports the median time; a shared machine
# is noisy, so use 5 or more for figures worth keeping. Build the targets
# rarizav and qxoas first.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build"}
runs=${2:-1}
rarizav="$build/rarizav"
qxoas="$build/qxoas"
for tool in "$rarizav" "$qxoas"; do
  if [ ! -x "$tool" ]; then
    echo "bench: $tool is missing; build the targets rarizav and qxoas first" >&2
    exit 1
  fi
done
case $runs in
  ''|*[!0-9]*|0)
    echo "bench: the number of runs must be a positive whole number, not '$runs'" >&2
    exit 1
    ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }

for program in loop recursion; do
  "$qxoas" -o "$work/$program.qxo" "$here/$program.qxs"
  : > "$work/$program.times"
  run=0
  while [ "$run" -lt "$runs" ]; do
    start=$(now)
    "$rarizav" -s "$work/$program.qxo" > "$work/$program.out"
    end=$(now)
    echo "$start $end" | awk '{ printf "%.9f\n", $2 - $1 }' >> "$work/$program.times"
    run=$((run + 1))
  done
  count=$(sed -n 's/^  \([0-9-]*\) instructions\{0,1\},.*/\1/p' "$work/$program.out" | tail -n 1)
  if [ -z "$count" ]; then
    echo "bench: no statistics line from $program:" >&2
    cat "$work/$program.out" >&2
    exit 1
  fi
  # The median time: the middle one, or the mean of the middle two.
  sort -n "$work/$program.times" | awk -v p="$program" -v n="$count" '
    { t[NR] = $1 }
    END {
      m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
      printf "%-10s %12d instructions in %7.3f s: %7.1f million per second\n", p, n, m, n / m / 1e6
    }'
done
