#!/usr/bin/env bash
# Compares two executables of the compiler byte for byte over the CLI cases,
# the decode sets, the fuzz corpus and generated descriptions, and lists
# the faults mended on purpose apart:
#   tests/compare_executables.sh OLD NEW [COUNT [SEED]]
# e.g. tests/compare_executables.sh /work/baseline/quorvel build/release/quorvel
# Builds the comparing program (and the fault library) in build/test first.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 OLD NEW [COUNT [SEED]]" >&2; exit 2; }
old=$(realpath "$1") new=$(realpath "$2")
cd "$(dirname "$0")/.."
cmake --preset test > /dev/null
cmake --build build/test --target compare_executables quorvel_fault_inject > /dev/null
exec build/test/tests/compare_executables "$old" "$new" --count "${3:-10000}" --seed "${4:-1}" \
  --fault-library build/test/tests/libquorvel_fault_inject.so
