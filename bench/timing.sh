# Helpers for the benchmark scripts (sourced): missing packages, whole-process wall time and peak memory
# through /usr/bin/time, medians over $runs runs, paired runs against a yardstick command.
# Installs the Debian packages named, quietly.
install_packages() { scripts/install_packages.sh "$@" >/dev/null; }

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Wall seconds and peak KB of one run of a command in a folder: "seconds kilobytes". The clock
# is read by the shell itself (bash 5), to the microsecond.
measure() {  # folder, command line
  local start end
  start=$EPOCHREALTIME
  (cd "$1" && /usr/bin/time -f "%M" -o "$timing_file" sh -c "$2 >/dev/null 2>&1" || true)
  end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.6f", b - a}') $(tail -1 "$timing_file")"
}
timing_file=$(mktemp)

table_header() {
  printf '%-46s %9s %9s  %-26s %9s\n' "run" "median s" "peak MB" "yardstick" "ratio"
}

# A command timed alone: its median wall time and peak memory.
single_row() {  # label, folder, command
  local times=() mems=() t m
  for _ in $(seq "$runs"); do
    read -r t m < <(measure "$2" "$3")
    times+=("$t"); mems+=("$m")
  done
  printf '%-46s %9.3f %9.1f  %-26s %9s\n' "$1" "$(printf '%s\n' "${times[@]}" | median)" \
    "$(echo "$(printf '%s\n' "${mems[@]}" | median) / 1024" | bc -l)" "-" "-"
}

# A command timed alone, its yardstick a number of work units: units per second.
terms_row() {  # label, folder, command, units
  local times=() mems=() t m
  for _ in $(seq "$runs"); do
    read -r t m < <(measure "$2" "$3")
    times+=("$t"); mems+=("$m")
  done
  local median_time
  median_time=$(printf '%s\n' "${times[@]}" | median)
  printf '%-46s %9.3f %9.1f  %-26s %9.2e\n' "$1" "$median_time" \
    "$(echo "$(printf '%s\n' "${mems[@]}" | median) / 1024" | bc -l)" \
    "~$(printf '%.3g' "$4") terms: terms/s" "$(echo "$4 / $median_time" | bc -l)"
}

# A command and its yardstick in turn, A B A B ...: medians of A, and of the ratios A/B.
paired_row() {  # label, yardstick label, folder, command, yardstick command
  local times=() mems=() ratios=() ytimes=() t m y
  for _ in $(seq "$runs"); do
    read -r t m < <(measure "$3" "$4")
    read -r y _ < <(measure "$3" "$5")
    times+=("$t"); mems+=("$m"); ytimes+=("$y")
    ratios+=("$(echo "$t / ($y + 0.001)" | bc -l)")
  done
  printf '%-46s %9.3f %9.1f  %-26s %9.2f\n' "$1" "$(printf '%s\n' "${times[@]}" | median)" \
    "$(echo "$(printf '%s\n' "${mems[@]}" | median) / 1024" | bc -l)" \
    "$2 $(printf '%.3f' "$(printf '%s\n' "${ytimes[@]}" | median)") s" \
    "$(printf '%s\n' "${ratios[@]}" | median)"
}
