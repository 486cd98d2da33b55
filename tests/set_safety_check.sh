#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# quorvel-set when things go wrong around it: many runs of one description
# into one folder at once, a reader watching the files meanwhile, a run
# killed while it writes, links planted where it writes, names that cannot
# be included, and too little memory.
#   set_safety_check.sh QUORVEL_SET GEN_DESCRIPTION CC WORK_DIR [RUNS] [--no-memory-limits]
set -u
qs=$1 gen=$2 cc=$3 work=$4 runs=${5:-500} memory=${6:-}
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failed=0
bad() { echo "FAIL $case: $*"; failed=1; }
outputs="x_set.c x_set.h x_set_u8.c x.stamp"
temps() { find "$1" -name '*.tmp*' -o -name '*.lock' | sort | tr '\n' ' '; }

# The reference: one run alone.
"$gen" 30000 > x.a && "$gen" 29000 > old.a || exit 1
"$qs" --stamp ref/x.stamp x.a ref || exit 1
mkdir -p old && cp old.a old/x.a && (cd old && "$qs" --stamp o/x.stamp x.a o) || exit 1

# Many runs at once, into a folder that does not exist yet and into one
# that holds an older set: every run succeeds, the files end complete and
# the same as the reference, and a reader sees at every moment either no
# file, the old one or the new one, never a part.
reader() {  # reader DIR: counts what it reads until ./stop appears
  local reads=0 partial=0 f
  while [ ! -e stop ]; do
    for f in $outputs; do
      # One read of the file, compared twice: two reads could each see
      # another complete version.
      cp "$1/$f" seen 2> /dev/null || continue
      reads=$((reads + 1))
      cmp -s seen "ref/$f" || cmp -s seen "old/o/$f" || partial=$((partial + 1))
    done
  done
  echo "$reads $partial" > reader.txt
}
for case in concurrent_new_folder concurrent_replacing; do
  rm -rf c stop reader.txt fails.txt
  [ $case = concurrent_new_folder ] || cp -r old/o c
  reader c &
  reader_pid=$!
  (
    for ((i = 0; i < runs; i++)); do
      { "$qs" --stamp c/x.stamp x.a c 2>> errors.txt || echo "$?" >> fails.txt; } &
    done
    wait
  )
  touch stop && wait "$reader_pid"
  read -r reads partial < reader.txt
  echo "$case: $runs runs, $([ -e fails.txt ] && wc -l < fails.txt || echo 0) failed; $reads reads, $partial partial"
  [ ! -e fails.txt ] || bad "$(wc -l < fails.txt) runs failed: $(sort errors.txt | uniq -c | head -5)"
  [ "$partial" = 0 ] || bad "a reader saw $partial partial files"
  for f in $outputs; do
    cmp -s "c/$f" "ref/$f" || bad "c/$f is not the reference"
  done
  [ -z "$(temps c)" ] || bad "left $(temps c)"
done

# Two contents of one description at once, with different Symbols (the
# description edited while a build runs): the three files always come from
# one run, so the header declares the array the wrapper defines.
case=two_contents
mkdir -p other && sed 's/^Symbol bench$/Symbol other/' old.a > other/x.a && (cd other && "$qs" x.a o) || exit 1
cmp -s other/o/x_set.h ref/x_set.h && bad "the two headers do not differ"
rm -f fails.txt
for ((round = 0; round < 40; round++)); do
  rm -rf t
  for ((i = 0; i < 6; i++)); do
    if ((i % 2)); then
      { "$qs" x.a t 2>> errors.txt || echo "$?" >> fails.txt; } &
    else
      { "$qs" -C other x.a ../t 2>> errors.txt || echo "$?" >> fails.txt; } &
    fi
  done
  wait
  from=""
  for f in x_set.c x_set.h x_set_u8.c; do
    if cmp -s "t/$f" "ref/$f"; then from+=x; elif cmp -s "t/$f" "other/o/$f"; then from+=o; else from+=-; fi
  done
  [ "$from" = xxx ] || [ "$from" = ooo ] || { bad "round $round: x_set.c, .h, _u8.c from the runs $from"; break; }
  [ -z "$(temps t)" ] || bad "round $round: left $(temps t)"
