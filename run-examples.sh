#!/usr/bin/env bash
# Builds the three programs (only them: the tests, fuzz replays and timing aids are left to
# run-tests.sh, which builds them in the same build/) and runs them on the example data in
# examples/.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh build --target lattrin --target bourvel --target mirtane
cd examples
echo "== lattrin 1tii.pdb (clash and cis-proline search)"
../build/lattrin 1tii.pdb
echo "== lattrin -cA -d8 1tii.pdb (close neighbours of chain A)"
../build/lattrin -cA -d8 1tii.pdb
echo "== lattrin -i 1tii.pdb (interfaces between symmetry copies; listing in 1tii_interfaces.txt)"
../build/lattrin -i 1tii.pdb > 1tii_interfaces.txt
head -20 1tii_interfaces.txt
echo "... ($(grep -c 'Interface contact' 1tii_interfaces.txt) contacts)"
echo "== bourvel 1tii.pdb 1tii_d30.seq (thread chain D's first 30 residues)"
../build/bourvel 1tii.pdb 1tii_d30.seq > 1tii_threading.txt
tail -6 1tii_threading.txt
echo "== written: $(ls *pack.pdb *sym.pdb *seq1.pdb | tr '\n' ' ')"
cd phases
echo "== mirtane tii (six trial phase sets of 1tii at 6 A: four with 20-50 degrees of phase noise,"
echo "   two at the origin 0,0,1/2, two random; wMPD is each set's weighted mean phase difference"
echo "   to the cluster after its origin shift; the random sets stay out of the cluster)"
../../build/mirtane tii | sed -n '/phase files found/,$p'
echo "== mirtane tii -o (the same, origin shifts from FFT phase-difference maps; first cycle)"
../../build/mirtane tii -o | sed -n '/Cluster analysis cycle   1/,/Cluster analysis cycle   2/p' | head -8
echo "== mirtane tii -f (the sets against the true phases in tii.fcf, wMPD being each one's phase"
echo "   error; the table lists the first set and those within the tolerance -t, default 75)"
../../build/mirtane tii -f | sed -n '/reflections read/p;/Cluster analysis/,$p'
echo "== written: $(ls *.phi | tr '\n' ' ')"
