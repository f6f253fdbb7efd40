#!/usr/bin/env bash
# Times whole lattrin runs (median wall time of several runs) on the real structures of
# tests/data/pdb and on synthetic large models. Not a test: it prints a table.
# Usage: bench/run.sh [RUNS]   (builds build/ first when needed)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
scripts/setup.sh build >/dev/null
bin=$PWD/build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp tests/data/pdb/*.pdb "$work"/
"$bin/make_synthetic_model" 10000 200 "P 1" "$work/synth_p1.pdb"
"$bin/make_synthetic_model" 10000 200 "P 4 3 2" "$work/synth_p432.pdb"
"$bin/make_synthetic_model" 5000 200 "P 4 3 2" "$work/synth_if_p432.pdb"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

time_run() {  # label, then the lattrin arguments
  local label=$1
  shift
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    (cd "$work" && "$bin/lattrin" "$@" >/dev/null 2>&1) || true
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
  done
  printf '%-40s %8.3f s\n' "$label" "$(printf '%s\n' "${times[@]}" | median)"
}

echo "median of $runs runs"
for f in 1A1F 1hpv 1tii 3al1; do
  time_run "$f default" "$f.pdb"
  time_run "$f -cA" -cA "$f.pdb"
  time_run "$f -i" -i "$f.pdb"
done
time_run "synthetic 50000 atoms P 1 default" synth_p1.pdb
time_run "synthetic 50000 atoms P 1 -cA" -cA synth_p1.pdb
time_run "synthetic 50000 atoms P 4 3 2 default" synth_p432.pdb
time_run "synthetic 50000 atoms P 4 3 2 -cA" -cA synth_p432.pdb
time_run "synthetic 5000 CAs P 4 3 2 -i" -i synth_if_p432.pdb