done
[ ! -e fails.txt ] || bad "$(wc -l < fails.txt) runs failed: $(sort errors.txt | uniq -c | head -5)"

# Runs killed while they write (by the file size limit) among others
# writing the same set: whatever they left, in whichever slot, one later
# run removes.
case=killed_among_others
rm -rf r && cp -r old/o r
for ((round = 0; round < 20; round++)); do
  for ((i = 0; i < 6; i++)); do
    if ((i % 2)); then
      { (ulimit -f 64 && exec "$qs" x.a r); } 2> /dev/null &
    else
      "$qs" -C other x.a ../r 2> /dev/null &
    fi
  done
  wait 2> /dev/null
done
left=$(temps r)
"$qs" x.a r || bad "the later run failed"
[ -z "$(temps r)" ] || bad "left $(temps r) (before the later run: $left)"
echo "$case: before the later run: ${left:-nothing}"
for f in x_set.c x_set.h x_set_u8.c; do
  cmp -s "r/$f" "ref/$f" || bad "r/$f is not the reference"
done

# A run killed while it writes (here by the file size limit) leaves its
# temporary; the next run removes it, also when it has nothing to write.
case=killed_run
rm -rf k && cp -r old/o k
{ (ulimit -f 64 && exec "$qs" --stamp k/x.stamp x.a k); } > /dev/null 2> err.txt
status=$?
if [ $status != 2 ] || ! grep -q 'File too large' err.txt; then
  [ $status -gt 128 ] && ls -A k | grep -q -E '^\.x_set\.c\.tmp-[0-9]+$' ||
    bad "the run was not killed while writing its temporary (status $status, $(temps k))"
  (cd old && "$qs" --stamp ../k/x.stamp x.a ../k) || bad "the next run failed"
  [ -z "$(temps k)" ] || bad "left $(temps k)"
else
  echo "$case: skipped, SIGXFSZ is ignored here"
fi

# A temporary some process still holds is another run's: it stays.
case=held_temporary
rm -rf h release && cp -r old/o h
held=h/.x_set.c.tmp-0
flock -x "$held" -c 'touch locked; until [ -e release ]; do sleep 0.05; done' &
holder=$!
until [ -e locked ]; do sleep 0.05; done
rm -f locked
(cd old && "$qs" --stamp ../h/x.stamp x.a ../h) || bad "the run failed"
[ -e "$held" ] || bad "removed a temporary another process holds"
touch release && wait $holder
(cd old && "$qs" --stamp ../h/x.stamp x.a ../h) || bad "the run failed"
[ ! -e "$held" ] || bad "kept $held after it was let go"

# Links planted at a temporary's name, the fixed one of old and the first
# slot's, are never written through.
case=planted_links
rm -rf l && mkdir l && echo keep > victim1 && echo keep > victim2
ln -s ../victim1 l/x_set.c.tmp
ln -s ../victim2 l/.x_set.c.tmp-0
"$qs" --stamp l/x.stamp x.a l || bad "status $?"
for v in victim1 victim2; do
  [ "$(cat $v)" = keep ] || bad "$v was written through a link"
done
cmp -s l/x_set.c ref/x_set.c || bad "l/x_set.c is not the reference"

