#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The build step in a game's build against an installed Quorvel, one
# scenario for every build tool the examples show (cmake: examples/consumer,
# make: examples/make, meson: examples/meson), on a copy of the examples:
#   good     it builds, and the game prints the expected frames;
#   again    nothing changed: nothing runs;
#   touched  the same text: the set is generated again, nothing compiled
#            or linked;
#   broken   a description with an error, then one with an unterminated
#            comment (a message of the compiler's standard output): the
#            build fails with the message and leaves none of the set's files;
#   fixed    it builds again and the game prints the same, no warning;
#   lint     a mistake only the lint finds: its one warning in the build log,
#            naming the description by a path that opens from where the tool
#            runs the step, and the set is built;
#   werror   the lint's warnings made errors: the build fails, no file left;
#   preview  where the package has quorvel-preview: every set previewed in
#            the build, the sprite sheet's from its JSON with its own
#            pictures, as the import and the preview show it;
#   pictures where the package has quorvel-pictures (Make and Meson): moth's
#            pictures made on request, and each frame's picture found;
#            then meta.image names another PNG, and that PNG changes: the
#            pictures and the preview follow each, without configuring.
#   build_step_check.sh TOOL PREFIX SOURCE_DIR WORK_DIR
set -euo pipefail
tool=$1 prefix=$2 src=$3 work=$4
fail() { echo "FAIL: $tool: $*"; exit 1; }
rm -rf "$work" && mkdir -p "$work"
cp -r "$src"/examples/{consumer,make,meson,hero.a,walker.a,moth.json,moth.png} "$work/"
export PKG_CONFIG_PATH=$prefix/share/pkgconfig PATH=$prefix/bin:$PATH

# Per tool: the project, where the set's files go, the folder the step's
# paths are relative to, and how the lint is asked for.
case $tool in
  cmake) project=$work/consumer sets=$work/consumer/build/play_quorvel/__ from=$work/consumer/build ;;
  make) project=$work/make sets=$work/make/build from=$work/make ;;
  meson) project=$work/meson sets=$work/meson/build from=$work/meson/build ;;
  *) fail "not a build tool I know" ;;
esac
cd "$project"
make_flags=()
cp "$work/consumer/CMakeLists.txt" "$work/plain.cmake"
lint() {  # lint warn|error
  case $tool in
    cmake)
      local keyword=LINT
      [ "$1" = warn ] || keyword=LINT_WERROR
      sed "s/^quorvel_add_set(play /quorvel_add_set(play $keyword /" "$work/plain.cmake" > CMakeLists.txt
      grep -q "(play $keyword " CMakeLists.txt || fail "no quorvel_add_set call to give $keyword to"
      ;;
    make) [ "$1" = warn ] || make_flags=(QUORVEL_SET_FLAGS=--lint-werror) ;;
    meson) meson configure build -Dquorvel_lint="$1" > /dev/null || fail "meson configure" ;;
  esac
}
# build STEP: the build, commands shown, into $work/STEP.log; its status.
build() {
  log=$work/$1.log
  case $tool in
    cmake) { [ -d build ] || cmake -S . -B build -DCMAKE_PREFIX_PATH="$prefix"; } && cmake --build build -v ;;
    make) make "${make_flags[@]}" ;;
    meson) { [ -d build ] || meson setup build; } && meson compile -C build -v ;;
  esac > "$log" 2>&1
}
built() { build "$1" || { cat "$log"; fail "$1: the build fails"; }; }
fails() { if build "$1"; then fail "$1: the build succeeded"; fi; }
ran_set() { grep -q 'bin/quorvel-set ' "$log"; }
compiled() { grep -q -E ' -c | -o (build/)?play( |$)' "$log"; }  # or linked
plays() { build/play | diff -u "$src/examples/consumer/expected.txt" - || fail "$1: the game prints something else"; }
says() { grep -q -F -e "$1" "$log" || { cat "$log"; fail "no \"$1\" in the build log"; }; }
no_set_files() {
  for f in walker_set.c walker_set.h walker_set_u8.c walker_set.stamp; do
    [ ! -e "$sets/$f" ] || fail "$sets/$f left behind"
  done
  ! compgen -G "$sets/.walker_set*.tmp-*" > /dev/null || fail "a temporary file left behind in $sets"
}

built good
plays good
built again
if ran_set || compiled; then cat "$log"; fail "work done with nothing changed"; fi
sleep 1 && touch ../hero.a
built touched
ran_set || { cat "$log"; fail "the touched description was not compiled"; }
if compiled; then cat "$log"; fail "an unchanged set compiled again"; fi

printf 'Symbol walker\nFrame 1 2\n' > ../walker.a
fails broken
says "walker.a:2:1: error: Frame before any Animation"
no_set_files
printf 'Symbol walker // no newline at the end' > ../walker.a
fails broken-comment
says "walker.a:1:15: error: the file ends inside this comment"
no_set_files

cp "$src/examples/walker.a" ../walker.a
built fixed
plays fixed
if grep ': warning: ' "$log"; then fail "warnings for the examples"; fi

