#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# quorvel-preview short of memory: under every `ulimit -v` from the least it
# starts with, a run succeeds with the same files as without a limit, or
# ends with "Out of memory!" and status 2, with no temporary left and the
# stamp of an earlier run gone; never an abort. An atlas that never ends
# (/dev/zero) is the same.
#   memory_check.sh QUORVEL_PREVIEW SOURCE_DIR WORK_DIR
set -u
pv=$1 src=$2 work=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failed=0
bad() { echo "FAIL $case: $*"; failed=1; }
ex=$src/examples
args=(--sheet "$ex/bat.png" --scale 4 "$ex/bat.a")
temporaries() { ls -A "$1" 2> /dev/null | grep '^\.' | tr '\n' ' '; }

case=reference
"$pv" --out ref "${args[@]}" || exit 1

case=sweep
floor=512
until { (ulimit -v $floor && exec "$pv" --help); } > /dev/null 2>&1; do
  floor=$((floor + 128))
  [ $floor -lt 65536 ] || { bad "no limit lets it start"; break; }
done
ok=0 oom=0
for ((kb = floor; kb < floor + 10000; kb += 40)); do
  rm -rf m && mkdir m && : > m/stamp
  { (ulimit -v $kb && exec "$pv" --stamp m/stamp --out m "${args[@]}") > /dev/null 2> err.txt; } 2> /dev/null
  status=$?
  if [ $status = 0 ]; then
    ok=$((ok + 1))
    for f in ref/*; do
      cmp -s "$f" "m/${f#ref/}" || bad "$kb KB: ${f#ref/} differs"
    done
  elif [ $status = 2 ] && [ "$(tail -n 1 err.txt)" = "quorvel-preview: Out of memory!" ]; then
    oom=$((oom + 1))
    [ ! -e m/stamp ] || bad "$kb KB: the old stamp is left"
    [ -z "$(temporaries m)" ] || bad "$kb KB: left $(temporaries m)"
  else
    bad "$kb KB: status $status: $(head -c 300 err.txt)"
  fi
done
echo "memory: from $floor KB, $oom runs out of memory, $ok succeeded"
[ $oom -gt 0 ] && [ $ok -gt 0 ] || bad "the sweep missed a side"

case=endless_atlas
rm -rf z && mkdir z && : > z/stamp
{ (ulimit -v 262144 && exec "$pv" --stamp z/stamp --out z --atlas /dev/zero "$ex/bat.a") > /dev/null 2> err.txt; } 2> /dev/null
status=$?
[ $status = 2 ] && [ "$(cat err.txt)" = "quorvel-preview: Out of memory!" ] || bad "status $status: $(head -c 300 err.txt)"
[ ! -e z/stamp ] || bad "the old stamp is left"

[ $failed = 0 ] && echo "quorvel-preview runs out of memory cleanly"
exit $failed
