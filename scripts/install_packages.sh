#!/usr/bin/env bash
# Installs Debian packages through apt-get, as root or with sudo: the packages named on the
# command line and, after --build-tools, whichever of the suite's build tools is missing (CMake,
# g++, Ninja, GoogleTest). Installs nothing when nothing is wanted.
# Usage: scripts/install_packages.sh [--build-tools] [PACKAGE ...]
set -euo pipefail

needed=()
if [ "${1:-}" = "--build-tools" ]; then
  shift
  command -v cmake >/dev/null 2>&1 || needed+=(cmake)
  command -v g++ >/dev/null 2>&1 || needed+=(g++)
  command -v ninja >/dev/null 2>&1 || needed+=(ninja-build)
  [ -f /usr/include/gtest/gtest.h ] || needed+=(libgtest-dev)
fi
needed+=("$@")
[ ${#needed[@]} -gt 0 ] || exit 0

echo "Installing: ${needed[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${needed[@]}"