warning=':31:8: warning: Next animation 5 does not exist: the set has 4 animations (0 to 3) [next-animation]'
lint warn
sleep 1 && sed 's/^  Next 2 0/  Next 5 0/' "$src/examples/walker.a" > ../walker.a
built lint
[ "$(grep -c ': warning: ' "$log")" = 1 ] || { cat "$log"; fail "not one warning (hero.a lints clean)"; }
line=$(grep -F -e "$warning" "$log") || { cat "$log"; fail "not the lint's warning"; }
path=${line%%"$warning"*}
[ "$(cd "$from" && realpath "$path")" = "$(realpath ../walker.a)" ] || fail "the warning names $path"
[ -f "$sets/walker_set_u8.c" ] && [ -x build/play ] || fail "lint: the set was not built"

lint error
sleep 1 && touch ../walker.a
fails werror
says "$warning"
says "no set written (1 lint warning, made errors by --lint-werror)"
no_set_files

if [ -x "$prefix/bin/quorvel-preview" ]; then
  cp "$src/examples/walker.a" ../walker.a
  flags=(--scale 4)
  case $tool in
    cmake)
      flags=()
      sed 's|^quorvel_add_set(play .*|quorvel_add_set(play PREVIEW ../hero.a ../walker.a ../moth.json)|' \
        "$work/plain.cmake" > CMakeLists.txt
      grep -q "PREVIEW ../hero.a" CMakeLists.txt || fail "no quorvel_add_set call to give PREVIEW to"
      built preview
      ;;
    make) make_flags=() && { make preview > "$work/preview.log" 2>&1 || { cat "$work/preview.log"; fail "make preview"; }; } ;;
    meson) meson compile -C build preview > "$work/preview.log" 2>&1 || { cat "$work/preview.log"; fail "meson preview"; } ;;
  esac
  for n in hero walker moth; do
    [ -f "$sets/${n}_preview/index.html" ] && [ -f "$sets/${n}_preview/${n}_anim0.gif" ] ||
      fail "preview: no preview of $n in $sets/${n}_preview"
  done
  # Not beside the sheet, where Make's rule for a description would take it.
  mkdir -p "$work/import"
  quorvel-import -o "$work/import/moth.a" ../moth.json
  quorvel-preview "${flags[@]}" --atlas ../moth.json --out "$work/moth_preview" "$work/import/moth.a"
  for f in moth_anim0.gif moth_anim1.gif moth_sheet.png; do
    cmp "$work/moth_preview/$f" "$sets/moth_preview/$f" || fail "preview: $f is not the sheet's import previewed"
  done
fi

# Where the package has quorvel-pictures: moth's pictures made on request
# from its sheet, and the program that finds each frame's picture shows
# them (4 bits in 8 x 8 tiles: the bytes 8 to 11 of each).
if [ -x "$prefix/bin/quorvel-pictures" ] && [ "$tool" != cmake ]; then
  case $tool in
    make) make pictures > "$work/pictures.log" 2>&1 && show=build/show ;;
    meson) meson compile -C build pictures/show > "$work/pictures.log" 2>&1 && show=build/pictures/show ;;
  esac || { cat "$work/pictures.log"; fail "the pictures"; }
  expected="moth: 5 pictures of 64 bytes, 5 colours
  animation 0: 0:00111121 1:00111121 2:00000020 3:00000020 2:00000020 1:00111121
  animation 1: 4:00444434"
  [ "$("$show")" = "$expected" ] || { "$show"; fail "the pictures: the game finds others"; }

  pictures() {
    case $tool in
      make) make pictures ${1:+preview} ;;
      meson) meson compile -C build pictures/show ${1:+preview} ;;
    esac > "$work/pictures.log" 2>&1 || { cat "$work/pictures.log"; fail "the pictures again"; }
  }
  previewed=""
  [ -x "$prefix/bin/quorvel-preview" ] && previewed=yes
  seen() {
    "$show" > "$work/shown.$1"
    if [ -n "$previewed" ]; then cksum < "$sets/moth_preview/moth_sheet.png"; else echo "$1"; fi > "$work/previewed.$1"
  }
  followed() {
    ! cmp -s "$work/shown.$1" "$work/shown.$2" || fail "$3: the pictures did not follow"
    ! cmp -s "$work/previewed.$1" "$work/previewed.$2" || fail "$3: the preview did not follow"
  }
  recolour() {
    /usr/bin/python3 -c 'import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGBA")
im.putpixel((16 + 3, 3), tuple(int(c) for c in sys.argv[2].split(",")))
im.save(sys.argv[1])' "$@"
  }
  if [ -n "$previewed" ]; then pictures yes; fi
  seen 0
  cp ../moth.png ../moth_night.png
  if recolour ../moth_night.png 0,0,255,255 2> /dev/null; then
    sleep 1 && sed -i 's/"image": "moth.png"/"image": "moth_night.png"/' ../moth.json
    pictures "$previewed" && seen 1
    followed 0 1 "meta.image named another PNG"
    sleep 1 && recolour ../moth_night.png 0,0,0,0
    pictures "$previewed" && seen 2
    followed 1 2 "the PNG meta.image names changed"
  fi
fi

echo "$tool: the build step builds, rebuilds and fails safely"
