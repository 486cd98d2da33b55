#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Compares two executables of the compiler byte for byte over the CLI cases,
# the decode sets, the fuzz corpus and generated descriptions, and lists
# the faults mended on purpose apart:
#   tests/compare_executables.sh OLD NEW [--count N] [--seed S] [--show K]
#                                [--corpus DIR]... [--huge]
# e.g. tests/compare_executables.sh /work/baseline/quorvel build/release/quorvel
#      --corpus build/fuzz/corpus
# N is 10,000 unless given; --huge adds a 2.15 GB description of more than
# 2^31 lines. Builds the comparing program and the fault library in
# build/test first. Exit status 0 when nothing but the mended faults differs.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 OLD NEW [--count N] [--seed S] [--show K] [--corpus DIR]... [--huge]" >&2; exit 2; }
old=$(realpath "$1") new=$(realpath "$2")
shift 2
cd "$(dirname "$0")/.."
cmake --preset test > /dev/null
cmake --build build/test --target quorvel_compare_executables quorvel_fault_inject > /dev/null
exec build/test/tests/compare_executables "$old" "$new" \
  --fault-library build/test/tests/libquorvel_fault_inject.so "$@"
