#!/bin/sh
# Compares the simulator's speed with two interpretive peers on a loop of
# the same shape: the PDP-11 simulator of Debian's simh package, and the
# virtual machine of Lua 5.4 (Debian's lua5.4).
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
#
# Lua's is a numeric for loop over integers whose body is an add, an
# exclusive or and a shift left, which luac5.4 -l lists as
#
#   ADDI  1 1 3     MMBINI 1 3 6 0
#   BXOR  2 2 1     MMBIN  2 1 15
#   SHRI  3 2 -1    MMBINI 2 1 16 0     (a shift left by 1 is SHRI by -1)
#   FORLOOP 4 7
#
# where each MMBIN is skipped when the operands are integers: four VM
# instructions an iteration. The count is taken from that listing: the
# instructions before the loop, the body less its MMBINs times the
# iterations, and the RETURN.
#
# Each round runs ours and both peers, ours first in one round and last
# in the next; the lines printed are the medians over the rounds (default
# 5) of our time per instruction divided by each peer's, so below 1 means
# we are faster. Each run is about 10^8 instructions, so start-up is a
# small part. Installs simh and lua5.4 with apt-get when pdp11 or lua5.4
# is missing (needs root).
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
# install COMMAND PACKAGE: installs PACKAGE when COMMAND is missing.
install() {
  if ! command -v "$1" > /dev/null 2>&1; then
    echo "peer: installing $2 for its $1" >&2
    apt-get install -y "$2" > /dev/null || {
      apt-get update > /dev/null && apt-get install -y "$2" > /dev/null
    } || {
      echo "peer: could not install $2" >&2
      exit 1
    }
  fi
}
install pdp11 simh
install lua5.4 lua5.4
RARIZAV_HEADLESS=1
export RARIZAV_HEADLESS

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

our_iterations=${PEER_OUR_ITERATIONS:-20000000}   # 5 instructions each
peer_outer=${PEER_OUTER:-500}                      # 196607 instructions each
lua_iterations=${PEER_LUA_ITERATIONS:-25000000}    # 4 instructions each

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

cat > "$work/loop.lua" << 'EOF'
local n = tonumber(arg[1])
local a, b, c = 0, 0, 0
for i = 1, n do
  a = a + 3
  b = b ~ a
  c = b << 1
end
EOF
# The VM instructions of a run, from the listing (see above).
lua_count=$(luac5.4 -l -p "$work/loop.lua" | awk -v n="$lua_iterations" '
  $1 ~ /^[0-9]+$/ && NF >= 3 {
    op = $3
    if (op == "FORPREP") { before++; inside = 1; next }
    if (!inside && !after) { before++; next }
    if (after) { rest++; next }
    if (op ~ /^MMBIN/) next
    body++
    if (op == "FORLOOP") { inside = 0; after = 1 }
  }
  END { if (body != 4) exit 1; printf "%.0f\n", before + n * body + rest }') || {
  echo "peer: the Lua loop does not list as four instructions an iteration:" >&2
  luac5.4 -l -p "$work/loop.lua" >&2
  exit 1
}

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
run_lua() { lua5.4 "$work/loop.lua" "$lua_iterations" > /dev/null; }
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
    c=$(timed run_lua)
  else
    c=$(timed run_lua)
    b=$(timed run_theirs)
    a=$(timed run_ours)
  fi
  echo "$a $b $c" >> "$work/pairs"
  pair=$((pair + 1))
done

awk -v n="$ours" -v m="$theirs" -v l="$lua_count" '
  {
    ours[NR] = $1; theirs[NR] = $2; lua[NR] = $3
    ratio[NR] = ($1 / n) / ($2 / m); lua_ratio[NR] = ($1 / n) / ($3 / l)
  }
  function median(v, k,   i, j, t) {
    for (i = 2; i <= k; i++)
      for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2
  }
  END {
    k = NR
    r = median(ratio, k); rl = median(lua_ratio, k)
    a = median(ours, k); b = median(theirs, k); c = median(lua, k)
    printf "ours:  %12d instructions in %.3f s (median): %.2f ns per instruction\n", n, a, a / n * 1e9
    printf "pdp11: %12d instructions in %.3f s (median): %.2f ns per instruction\n", m, b, b / m * 1e9
    printf "lua:   %12d instructions in %.3f s (median): %.2f ns per instruction\n", l, c, c / l * 1e9
    printf "our time per instruction over the pdp11'"'"'s: %.2f (median of %d rounds)\n", r, k
    printf "our time per instruction over Lua'"'"'s:   %.2f (median of %d rounds)\n", rl, k
  }' "$work/pairs"
