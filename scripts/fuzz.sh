#!/usr/bin/env bash
# Fuzzes one reader of the suite with libFuzzer, then merges what it found into the target's
# committed corpus, minimised.
# Usage: scripts/fuzz.sh TARGET [SECONDS]   (TARGET: a name from fuzz/*_fuzz.cpp; default 300 s)
# Environment: FUZZ_MAX_LEN (largest input tried, default 2048 bytes), FUZZ_JOBS (build jobs,
# default 4), FUZZ_ARGS (further libFuzzer options).
# Installs Debian's clang and its fuzzer runtime when missing; builds in build-fuzz/ with
# AddressSanitizer and UndefinedBehaviorSanitizer. Crash inputs land in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || [ ! -f "fuzz/$1_fuzz.cpp" ]; then
  echo "Usage: scripts/fuzz.sh TARGET [SECONDS]; targets:" \
    "$(cd fuzz && ls ./*_fuzz.cpp | sed 's|^\./||; s|_fuzz\.cpp$||' | tr '\n' ' ')" >&2
  exit 1
fi
target=$1
seconds=${2:-300}
max_len=${FUZZ_MAX_LEN:-2048}
jobs=${FUZZ_JOBS:-4}

fuzzer_runtime_present() {
  command -v clang++ >/dev/null 2>&1 &&
    find "$(clang++ -print-resource-dir)" -name 'libclang_rt.fuzzer-*.a' 2>/dev/null | grep -q .
}
fuzzer=()
fuzzer_runtime_present || fuzzer=(clang libclang-rt-dev)
scripts/install_packages.sh --build-tools "${fuzzer[@]}"

build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DSUITE_FUZZ=ON -DSUITE_SANITIZE=ON >/dev/null
cmake --build "$build" --target "${target}_fuzz" -j "$jobs"

corpus=fuzz/corpus/$target
work=$build/work/$target
artifacts=$build/artifacts/$target/
mkdir -p "$corpus" "$work" "$artifacts"
dictionary=()
[ -f "fuzz/$target.dict" ] && dictionary=(-dict="fuzz/$target.dict")
binary=$build/fuzz/${target}_fuzz

# Fuzz from the committed corpus; new inputs go to the work folder. Standard output (the
# programs' lines) is closed; reports come on standard error.
status=0
"$binary" "$work" "$corpus" "${dictionary[@]}" -max_total_time="$seconds" -max_len="$max_len" \
  -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 -use_value_profile=1 -close_fd_mask=1 \
  -artifact_prefix="$artifacts" -print_final_stats=1 ${FUZZ_ARGS:-} || status=$?

# Minimise: the smallest set of inputs, old and new, that keeps every feature, replaces the
# committed corpus. Inputs named regression_* (each once a finding) always stay, by name.
merged=$build/merged/$target
rm -rf "$merged"
mkdir -p "$merged"
"$binary" -merge=1 -close_fd_mask=1 "$merged" "$corpus" "$work" 2>&1 |
  grep -E "MERGE-OUTER: [0-9]+ new files" || true
find "$corpus" -maxdepth 1 -type f ! -name 'regression_*' -delete
cp "$merged"/* "$corpus"/
echo "Corpus $corpus: $(ls "$corpus" | wc -l) files, $(du -sk "$corpus" | cut -f1) KiB"
"$binary" -runs=0 -close_fd_mask=1 "$corpus" 2>&1 | grep -E "INITED|DONE" || true
exit $status
