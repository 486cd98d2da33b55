#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# quorvel-import as a command: the example's import as committed, compiled
# and linted by the real programs; -o replaces a file whole or leaves it;
# the exit statuses of the command line.
# Usage: cli_check.sh QUORVEL_IMPORT QUORVEL QUORVEL_LINT SOURCE_DIR SCRATCH_DIR
set -u
import=$1 quorvel=$2 lint=$3 src=$4 dir=$5
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The example, from the examples folder as the Make example runs it.
cp "$src/examples/moth.json" moth.json
"$import" moth.json > moth.a 2> err || fail "moth.json: status $?: $(cat err)"
cmp -s moth.a "$src/tests/import/moth.a" || { fail "the import of examples/moth.json differs from tests/import/moth.a"; diff "$src/tests/import/moth.a" moth.a; }
"$quorvel" moth.a > moth_set.c || fail "the import does not compile"
# The manual's worked example is this very output.
awk '/^\.B "quorvel\\-import moth.json"/{f=1} f&&/^\.EX/{p=1;next} p&&/^\.EE/{exit} p' "$src/doc/quorvel-import.1" |
  sed 's/\\-/-/g' > manual.a
cmp -s manual.a moth.a || { fail "the manual's example differs from the import"; diff manual.a moth.a; }
# The lint warns about nothing; about "Next 255 255" only until it knows
# the one-shot idiom (the reader defines QUORVEL_STOP then).
"$lint" --werror moth.a 2> lint.txt
if [ -s lint.txt ]; then
  if grep -q QUORVEL_STOP "$src/include/quorvel/anim_set.h" || grep -v "Next animation 255 does not exist" lint.txt | grep -q .; then
    fail "the lint warns about the import: $(cat lint.txt)"
  fi
fi

# -o: the same text, nothing on the standard output; a failure leaves the
# file as it was and no temporary beside it.
"$import" -o out.a moth.json > stdout || fail "-o: status $?"
cmp -s out.a moth.a || fail "-o wrote other bytes"
[ -s stdout ] && fail "-o also wrote on the standard output"
echo '{ "frames": [ { "frame": { "x": 0, "y": 0, "w": 4, "h": 4 }, "duration": "100" } ] }' > bad.json
"$import" -o out.a bad.json 2> err; status=$?
[ $status = 1 ] || fail "a bad sheet: status $status"
[ "$(cat err)" = 'bad.json:1:74: error: frames[0].duration: expected a positive number, found "100"' ] || fail "a bad sheet: $(cat err)"
cmp -s out.a moth.a || fail "a bad sheet changed the output file"
"$import" -o new.a bad.json 2> /dev/null
[ -e new.a ] && fail "a bad sheet created its output file"
[ "$(ls -A | grep -c tmp)" = 0 ] || fail "temporaries left: $(ls -A)"
"$import" -o no/such/folder/x.a moth.json 2> err; status=$?
[ $status = 2 ] || fail "an output folder that does not exist: status $status"
[ "$(cat err)" = "quorvel-import: cannot write 'no/such/folder/x.a': No such file or directory" ] ||
  fail "an output folder that does not exist: $(cat err)"
"$import" missing.json 2> err; status=$?
[ $status = 1 ] && [ "$(cat err)" = "missing.json: No such file or directory" ] || fail "a missing sheet: $status $(cat err)"

# The tick as a rate or as a length: the same set.
"$import" --tick-rate 50 moth.json > a50.a && "$import" --tick-ms 20 moth.json > a20.a || fail "--tick-rate 50 / --tick-ms 20"
"$quorvel" a50.a | tail -n +4 > a50.c && "$quorvel" a20.a | tail -n +4 > a20.c || fail "the 50 Hz imports do not compile"
cmp -s a50.c a20.c || fail "--tick-rate 50 and --tick-ms 20 give other sets"

