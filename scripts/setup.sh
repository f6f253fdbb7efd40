#!/usr/bin/env bash
# Installs what the build needs when it is missing (Debian packages) and builds the suite: every
# target, or only the targets named with --target (and what they need).
# Usage: scripts/setup.sh BUILD_DIR [--target NAME ...] [extra cmake arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_packages.sh --build-tools

build_dir=$1
shift
target_option=()
cmake_arguments=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--target" ] && [ $# -ge 2 ]; then
    [ ${#target_option[@]} -gt 0 ] || target_option=(--target)
    target_option+=("$2")
    shift 2
  else
    cmake_arguments+=("$1")
    shift
  fi
done
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${cmake_arguments[@]}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)" "${target_option[@]}"
