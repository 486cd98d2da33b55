#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The cost of generating sets in a game's build, against the compiler alone.
#   - callgrind instructions (all processes, --trace-children=yes) of one
#     generation step exactly as the build runs it: the command of
#     quorvel_add_set's rule, taken from a generated build, run directly
#     (GNU Make runs such a line without a shell) and through /bin/sh -c
#     (as Ninja runs every command); against `quorvel walker.a` alone and
#     against the usual hand-written rule `quorvel in.a > tmp && mv tmp out`
#     run through /bin/sh -c, and against the compiler through /bin/sh -c
#     with no safety at all;
#   - wall-clock time to generate N small sets (300 unless QUORVEL_SETS
#     says otherwise) with Ninja at -j1 and -j4: quorvel_add_set's rules
#     against a build.ninja that runs that hand-written rule.
#   bench/sets.sh
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
n=${QUORVEL_SETS:-300}
cmake --workflow --preset release > /dev/null
work=$(mktemp -d)
trap '[ -n "${QUORVEL_KEEP:-}" ] || rm -rf "$work"' EXIT
cmake --install build/release --prefix "$work/prefix" > /dev/null
quorvel=$work/prefix/bin/quorvel

# instructions COMMAND...: instructions of the run and every process it
# starts, in the fixed environment of bench/instructions
instructions() {
  rm -f "$work"/cg.*
  env -i PATH=/usr/bin:/bin LC_ALL=C valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$work/cg.%p" "$@" \
    > /dev/null 2> "$work/vg.log"
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/vg.log" | awk '{ s += $1 } END { print s }'
}

# A game with N small sets: walker.a under N symbols.
mkdir -p "$work/game/sprites"
for i in $(seq 1 "$n" | xargs printf "%03d\n"); do
  sed "s/^Symbol walker/Symbol walker$i/" examples/walker.a > "$work/game/sprites/w$i.a"
