#!/usr/bin/env bash
# Every benchmark of the suite in one table (not a test): whole-process wall time (median of
# paired runs), peak memory, the yardstick each run is measured against and the ratio.
#   lattrin against `gemmi contact -d 3.74` (Debian's gemmi, installed through apt when
#   missing) on 1tii and on synthetic models in their asymmetric slab, 1 thread and all cores;
#   mirtane's reading of 100 phase files against cat of the same files; whole mirtane cluster
#   runs on generated families (P 1: 8 sets of about 12,000 reflections, 42 x 42 x 89 A to
#   2 A, 3 cycles, direct search on 1 thread and on all cores, -o, -k; the same in
#   P 21 21 21), the direct search's figures given in reflection terms per second.
# Usage: bench/all.sh [RUNS]   (paired runs per line, default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
source bench/timing.sh
needed=()
command -v gemmi >/dev/null 2>&1 || needed+=(gemmi)
[ -x /usr/bin/time ] || needed+=(time)
command -v bc >/dev/null 2>&1 || needed+=(bc)
install_packages "${needed[@]}"
scripts/setup.sh build >/dev/null
bin=$PWD/build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)

# lattrin inputs: the example structure and synthetic models in their asymmetric slab.
mkdir -p "$work/pdb"
cp examples/1tii.pdb "$work/pdb/"
"$bin/make_synthetic_model" 1260 150,150,216,90,90,120 "P 65 2 2" "$work/pdb/hex6300.pdb" 0.0833
"$bin/make_synthetic_model" 212 226 "P 21 3" "$work/pdb/cubic1060.pdb" 0.25
"$bin/make_synthetic_model" 10000 200 "P 1" "$work/pdb/p1_50000.pdb"

# mirtane inputs: generated families.
mkdir -p "$work/read" "$work/p1" "$work/p212121"
(cd "$work/read" && "$bin/tests/make_phase_family" --stem fam --group "P 21 21 21" \
  --cell 80 90 100 90 90 90 --resolution 2.3 --atoms 60 --sets 100 --noise 30 --seed 3 >/dev/null)
for g in p1 p212121; do
  group="P 1"; [ $g = p212121 ] && group="P 21 21 21"
  (cd "$work/$g" && "$bin/tests/make_phase_family" --stem fam --group "$group" \
    --cell 42 42 89 90 90 90 --resolution 2 --atoms 300 --sets 8 --noise 20,30,40,50 \
    --random-sets 2 --shift 0,0,0 --shift 0.5,0,0.5 --shift 0,0.5,0 --missing 0.7 --seed 8 >/dev/null)
done

echo "$(date -u +%Y-%m-%d), $cores cores; $runs paired runs per line"
table_header
for t in 1 "$cores"; do
  for run in "1tii.pdb" "-cA 1tii.pdb" "-i 1tii.pdb" "hex6300.pdb" "-i hex6300.pdb" \
             "cubic1060.pdb" "p1_50000.pdb"; do
    paired_row "lattrin $run, $t thread(s)" "gemmi contact" "$work/pdb" \
      "env SUITE_THREADS=$t $bin/lattrin $run" "gemmi contact -d 3.74 ${run##* }"
  done
done
paired_row "mirtane: read 100 phase files" "cat of the files" "$work/read" \
  "$bin/phase_input_bench fam" "sh -c 'cat fam_*.phs fam_*.lst'"
# Reflection terms of the direct P 1 search: trials x (5 passes over all reflections) per set
# and cycle, as the search's own benchmark counts them; printed as terms per second.
terms=$("$bin/origin_search_bench" 1 | awk '/reflection terms/ {print $5}')
for t in 1 "$cores"; do
  terms_row "mirtane P 1 8 sets 3 cycles, $t thread(s)" "$work/p1" \
    "env SUITE_THREADS=$t $bin/mirtane fam" "$(echo "$terms * 8 * 3" | bc)"
done
single_row "mirtane P 1 -o, $cores threads" "$work/p1" "$bin/mirtane fam -o"
single_row "mirtane P 1 -k, $cores threads" "$work/p1" "$bin/mirtane fam -k"
single_row "mirtane P 21 21 21 8 sets 3 cycles" "$work/p212121" "$bin/mirtane fam"
