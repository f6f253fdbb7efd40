#!/usr/bin/env bash
# Times mirtane (not a test; prints a table): reading 100 phase files of about 30,000
# reflections against cat of the same files, and whole cluster runs on generated families:
# P 1 (8 sets, about 12,000 reflections each, 42 x 42 x 89 A to 2 A, 3 cycles) with the direct
# search on 1 thread and on all cores, and with -o and -k; the same family in P 21 21 21.
# Usage: bench/mirtane.sh [RUNS]   (builds build/ first when needed)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
scripts/setup.sh build >/dev/null
bin=$PWD/build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source bench/timing.sh

mkdir -p "$work/read" "$work/p1" "$work/p212121"
(cd "$work/read" && "$bin/tests/make_phase_family" --stem fam --group "P 21 21 21" \
  --cell 80 90 100 90 90 90 --resolution 2.3 --atoms 60 --sets 100 --noise 30 --seed 3 >/dev/null)
for g in p1 p212121; do
  group="P 1"; [ $g = p212121 ] && group="P 21 21 21"
  (cd "$work/$g" && "$bin/tests/make_phase_family" --stem fam --group "$group" \
    --cell 42 42 89 90 90 90 --resolution 2 --atoms 300 --sets 8 --noise 20,30,40,50 \
    --random-sets 2 --shift 0,0,0 --shift 0.5,0,0.5 --shift 0,0.5,0 --missing 0.7 --seed 8 >/dev/null)
done

table_header
paired_row "mirtane: read 100 phase files" "cat of the files" "$work/read" \
  "$bin/phase_input_bench fam" "sh -c 'cat fam_*.phs fam_*.lst'"
single_row "mirtane P 1, 8 sets, 3 cycles, 1 thread" "$work/p1" "env SUITE_THREADS=1 $bin/mirtane fam"
single_row "mirtane P 1, 8 sets, 3 cycles, all cores" "$work/p1" "$bin/mirtane fam"
single_row "mirtane P 1 -o, all cores" "$work/p1" "$bin/mirtane fam -o"
single_row "mirtane P 1 -k, all cores" "$work/p1" "$bin/mirtane fam -k"
single_row "mirtane P 21 21 21, 8 sets, 3 cycles" "$work/p212121" "$bin/mirtane fam"
