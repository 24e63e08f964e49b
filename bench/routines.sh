#!/bin/sh
# Host instructions per operation of the floating-point routines, from
# callgrind: bench/float_routines runs each routine at two counts, and the
# difference of the host instruction totals over the difference of the
# counts is the cost of one operation with its loop; the line "none" is
# the loop alone, and the last column is the routine less the loop.
#
#   bench/routines.sh [build-dir]
#
# Build the target float_routines first; needs valgrind.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build"}
driver="$build/float_routines"
if [ ! -x "$driver" ]; then
  echo "routines: $driver is missing; build the target float_routines first" >&2
  exit 1
fi
if ! command -v valgrind > /dev/null 2>&1; then
  echo "routines: valgrind is needed" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

short=100000
long=300000
# Host instructions of one run of the driver.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$work/cg" "$driver" "$1" "$2" \
    > /dev/null 2> "$work/err" || {
    cat "$work/err" >&2
    exit 1
  }
  sed -n 's/^summary: *//p' "$work/cg"
}
per_operation() {
  a=$(instructions "$1" "$short")
  b=$(instructions "$1" "$long")
  echo "$a $b" | awk -v s="$short" -v l="$long" '{ printf "%.1f\n", ($2 - $1) / (l - s) }'
}

loop=$(per_operation none)
printf "%-10s %9s %9s\n" routine "with loop" "less loop"
for routine in none unpack pack soft_add soft_mult soft_div soft_sqrt add mult div sqrt; do
  cost=$(per_operation "$routine")
  echo "$routine $cost $loop" | awk '{ printf "%-10s %9.1f %9.1f\n", $1, $2, $2 - $3 }'
done
