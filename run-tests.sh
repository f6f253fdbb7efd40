#!/usr/bin/env bash
# Builds the suite and runs every test twice: in the optimised build, then in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)

scripts/setup.sh build
(cd build && ctest --output-on-failure -j "$jobs")

scripts/setup.sh build-sanitize -DSUITE_SANITIZE=ON
(cd build-sanitize && ctest --output-on-failure -j "$jobs")
