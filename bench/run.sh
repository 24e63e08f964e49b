#!/bin/sh
# Measures the simulator's speed on the workloads in bench/.
#
#   bench/run.sh [build-dir [runs]]
#
# Assembles the bench programs with the build's qxoas and prints, for each
# workload: the simulated instructions of its timed run (from the statistics
# line of -s, the low tetra of rU), the median wall-clock seconds of `runs`
# runs (default 1; a shared machine is noisy, so use 5 or more for figures
# worth keeping) and million simulated instructions per second.
#
# When valgrind is installed it also prints host instructions per simulated
# instruction: each workload runs under callgrind at two run lengths, and
# the difference of the host instruction totals is divided by the
# difference of the simulated counts, so that start-up and the end of run
# cancel out. Set BENCH_CALLGRIND=0 to leave this out.
#
# Then the peak resident memory of the 64 MiB walk (every octabyte of
# 64 MiB loaded and stored once), from /usr/bin/time -v when there is one,
# else from VmHWM in /proc, and that less a 64 KiB walk's peak, per byte of
# simulated data.
#
# The traced run is the tight loop under -t with every instruction traced,
# the trace going to /dev/null; its million per second are trace lines.
# Build the targets rarizav and qxoas first.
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
# Never a window, whatever the build.
RARIZAV_HEADLESS=1
export RARIZAV_HEADLESS

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for program in loop globals walk calls copy float recursion; do
  "$qxoas" -o "$work/$program.qxo" "$here/$program.qxs"
done

now() { date +%s.%N; }

# The simulated instruction count of a run with -s; its output is in $1.
count_of() {
  n=$(sed -n 's/^  \([0-9-]*\) instructions\{0,1\},.*/\1/p' "$1" | tail -n 1)
  if [ -z "$n" ]; then
    echo "bench: no statistics line in:" >&2
    cat "$1" >&2
    exit 1
  fi
  echo "$n"
}

# The median of the numbers in file $1, one a line.
median() {
  sort -n "$1" | awk '
    { t[NR] = $1 }
    END { printf "%.6f\n", NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

# Host instructions of one run under callgrind: arguments as for rarizav.
# Its standard output goes to $work/cg.out.
host_instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.data" "$rarizav" "$@" \
    > "$work/cg.out" 2> "$work/cg.err" || {
    echo "bench: callgrind run failed:" >&2
    cat "$work/cg.err" >&2
    exit 1
  }
  sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$work/cg.data" | head -n 1
}

use_callgrind=0
if [ "${BENCH_CALLGRIND:-1}" != 0 ] && command -v valgrind > /dev/null 2>&1; then
  use_callgrind=1
fi

# Host instructions per simulated instruction from two runs of a program
# with the given options and arguments (words separated by commas):
#   per_instruction options program short-arguments long-arguments
per_instruction() {
  opts=$1 program=$2
  # shellcheck disable=SC2046,SC2086
  h1=$(host_instructions -s $opts "$work/$program.qxo" $(words "$3"))
  n1=$(count_of "$work/cg.out")
  # shellcheck disable=SC2046,SC2086
  h2=$(host_instructions -s $opts "$work/$program.qxo" $(words "$4"))
  n2=$(count_of "$work/cg.out")
  echo "$h1 $h2 $n1 $n2" | awk '{ printf "%.1f\n", ($2 - $1) / ($4 - $3) }'
}

# The words of a comma-separated list.
words() { echo "$1" | tr ',' ' '; }

printf '%-10s %12s %9s %9s %12s\n' workload instructions seconds 'M/s' 'host/instr'

# name, program, then the arguments of the timed run and of the two
# callgrind runs, words separated by commas. The traced run is measured
# apart.
while read -r name program timed short long; do
  [ -n "$name" ] || continue
  : > "$work/times"
  run=0
  while [ "$run" -lt "$runs" ]; do
    start=$(now)
    # shellcheck disable=SC2046
    "$rarizav" -s "$work/$program.qxo" $(words "$timed") > "$work/out"
    end=$(now)
    echo "$start $end" | awk '{ printf "%.9f\n", $2 - $1 }' >> "$work/times"
    run=$((run + 1))
  done
  count=$(count_of "$work/out")
  seconds=$(median "$work/times")
  per=-
  if [ "$use_callgrind" = 1 ]; then
    per=$(per_instruction "" "$program" "$short" "$long")
  fi
  echo "$name $count $seconds $per" |
    awk '{ printf "%-10s %12d %9.3f %9.1f %12s\n", $1, $2, $3, $2 / $3 / 1e6, $4 }'
done << 'EOF'
loop      loop      20000000    100000   200000
globals   globals   20000000    100000   200000
walk      walk      2000        10       20
calls     calls     200000      1000     2000
copy      copy      300         2        4
float     float     10000000    50000    100000
recursion recursion 300         2        4
walk64    walk      1,65536     1,1024   1,2048
EOF

# The traced run: every instruction of the tight loop traced, to /dev/null.
# Its instruction count is that of the same run untraced (the trace adds a
# line per instruction and nothing else).
traced_n=1000000
"$rarizav" -s "$work/loop.qxo" "$traced_n" > "$work/out"
count=$(count_of "$work/out")
: > "$work/times"
run=0
while [ "$run" -lt "$runs" ]; do
  start=$(now)
  "$rarizav" -t4000000000 "$work/loop.qxo" "$traced_n" > /dev/null
  end=$(now)
  echo "$start $end" | awk '{ printf "%.9f\n", $2 - $1 }' >> "$work/times"
  run=$((run + 1))
done
seconds=$(median "$work/times")
per=-
if [ "$use_callgrind" = 1 ]; then
  # Without -s here, which would add a statistics line to every trace
  # line; the counts come from untraced runs.
  "$rarizav" -s "$work/loop.qxo" 20000 > "$work/out"
  n1=$(count_of "$work/out")
  "$rarizav" -s "$work/loop.qxo" 40000 > "$work/out"
  n2=$(count_of "$work/out")
  h1=$(host_instructions -t4000000000 "$work/loop.qxo" 20000)
  h2=$(host_instructions -t4000000000 "$work/loop.qxo" 40000)
  per=$(echo "$h1 $h2 $n1 $n2" | awk '{ printf "%.1f\n", ($2 - $1) / ($4 - $3) }')
fi
echo "traced $count $seconds $per" |
  awk '{ printf "%-10s %12d %9.3f %9.1f %12s  (trace lines)\n", $1, $2, $3, $2 / $3 / 1e6, $4 }'

# Peak resident memory, in KiB, of a run: arguments as for rarizav.
peak_kib() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -v "$rarizav" "$@" 2> "$work/time.err" > /dev/null
    sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): *//p' "$work/time.err"
  else
    "$rarizav" "$@" > /dev/null &
    pid=$! peak=0
    while kill -0 "$pid" 2> /dev/null; do
      k=$(sed -n 's/^VmHWM: *\([0-9]*\) kB/\1/p' "/proc/$pid/status" 2> /dev/null || true)
      [ -n "$k" ] && peak=$k
      sleep 0.05
    done
    wait "$pid" || true
    echo "$peak"
  fi
}
small=$(peak_kib "$work/walk.qxo" 1 64)
big=$(peak_kib "$work/walk.qxo" 1 65536)
echo "$small $big" | awk '{
  printf "memory     64 MiB walk: %.1f MiB resident at the peak; %.2f bytes per byte of data beyond a 64 KiB walk\n",
    $2 / 1024, ($2 - $1) * 1024 / (64 * 1048576 - 65536) }'