done
cat > "$work/game/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(sets LANGUAGES C)
find_package(quorvel CONFIG REQUIRED)
file(GLOB descriptions RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} sprites/*.a)
add_library(sets STATIC)
quorvel_add_set(sets ${descriptions})
EOF
for gen in Ninja "Unix Makefiles"; do
  b=$work/build-${gen// /-}
  cmake -S "$work/game" -B "$b" -G "$gen" -DCMAKE_PREFIX_PATH="$work/prefix" > /dev/null
done
nb=$work/build-Ninja
one=$(ninja -C "$nb" -t commands sets_quorvel/sprites/w001_set_u8.c | tail -n 1)
make_line=$(grep -P '^\t.*quorvel-set.*w001' "$work/build-Unix-Makefiles/CMakeFiles/sets.dir/build.make" | sed 's/^\t//')

cp examples/walker.a "$work/walker.a"
cd "$work"
i_compiler=$(instructions "$quorvel" walker.a)
i_rule=$(instructions /bin/sh -c "$quorvel walker.a > walker_set.c.tmp && mv walker_set.c.tmp walker_set.c")
i_bare=$(instructions /bin/sh -c "cd $work && $quorvel walker.a > walker_set.c")
cd "$nb"
# shellcheck disable=SC2086  # the line as Make splits it: no quoting in it
i_make=$(cd "$work/build-Unix-Makefiles" && instructions $make_line)
i_ninja=$(instructions /bin/sh -c "$one")
i_sh=$(instructions /bin/sh -c "true")

# seconds JOBS DIR TARGETS...: wall-clock seconds of one ninja run
seconds() {
  local jobs=$1 dir=$2
  shift 2
  local t0 t1
  t0=$(date +%s.%N)
  ninja -C "$dir" -j "$jobs" "$@" > /dev/null
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }'
}
# The rules' outputs (under Ninja, the wrappers).
mapfile -t stamps < <(ninja -C "$nb" -t targets all | sed -n 's/^\(sets_quorvel\/[^:]*_set_u8\.c\): CUSTOM_COMMAND$/\1/p')
mkdir -p "$work/direct"
{
  printf 'rule q\n  command = %s $in > $out.tmp && mv $out.tmp $out\n' "$quorvel"
  for a in "$work"/game/sprites/*.a; do
    printf 'build %s_set.c: q %s\n' "$(basename "$a" .a)" "$a"
  done
} > "$work/direct/build.ninja"
declare -A t_set t_direct
for j in 1 4; do
  rm -rf "$nb/sets_quorvel"
  t_set[$j]=$(seconds $j "$nb" "${stamps[@]}")
  rm -f "$work"/direct/*_set.c
  t_direct[$j]=$(seconds $j "$work/direct")
done

echo "one generation step (callgrind, instructions of every process):"
awk -v c="$i_compiler" -v r="$i_rule" -v b="$i_bare" -v m="$i_make" -v nj="$i_ninja" -v sh="$i_sh" 'BEGIN {
  printf "  quorvel walker.a alone:                         %9d\n", c
  printf "  sh -c \"quorvel walker.a > tmp && mv tmp out\":    %9d  (%.2f times quorvel alone)\n", r, r / c
  printf "  sh -c \"cd dir && quorvel walker.a > out\":       %9d  (%.2f times quorvel alone)\n", b, b / c
  printf "  quorvel_add_set step, run directly (Make):      %9d  (%.2f times quorvel alone)\n", m, m / c
  printf "  quorvel_add_set step, through sh -c (Ninja):    %9d  (%.2f times quorvel alone, %.2f times quorvel through sh)\n", nj, nj / c, nj / b
  printf "  sh -c true, for comparison:                     %9d\n", sh
}'
echo "$n small sets, wall-clock seconds (ninja):"
echo "  quorvel_add_set:                   -j1 ${t_set[1]}   -j4 ${t_set[4]}"
echo "  quorvel in.a > tmp && mv tmp out:  -j1 ${t_direct[1]}   -j4 ${t_direct[4]}"

# Configuring and a no-op build of a game with many sets (3,000 unless
# QUORVEL_CONFIGURE_SETS says otherwise), against the baseline of a plain
# add_custom_command per set that runs the compiler, its output compiled
# into the same library:
#   - configure, wall-clock seconds, the median of interleaved runs
#     (QUORVEL_CONFIGURE_RUNS, 5), of an existing build folder (configure
#     and generate, no compiler detection) and of a fresh one;
#   - a no-op `ninja` of the built tree, callgrind instructions;
#   - a full build of 300 and of the 3,000 sets, wall-clock seconds.
m=${QUORVEL_CONFIGURE_SETS:-3000}
runs=${QUORVEL_CONFIGURE_RUNS:-5}
mkdir -p "$work/many/sprites" "$work/base"
for i in $(seq 1 "$m" | xargs printf "%04d\n"); do
  sed "s/^Symbol walker/Symbol walker$i/" "$src/examples/walker.a" > "$work/many/sprites/w$i.a"
done
cp -r "$work/many/sprites" "$work/base/sprites"
sed 's/^project(sets LANGUAGES C)$/project(many LANGUAGES C)/' "$work/game/CMakeLists.txt" > "$work/many/CMakeLists.txt"
cat > "$work/base/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(many LANGUAGES C)
find_package(quorvel CONFIG REQUIRED)
file(GLOB descriptions RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} sprites/*.a)
add_library(sets STATIC)
target_compile_options(sets PRIVATE "-Du8=unsigned char")
foreach(a IN LISTS descriptions)
  get_filename_component(name ${a} NAME_WE)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_set.c
    COMMAND quorvel::quorvel ${a} > ${CMAKE_CURRENT_BINARY_DIR}/${name}_set.c
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    DEPENDS ${a} quorvel::quorvel)
  target_sources(sets PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}_set.c)
endforeach()
CMAKE
# elapsed COMMAND...: wall-clock seconds of one run
elapsed() {
  local t0 t1
  t0=$(date +%s.%N)
  "$@" > /dev/null
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
: > "$work/c-many" && : > "$work/c-base" && : > "$work/f-many" && : > "$work/f-base"
for p in many base; do
  cmake -S "$work/$p" -B "$work/b-$p" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" > /dev/null
done
for r in $(seq 1 "$runs"); do
  for p in many base; do
    elapsed cmake "$work/b-$p" >> "$work/c-$p"
    rm -rf "$work/f-$p.d"
    elapsed cmake -S "$work/$p" -B "$work/f-$p.d" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >> "$work/f-$p"
  done
done
for p in many base; do
  ninja -C "$work/b-$p" -j 4 > /dev/null
  ninja -C "$work/b-$p" | grep -q "no work to do" || { echo "$p: the second ninja has work" >&2; exit 1; }
done
i_noop_many=$("$src/bench/instructions" ninja -C "$work/b-many")
i_noop_base=$("$src/bench/instructions" ninja -C "$work/b-base")
# The files Ninja looks at in that no-op build.
stats() { ninja -C "$1" -d stats | awk '$1 == "node" && $2 == "stat" { print $3; exit }'; }
s_noop_many=$(stats "$work/b-many")
s_noop_base=$(stats "$work/b-base")
# A full build (ninja -j4 after ninja -t clean: every set generated and
# compiled, the library archived) of 300 and of the 3,000 sets, against
# the same baseline: wall-clock seconds, the median of interleaved runs
# (QUORVEL_BUILD_RUNS, 9, for 300 sets; QUORVEL_LARGE_BUILD_RUNS, 7, for
# 3,000), after one full build of each that is not timed (the first after
# configuring makes Ninja's logs and the folders). The pair of a run is
# built in turn one way and the other, so that neither always comes
# second, after the other warmed the caches or while a neighbour's load
# rose.
build_runs=${QUORVEL_BUILD_RUNS:-9}
large_runs=${QUORVEL_LARGE_BUILD_RUNS:-7}
small=300
for p in many base; do
  mkdir -p "$work/$p$small/sprites"
  cp "$work/$p/CMakeLists.txt" "$work/$p$small/"
  all=("$work/$p/sprites/"*.a)
  cp "${all[@]:0:$small}" "$work/$p$small/sprites"
  cmake -S "$work/$p$small" -B "$work/b-$p$small" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" > /dev/null
done
for k in "$small" ""; do
  : > "$work/full-many$k" && : > "$work/full-base$k"
  n_runs=$build_runs
  [ -n "$k" ] || n_runs=$large_runs
  for p in many base; do
    ninja -C "$work/b-$p$k" -t clean > /dev/null
    ninja -C "$work/b-$p$k" -j 4 > /dev/null
  done
  for r in $(seq 1 "$n_runs"); do
    order="many base"
    [ $((r % 2)) = 1 ] || order="base many"
    for p in $order; do
      ninja -C "$work/b-$p$k" -t clean > /dev/null
      elapsed ninja -C "$work/b-$p$k" -j 4 >> "$work/full-$p$k"
    done
  done
done
awk -v m="$m" -v s="$small" -v runs="$build_runs" -v lruns="$large_runs" \
    -v sm="$(median < "$work/full-many$small")" -v sb="$(median < "$work/full-base$small")" \
    -v lm="$(median < "$work/full-many")" -v lb="$(median < "$work/full-base")" 'BEGIN {
  printf "full build (ninja -j4), against a plain add_custom_command per set that runs the compiler:\n"
  printf "  %d sets, seconds (median of %d):   quorvel_add_set %.3f, baseline %.3f  (%.2f times)\n", s, runs, sm, sb, sm / sb
  printf "  %d sets, seconds (median of %d):  quorvel_add_set %.3f, baseline %.3f  (%.2f times)\n", m, lruns, lm, lb, lm / lb
  printf "  growth, %d to %d sets:             quorvel_add_set %.2f times, baseline %.2f times\n", s, m, lm / sm, lb / sb
}'
awk -v m="$m" -v runs="$runs" -v cm="$(median < "$work/c-many")" -v cb="$(median < "$work/c-base")" \
    -v fm="$(median < "$work/f-many")" -v fb="$(median < "$work/f-base")" \
    -v nm="$i_noop_many" -v nb="$i_noop_base" -v sm="$s_noop_many" -v sb="$s_noop_base" 'BEGIN {
  printf "%d sets, against a plain add_custom_command per set that runs the compiler (Ninja):\n", m
  printf "  configure again, seconds (median of %d):  quorvel_add_set %.3f, baseline %.3f  (%.2f times)\n", runs, cm, cb, cm / cb
  printf "  configure anew, seconds (median of %d):   quorvel_add_set %.3f, baseline %.3f  (%.2f times)\n", runs, fm, fb, fm / fb
  printf "  no-op ninja, instructions:               quorvel_add_set %d, baseline %d  (%.2f times)\n", nm, nb, nm / nb
  printf "  no-op ninja, files looked at:            quorvel_add_set %d, baseline %d  (%.2f times)\n", sm, sb, sm / sb
}'
