#!/bin/sh
# Compares the simulator's speed with an interpretive peer: the PDP-11
# simulator of Debian's simh package, on a loop of the same shape.
#
#   bench/peer.sh [build-dir [pairs]]
#
# Ours is bench/loop.qxs (ADDU, XOR, SLUI, SUBI, PBNZ); the peer's is
#
#   001000  012700 177777   MOV  #177777,R0     inner count 65535
#   001004  060102          ADD  R1,R2
#   001006  060203          ADD  R2,R3
#   001010  077003          SOB  R0,001004
#   001012  077406          SOB  R4,001000      outer count in R4
#   001014  000000          HALT
#
# deposited by a command file, started with "go", and counted with the
# simulator's own "show time" (the instructions it ran, the HALT included).
# Each pair runs ours, then the peer, then swaps the order for the next
# pair; the line printed is the median over the pairs (default 5) of our
# time per instruction divided by the peer's, so below 1 means we are
# faster. Each run is about 10^8 instructions, so start-up is a small part.
# Installs simh with apt-get when pdp11 is missing (needs root).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build"}
pairs=${2:-5}
rarizav="$build/rarizav"
qxoas="$build/qxoas"
for tool in "$rarizav" "$qxoas"; do
  if [ ! -x "$tool" ]; then
    echo "peer: $tool is missing; build the targets rarizav and qxoas first" >&2
    exit 1
  fi
done
case $pairs in
  ''|*[!0-9]*|0)
    echo "peer: the number of pairs must be a positive whole number, not '$pairs'" >&2
    exit 1
    ;;
esac
if ! command -v pdp11 > /dev/null 2>&1; then
  echo "peer: installing simh for its pdp11" >&2
  apt-get install -y simh > /dev/null || {
    apt-get update > /dev/null && apt-get install -y simh > /dev/null
  } || {
    echo "peer: could not install simh" >&2
    exit 1
  }
fi
RARIZAV_HEADLESS=1
export RARIZAV_HEADLESS

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

our_iterations=${PEER_OUR_ITERATIONS:-20000000}   # 5 instructions each
peer_outer=${PEER_OUTER:-500}                      # 196607 instructions each

"$qxoas" -o "$work/loop.qxo" "$here/loop.qxs"
cat > "$work/loop.sim" << EOF
d 1000 012700
d 1002 177777
d 1004 060102
d 1006 060203
d 1010 077003
d 1012 077406
d 1014 000000
d -d R4 $peer_outer
go 1000
show time
quit
EOF

now() { date +%s.%N; }

# Instructions of each, from a run of each.
"$rarizav" -s "$work/loop.qxo" "$our_iterations" > "$work/ours.out"
ours=$(sed -n 's/^  \([0-9]*\) instructions\{0,1\},.*/\1/p' "$work/ours.out" | tail -n 1)
pdp11 "$work/loop.sim" > "$work/peer.out" 2>&1 < /dev/null
theirs=$(sed -n 's/^Time:[[:space:]]*\([0-9]*\).*/\1/p' "$work/peer.out" | tail -n 1)
if [ -z "$ours" ] || [ -z "$theirs" ] || ! grep -q 'HALT instruction' "$work/peer.out"; then
  echo "peer: could not count the instructions of both loops:" >&2
  cat "$work/ours.out" "$work/peer.out" >&2
  exit 1
fi

run_ours() { "$rarizav" "$work/loop.qxo" "$our_iterations" > /dev/null; }
run_theirs() { pdp11 "$work/loop.sim" > /dev/null 2>&1 < /dev/null; }
timed() {
  start=$(now)
  "$@"
  end=$(now)
  echo "$start $end" | awk '{ printf "%.9f\n", $2 - $1 }'
}

: > "$work/pairs"
pair=0
while [ "$pair" -lt "$pairs" ]; do
  if [ $((pair % 2)) = 0 ]; then
    a=$(timed run_ours)
    b=$(timed run_theirs)
  else
    b=$(timed run_theirs)
    a=$(timed run_ours)
  fi
  echo "$a $b" >> "$work/pairs"
  pair=$((pair + 1))
done

awk -v n="$ours" -v m="$theirs" '
  { ours[NR] = $1; theirs[NR] = $2; ratio[NR] = ($1 / n) / ($2 / m) }
  function median(v, k,   i, j, t) {
    for (i = 2; i <= k; i++)
      for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2
  }
  END {
    k = NR
    r = median(ratio, k); a = median(ours, k); b = median(theirs, k)
    printf "ours:  %12d instructions in %.3f s (median): %.2f ns per instruction\n", n, a, a / n * 1e9
    printf "pdp11: %12d instructions in %.3f s (median): %.2f ns per instruction\n", m, b, b / m * 1e9
    printf "our time per instruction over the peer'"'"'s: %.2f (median of %d pairs)\n", r, k
  }' "$work/pairs"
