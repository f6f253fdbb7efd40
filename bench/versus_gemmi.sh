#!/usr/bin/env bash
# Times lattrin against a general crystal contact search, `gemmi contact -d 3.74` (Debian's
# gemmi, installed through apt when missing), on the example structure and on synthetic models
# placed in the asymmetric slab of their space group. The two programs run in turn, pair by
# pair; the table gives the median wall time of each, the median of the pairwise ratios
# lattrin/gemmi, and the peak resident memory of each. Not a test: it prints a table.
# Usage: [PIN=CPUS] bench/versus_gemmi.sh [PAIRS] [THREADS ...]
#   PAIRS    paired runs per line (default 7)
#   THREADS  lattrin thread counts to time (default: 1 and every processor)
#   PIN      run both programs on these processors only (taskset list, e.g. 0,1 for two cores)
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-7}
shift || true
threads=("$@")
[ ${#threads[@]} -gt 0 ] || threads=(1 "$(nproc)")

source bench/timing.sh
needed=()
command -v gemmi >/dev/null 2>&1 || needed+=(gemmi)
[ -x /usr/bin/time ] || needed+=(time)
[ -z "${PIN:-}" ] || command -v taskset >/dev/null 2>&1 || needed+=(util-linux)
install_packages "${needed[@]}"
scripts/setup.sh build >/dev/null
bin=$PWD/build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp examples/1tii.pdb tests/data/pdb/1A1F.pdb "$work"/
# name, residues (five atoms each), cell, space group, z extent of the model in the cell
"$bin/make_synthetic_model" 1260 150,150,216,90,90,120 "P 65 2 2" "$work/hex6300.pdb" 0.0833
"$bin/make_synthetic_model" 212 226 "P 21 3" "$work/cubic1060.pdb" 0.25
"$bin/make_synthetic_model" 4000 120,130,140,90,100,90 "C 1 2 1" "$work/mono20000.pdb" 0.5
"$bin/make_synthetic_model" 10000 200 "P 1" "$work/p1_50000.pdb"


# One timed run: prints "seconds peak-KiB"; output goes to a file in the work folder. The clock
# is read without starting a process (bash 5), so only the run and its memory meter count.
timed() {
  local start end
  start=$EPOCHREALTIME
  ${PIN:+taskset -c "$PIN"} /usr/bin/time -f %M -o "$work/peak" "$@" >"$work/out" 2>&1 || true
  end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.6f", b - a}') $(tail -1 "$work/peak")"
}

# label, lattrin thread count, structure, then lattrin's options
compare() {
  local label=$1 nthreads=$2 file=$3
  shift 3
  local a=() b=() r=() am=0 bm=0
  (cd "$work" && SUITE_THREADS=$nthreads "$bin/lattrin" "$@" "$file" >/dev/null 2>&1 || true)
  (cd "$work" && gemmi contact -d 3.74 "$file" >/dev/null 2>&1 || true)
  for _ in $(seq "$pairs"); do
    read -r ta ma < <(cd "$work" && SUITE_THREADS=$nthreads timed "$bin/lattrin" "$@" "$file")
    read -r tb mb < <(cd "$work" && timed gemmi contact -d 3.74 "$file")
    a+=("$ta") b+=("$tb")
    r+=("$(awk -v x="$ta" -v y="$tb" 'BEGIN {printf "%.3f", x / y}')")
    ((ma > am)) && am=$ma
    ((mb > bm)) && bm=$mb
  done
  printf '%-30s %7s %9.3f %9.3f %7.2f %9.1f %9.1f\n' "$label" "$nthreads" \
    "$(printf '%s\n' "${a[@]}" | median)" "$(printf '%s\n' "${b[@]}" | median)" \
    "$(printf '%s\n' "${r[@]}" | median)" "$(echo "$am / 1024" | bc -l)" "$(echo "$bm / 1024" | bc -l)"
}

echo "paired runs: $pairs per line; wall times are medians, the ratio the median of the pairs"
[ -z "${PIN:-}" ] || echo "both programs run on processors $PIN only"
printf '%-30s %7s %9s %9s %7s %9s %9s\n' "structure and lattrin mode" threads "lattrin s" "gemmi s" ratio \
  "lat. MiB" "gem. MiB"
for t in "${threads[@]}"; do
  compare "1tii (5684 atoms) default" "$t" 1tii.pdb
  compare "1tii -cA" "$t" 1tii.pdb -cA
  compare "1tii -i" "$t" 1tii.pdb -i
  compare "1A1F (1231 atoms) default" "$t" 1A1F.pdb
  compare "P 65 2 2 6300 atoms default" "$t" hex6300.pdb
  compare "P 65 2 2 6300 atoms -cA" "$t" hex6300.pdb -cA
  compare "P 65 2 2 6300 atoms -i" "$t" hex6300.pdb -i
  compare "P 21 3 1060 atoms default" "$t" cubic1060.pdb
  compare "C 2 20000 atoms default" "$t" mono20000.pdb
  compare "P 1 50000 atoms default" "$t" p1_50000.pdb
done