# The command line.
version=$(sed -n 's/^project(quorvel VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ "$("$import" --version)" = "quorvel-import $version" ] || fail "--version: $("$import" --version), not $version"
"$import" --help | grep -q -- '--tick-rate' || fail "--help"
for args in "" "--frobnicate moth.json" "--tick-rate 50 --tick-ms 20 moth.json" "--tick-rate fast moth.json" \
            "--bpp 0 moth.json" "--boxes-from middle moth.json" "--symbol 9x moth.json" "moth.json moth.json" "--tag"; do
  # shellcheck disable=SC2086
  "$import" $args > out 2> err; status=$?
  [ $status = 2 ] && [ ! -s out ] && [ "$(sed -n 2p err)" = "Try 'quorvel-import --help'." ] ||
    fail "'$args': status $status, $(cat err)"
done
"$import" --boxes-from origin moth.json | grep -q '^BoundingBox 0 -6 5 ' || fail "--boxes-from origin"
"$import" --symbol hero --bpp 4 --tag hit moth.json > hit.a || fail "--symbol --bpp --tag"
grep -q '^Symbol hero$' hit.a && grep -q '^PictureBPP 4$' hit.a && grep -q '^PictureSizeBytes 64$' hit.a &&
  [ "$(grep -c '^Animation' hit.a)" = 1 ] || fail "--symbol hero --bpp 4 --tag hit: $(cat hit.a)"
# A packer's sheet of two sprites: refused without a choice, one imported
# with --sprite, or each into a folder of its own, every one compiling.
{
  echo '{ "frames": ['
  i=0
  for n in Hero_Run:1 Bat_Fly:0 Hero_Run:0 Hero_Idle:0 Bat_Fly:1; do
    [ $i = 0 ] || echo ','
    echo "{\"filename\": \"$n\", \"frame\": {\"x\": $((18 * i)), \"y\": 0, \"w\": 18, \"h\": 18}, \"spriteSourceSize\": {\"x\": 0, \"y\": 0, \"w\": 16, \"h\": 16}, \"sourceSize\": {\"w\": 16, \"h\": 16}, \"duration\": 100}"
    i=$((i + 1))
  done
  echo '] }'
} > pack.json
"$import" pack.json > out 2> err; status=$?
[ $status = 1 ] && [ ! -s out ] && [ "$(cat err)" = 'pack.json:1:13: error: frames: the sheet packs several sprites: choose one of "Hero", "Bat"' ] ||
  fail "a packed sheet without --sprite: $status $(cat err)"
"$import" --sprite Bat pack.json > bat.a 2> err && "$quorvel" bat.a > /dev/null || fail "--sprite Bat: $(cat err)"
grep -q '^Animation 0 *// Fly$' bat.a && [ "$(grep -c '^Frame' bat.a)" = 2 ] || fail "--sprite Bat: $(cat bat.a)"
# The folder is made, as quorvel-set makes its own; a file in its way is
# named with the reason.
"$import" --each-sprite sprites/packed pack.json 2> err || fail "--each-sprite: $(cat err)"
[ "$(ls sprites/packed | tr '\n' ' ')" = "Bat.a Hero.a " ] || fail "--each-sprite wrote $(ls sprites/packed)"
mv sprites/packed/*.a sprites/ && rmdir sprites/packed
touch in-the-way
"$import" --each-sprite in-the-way/sprites pack.json 2> err; status=$?
[ $status = 2 ] && [ "$(cat err)" = "quorvel-import: cannot make the folder 'in-the-way': Not a directory" ] ||
  fail "--each-sprite into a file: $status $(cat err)"
for f in sprites/*.a; do "$quorvel" "$f" > /dev/null || fail "$f does not compile"; done
grep -q '^Symbol Hero$' sprites/Hero.a && [ "$(grep -c '^Animation' sprites/Hero.a)" = 2 ] || fail "Hero.a: $(cat sprites/Hero.a)"
# A sheet whose layers were exported apart (hash form, a group layer with
# no frames of its own, frames interleaved): each layer is a sprite, its
# frames in the order of their numbers, the tags counted on them.
cp "$src/tests/import/layers.json" layers.json
"$import" layers.json > out 2> err; status=$?
[ $status = 1 ] && [ ! -s out ] && [ "$(cat err)" = 'layers.json:1:13: error: frames: the sheet'"'"'s layers were exported apart: choose one of "Shadow", "Body"' ] ||
  fail "a split sheet without --sprite: $status $(cat err)"
"$import" --sprite Figure layers.json > out 2> err
[ $? = 1 ] && grep -q 'no layer named "Figure": choose one of "Shadow", "Body"' err || fail "--sprite Figure: $(cat err)"
"$import" --sprite Body layers.json > body.a 2> err && "$quorvel" body.a > /dev/null || fail "--sprite Body: $(cat err)"
[ "$(grep -E '^(Animation|Frame)' body.a | sed 's| *//.*||' | tr '\n' ';')" = \
  'Animation 0;Frame 0 6;Frame 1 6;Frame 2 9;Animation 1;Frame 3 12;' ] && grep -q '^Animation 1 *// hit$' body.a ||
  fail "--sprite Body: $(cat body.a)"
mkdir layers
"$import" --each-sprite layers layers.json 2> err || fail "--each-sprite on layers: $(cat err)"
[ "$(ls layers | tr '\n' ' ')" = "Body.a Shadow.a " ] || fail "--each-sprite on layers wrote $(ls layers)"
for f in layers/*.a; do "$quorvel" "$f" > /dev/null || fail "$f does not compile"; done
grep -q '^Symbol Shadow$' layers/Shadow.a && [ "$(grep -c '^Frame' layers/Shadow.a)" = 4 ] ||
  fail "Shadow.a: $(cat layers/Shadow.a)"
exit $failed
