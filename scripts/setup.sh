#!/usr/bin/env bash
# Installs what the build needs when it is missing (Debian packages) and builds the suite.
# Usage: scripts/setup.sh BUILD_DIR [extra cmake arguments]
set -euo pipefail
cd "$(dirname "$0")/.."

needed=()
command -v cmake >/dev/null 2>&1 || needed+=(cmake)
command -v g++ >/dev/null 2>&1 || needed+=(g++)
command -v ninja >/dev/null 2>&1 || needed+=(ninja-build)
[ -f /usr/include/gtest/gtest.h ] || needed+=(libgtest-dev)
if [ ${#needed[@]} -gt 0 ]; then
  echo "Installing: ${needed[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${needed[@]}"
fi

build_dir=$1
shift
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
