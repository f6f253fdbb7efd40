#!/usr/bin/env bash
# Builds the suite and runs the programs on the bundled example data in examples/.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh build
cd examples
echo "== lattrin 1tii.pdb (clash and cis-proline search)"
../build/lattrin 1tii.pdb
echo "== written: 1tiipack.pdb ($(wc -l < 1tiipack.pdb) records)"