# Names that cannot stand in #include "NAME_set.h" are refused before
# anything is written, the name shown on one line; odd names that can, are
# written and their wrapper compiles, also as C99 with its trigraphs.
# case|name (printf format)|shown|what it holds
small='Symbol s\nPictureSizePixels 8 8\nPictureSizeBytes 8\nPictureBPP 1\nPosition 0 0 0\nBoundingBox 0 0 7\nAnimation 0\n  Frame 1 0 0 0\n'
while IFS='|' read -r case name shown holds; do
  rm -rf n && mkdir n
  printf -v file "$name.a"
  printf "$small" > "n/$file"
  (cd n && "$qs" --stamp out/s.stamp "$file" out > ../out.txt 2> ../err.txt)
  status=$?
  if [ -z "$holds" ]; then
    [ $status = 0 ] || bad "status $status: $(cat err.txt)"
    for std in c99 c11; do
      "$cc" -std=$std -Werror -c "n/out/${file%.a}_set_u8.c" -o n/u8.o 2> cc.txt || bad "-std=$std: $(cat cc.txt)"
    done
  else
    [ $status = 2 ] || bad "status $status"
    want="quorvel-set: $shown.a: no set written: its name holds $holds, which cannot stand in the #include \"...\" lines that name its files; rename the description"
    [ "$(cat err.txt)" = "$want" ] || bad "said: $(cat err.txt)"
    [ ! -e n/out ] || bad "wrote $(ls -A n/out)"
  fi
done << 'EOF'
double_quote|a"b|a"b|a double quote (")
backslash|a\\b|a\b|a backslash (\)
line_break|two\nlines|two\nlines|a line break
carriage_return|cr\r|cr\r|a line break
tab|a\tb|a\tb|a control character (\t)
control|a\001b|a\x01b|a control character (\x01)
trigraph|why??=|why??=|the trigraph ??=
trigraph_bracket|a??(b|a??(b|the trigraph ??(
question_marks|why??||
quote_and_spaces|it's a name||
non_ascii|h\303\251ros||
EOF

# Paths in messages stay on one line.
case=shown_path
mkdir -p $'dir\nname' && printf 'Symbol\n' > $'dir\nname/w.a'
"$qs" $'dir\nname/w.a' o 2> err.txt
[ "$(tail -n 1 err.txt)" = 'quorvel-set: dir\nname/w.a: no set written (quorvel exit status 1)' ] || bad "said: $(cat err.txt)"

# Too little memory, from the least a run can start with up: it succeeds,
# or fails as the compiler does ("Out of memory!", status 2) and removes
# the earlier set and its stamp and its temporaries; it never aborts.
if [ "$memory" != --no-memory-limits ]; then
  case=memory
  "$gen" 15000 > m.a && "$qs" --stamp mref/m.stamp m.a mref || exit 1
  floor=1024
  until { (ulimit -v $floor && exec "$qs" --help); } > /dev/null 2>&1; do
    floor=$((floor + 128))
    [ $floor -lt 65536 ] || { bad "no limit lets it start"; break; }
  done
  ok=0 oom=0
  for ((kb = floor; kb < floor + 8000; kb += 40)); do
    rm -rf m && cp -r mref m
    lint=$([ $((kb / 40 % 2)) = 1 ] && echo --lint)  # every other run, the lint's checks too
    # shellcheck disable=SC2086
    { (ulimit -v $kb && exec "$qs" $lint --stamp m/m.stamp m.a m) > /dev/null 2> err.txt; } 2> /dev/null
    status=$?
    if [ $status = 0 ]; then
      ok=$((ok + 1))
      for f in m_set.c m_set.h m_set_u8.c m.stamp; do
        cmp -s "m/$f" "mref/$f" || bad "$kb KB: m/$f differs"
      done
    elif [ $status = 2 ] && grep -q 'Out of memory!' err.txt; then
      oom=$((oom + 1))
      [ -z "$(ls -A m)" ] || bad "$kb KB: left $(ls -A m | tr '\n' ' ')"
    else
      bad "$kb KB $lint: status $status: $(head -c 300 err.txt)"
    fi
  done
  echo "memory: from $floor KB, $oom runs out of memory, $ok succeeded"
  [ $oom -gt 0 ] && [ $ok -gt 0 ] || bad "the sweep missed a side"
fi

[ $failed = 0 ] && echo "quorvel-set is safe"
exit $failed
