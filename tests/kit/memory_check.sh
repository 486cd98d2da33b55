#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# quorvel-lint and quorvel-import short of memory, each under every
# `ulimit -v` from the least it starts with: a run gives what it gives
# without a limit, or ends with "Out of memory!" as its last line (the
# program's own, or the compiler's run in process, "big.a: error: Out of
# memory!") and status 2, with no temporary left and an earlier -o file as it was; never
# an abort or a crash. (quorvel-set and quorvel-preview have sweeps of
# their own: set_safety, preview_memory.)
#   memory_check.sh GEN_DESCRIPTION SOURCE_DIR WORK_DIR NAME=PROGRAM...
set -u
gen=$1 src=$2 work=$3
shift 3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
declare -A program
for p in "$@"; do program[${p%%=*}]=${p#*=}; done
failed=0
bad() { echo "FAIL $case: $*"; failed=1; }
temporaries() { ls -A "$1" | grep '^\.' | tr '\n' ' '; }

# sweep NAME EXPECTED CHECK COMMAND...: CHECK is run after each run that
# succeeded (its output in out.txt) or ran out of memory (OOM=1).
sweep() {
  local name=$1 expected=$2 check=$3  # name: for the messages
  shift 3
  local floor=512 ok=0 oom=0 kb status
  until { (ulimit -v $floor && exec "$1" --help); } > /dev/null 2>&1; do
    floor=$((floor + 128))
    [ $floor -lt 65536 ] || { bad "no limit lets it start"; return; }
  done
  for ((kb = floor; kb < floor + 16000; kb += 80)); do
    rm -rf m && mkdir m && echo old > m/x.a
    { (ulimit -v $kb && exec "$@") > out.txt 2> err.txt; } 2> /dev/null
    status=$?
    if [ $status = 0 ]; then
      ok=$((ok + 1))
      OOM=0 $check "$expected" || bad "$kb KB: not what it gives without a limit"
    elif [ $status = 2 ] && [[ $(tail -n 1 err.txt) == *": Out of memory!" ]]; then
      oom=$((oom + 1))
      OOM=1 $check "$expected" || bad "$kb KB: out of memory, it left another state"
    else
      bad "$kb KB: status $status: $(head -c 300 err.txt)"
    fi
    [ -z "$(temporaries m)" ] || bad "$kb KB: left $(temporaries m)"
  done
  echo "$name: from $floor KB, $oom runs out of memory, $ok succeeded"
  [ $oom -gt 0 ] && [ $ok -gt 0 ] || bad "the sweep missed a side"
}

same_report() { [ "$OOM" = 1 ] || cmp -s err.txt "$1"; }
same_output() { if [ "$OOM" = 1 ]; then [ "$(cat m/x.a)" = old ]; else cmp -s m/x.a "$1"; fi; }

case=lint
if [ -n "${program[lint]:-}" ]; then
  "$gen" 15000 > big.a && { "${program[lint]}" big.a 2> lint.txt; [ $? -lt 2 ]; } || exit 1
  sweep quorvel-lint lint.txt same_report "${program[lint]}" big.a
fi

case=import
if [ -n "${program[import]:-}" ] && command -v python3 > /dev/null; then
  python3 "$src/bench/gen_sheet.py" 2000 > big.json && "${program[import]}" big.json > import.a || exit 1
  sweep quorvel-import import.a same_output "${program[import]}" -o m/x.a big.json
fi

[ $failed = 0 ] && echo "the companions run out of memory cleanly"
exit $failed
