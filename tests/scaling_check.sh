#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The work must grow linearly with the description: instructions counted by
# callgrind (repeatable, unlike seconds) at N and 4N frames, less than 4.4
# times as many for four times the frames.
#   scaling_check.sh QUORVEL GEN_DESCRIPTION WORK_DIR
set -euo pipefail
quorvel=$1 gen=$2 work=$3
mkdir -p "$work"
count() {
  "$gen" "$1" > "$work/scale$1.a"
  "$(dirname "$0")/../bench/instructions" "$quorvel" "$work/scale$1.a"
}
n=15000
small=$(count $n)
large=$(count $((4 * n)))
echo "instructions: $small for $n frames, $large for $((4 * n))"
awk -v s="$small" -v l="$large" 'BEGIN {
  r = l / s
  printf "growth for 4 times the frames: %.3f (limit 4.4)\n", r
  exit !(s > 0 && r < 4.4)
}'
