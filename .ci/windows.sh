#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# CI: cross-build the compiler, quorvel-set and quorvel-lint for 64-bit
# Windows with MinGW-w64, warnings as errors, each a static .exe, and run
# them under wine against the Linux build, comparing standard output,
# standard error, status and files byte for byte:
#   - the compiler: every command-line case in tests/cases against its
#     expected files, by the Linux case runner launching quorvel.exe under
#     wine, less the cases of tests/cases/wine.skip; and every example,
#     also with CRLF line ends;
#   - quorvel-set: the three files of examples/hero.a, written fresh and
#     replaced after a change, and a broken description leaving none;
#   - quorvel-lint: the examples (clean, status 0, and their graphs) and a
#     description with mistakes (the same report, also from CRLF lines,
#     and status 3 with --werror).
# A program runs as a user would type it in a console ("quorvel NAME.a",
# found through the PATH), so the usage line names "quorvel" here too.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

need=()
command -v x86_64-w64-mingw32-g++ >/dev/null || need+=(g++-mingw-w64-x86-64)
wine=$(command -v wine64 || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
[ -n "$wine" ] || need+=(wine wine64)
# The case runner is the Linux one of the test build.
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
command -v valgrind >/dev/null || need+=(valgrind)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${need[@]}"
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
fi

jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-2}"

# The Windows programs, and the Linux ones they are compared with; both
# with warnings as errors, as in every build of CI.
cmake -S . -B build/mingw -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build/mingw -j "$jobs"
cmake --workflow --preset release
cmake --preset test >/dev/null
cmake --build build/test -j "$jobs" --target quorvel_cli_test
exes=("$root/build/mingw/quorvel.exe" "$root/build/mingw/quorvel-set.exe" "$root/build/mingw/quorvel-lint.exe")
linux=$root/build/release/quorvel
linux_set=$root/build/release/quorvel-set
linux_lint=$root/build/release/quorvel-lint

# Linked statically: nothing but the system's own DLLs.
for exe in "${exes[@]}"; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  for d in $dlls; do
    case $d in
      kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*) ;;
      *) echo "$(basename "$exe") needs $d; it must be linked statically" >&2; exit 1 ;;
    esac
  done
done

tmp=$(mktemp -d)
export WINEDEBUG=-all WINEPREFIX="$tmp/prefix" WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  # Only the wine server of this prefix.
  WINEPREFIX="$tmp/prefix" "$(dirname "$wine")/wineserver" -k 2>/dev/null || wineserver -k 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$tmp/bin" "$WINEPREFIX"
cp "${exes[@]}" "$tmp/bin/"
# One server for the whole run, not one started again after each pause
# (started first: a server already running is not made to stay).
"$(dirname "$wine")/wineserver" -p 2>/dev/null || wineserver -p 2>/dev/null || true
"$wine" wineboot --init >/dev/null 2>&1
export WINEPATH="Z:${tmp//\//\\}\\bin"
# What wine writes when it could not start a program at all (its loader
# falls back on start.exe, which fails too): seen rarely on a loaded
# machine. Such a run is tried again, twice at most, and said so; the
# program itself never writes this.
export QUORVEL_LAUNCHER_UNSTARTED="Application could not be started, or no application associated with the specified file."

compared=0 different=0
differ() {
  echo "DIFFERENT: $1" >&2
  different=$((different + 1))
}

# The command-line cases, each in a fresh folder as on Linux; the runner
# says which it skips and why.
QUORVEL_LAUNCHER="$wine cmd /c" QUORVEL_PROGRAM="${exes[0]}" QUORVEL_SKIP="$root/tests/cases/wine.skip" \
  build/test/tests/cli_test --gtest_brief=1 || differ "the command-line cases (above)"

# in_wine DIR OUT ERR PROGRAM ARGS...: PROGRAM as typed in a console in
# DIR; prints the status. A run wine could not start is tried again.
in_wine() {
  local dir=$1 out=$2 err=$3 try status
  shift 3
  for try in 1 2 3; do
    status=0
    (cd "$dir" && "$wine" cmd /c "$@" </dev/null >"$out" 2>"$err") || status=$?
    [ "$status" != 0 ] && [ "$try" != 3 ] && grep -qF "$QUORVEL_LAUNCHER_UNSTARTED" "$out" "$err" || break
    echo "wine could not start $1 (try $try of 3): again" >&2
  done
  echo "$status"
}

# run WHICH DIR OUT ERR NAME: runs the Linux ("linux") or the Windows
# ("wine") compiler as "quorvel NAME" in DIR; prints the status.
run() {
  local which=$1 dir=$2 out=$3 err=$4 name=$5 status=0
  if [ "$which" = linux ]; then
    (cd "$dir" && exec -a quorvel "$linux" "$name" </dev/null >"$out" 2>"$err") || status=$?
  else
    status=$(in_wine "$dir" "$out" "$err" quorvel "$name")
  fi
  echo "$status"
}

# same NAME WANT_STATUS WANT_OUT WANT_ERR STATUS OUT ERR
same() {
  local name=$1
  if [ "$5" != "$2" ]; then
    differ "$name: status $5, expected $2"
    return
  fi
  cmp -s "$3" "$6" || { differ "$name: standard output"; cmp "$3" "$6" >&2 || true; }
  cmp -s "$4" "$7" || { differ "$name: standard error"; cmp "$4" "$7" >&2 || true; }
}

# The examples, as they are and with CRLF line ends (read in text mode,
# they must give the same array as on Linux).
mkdir -p "$tmp/crlf"
for a in examples/*.a; do
  name=$(basename "$a")
  sed 's/$/\r/' "$a" >"$tmp/crlf/$name"
  want=$(run linux examples "$tmp/want.out" "$tmp/want.err" "$name")
  got=$(run wine examples "$tmp/out" "$tmp/err" "$name")
  same "examples/$name" "$want" "$tmp/want.out" "$tmp/want.err" "$got" "$tmp/out" "$tmp/err"
  got=$(run wine "$tmp/crlf" "$tmp/out" "$tmp/err" "$name")
  same "examples/$name with CRLF" "$want" "$tmp/want.out" "$tmp/want.err" "$got" "$tmp/out" "$tmp/err"
  compared=$((compared + 2))
done

# tool WHICH DIR OUT ERR PROGRAM ARGS...: runs the Linux or the Windows
# quorvel-set or quorvel-lint in DIR, under that name; prints the status.
tool() {
  local which=$1 dir=$2 out=$3 err=$4 program=$5
  shift 5
  local status=0
  if [ "$which" = linux ]; then
    local exe=$linux_set
    [ "$program" = quorvel-lint ] && exe=$linux_lint
    (cd "$dir" && exec -a "$program" "$exe" "$@" </dev/null >"$out" 2>"$err") || status=$?
  else
    status=$(in_wine "$dir" "$out" "$err" "$program" "$@")
  fi
  echo "$status"
}

# quorvel-set on examples/hero.a: the three files written into a new
# folder, then replaced after a change of the description (replacing a
# file takes another call on Windows), then removed when it no longer
# compiles; each time the Linux program does the same in its own folder.
set_runs=0
for which in linux wine; do mkdir -p "$tmp/set-$which" && cp examples/hero.a "$tmp/set-$which/"; done
for step in new changed broken; do
  for which in linux wine; do
    case $step in
      changed) sed -i 's/^Frame 0 6$/Frame 0 7/' "$tmp/set-$which/hero.a" ;;
      broken) sed -i '/^BoundingBox/d' "$tmp/set-$which/hero.a" ;;
    esac
  done
  want=$(tool linux "$tmp/set-linux" "$tmp/want.out" "$tmp/want.err" quorvel-set hero.a out)
  got=$(tool wine "$tmp/set-wine" "$tmp/out" "$tmp/err" quorvel-set hero.a out)
  same "quorvel-set, $step description" "$want" "$tmp/want.out" "$tmp/want.err" "$got" "$tmp/out" "$tmp/err"
  files=$(cd "$tmp/set-wine/out" && echo *)
  if [ $step = broken ]; then
    [ "$want" = 1 ] || differ "quorvel-set, broken description: the Linux status is $want, not 1"
    [ "$files" = "*" ] || differ "quorvel-set, broken description: files left: $files"
  else
    [ "$want" = 0 ] || differ "quorvel-set, $step description: the Linux status is $want"
    [ "$files" = "hero_set.c hero_set.h hero_set_u8.c" ] || differ "quorvel-set, $step description: files $files"
  fi
  diff -r "$tmp/set-linux/out" "$tmp/set-wine/out" >&2 || differ "quorvel-set, $step description: other files"
  set_runs=$((set_runs + 1))
done
grep -q "Frame 0 7" "$tmp/set-linux/hero.a" || differ "quorvel-set: the description was not changed"

# quorvel-lint: the examples are clean (status 0, no report) and give the
# same graph; a description with mistakes of several kinds gives the same
# report, also with CRLF line ends, and status 3 with --werror.
lint_runs=0
for a in examples/*.a; do
  name=$(basename "$a")
  for opt in "" --graph; do
    want=$(tool linux examples "$tmp/want.out" "$tmp/want.err" quorvel-lint $opt "$name")
    got=$(tool wine examples "$tmp/out" "$tmp/err" quorvel-lint $opt "$name")
    same "quorvel-lint $opt $name" "$want" "$tmp/want.out" "$tmp/want.err" "$got" "$tmp/out" "$tmp/err"
    { [ "$want" = 0 ] && [ ! -s "$tmp/want.err" ]; } || differ "quorvel-lint $opt $name: not clean on Linux"
    lint_runs=$((lint_runs + 1))
  done
done
mkdir -p "$tmp/lint"
printf '%s\n' "Symbol mistakes" "PictureSizePixels 8 8" "PictureSizeBytes 32" "PictureBPP 4" \
  "Position 1 200 -1" "BoundingBox 0 -4 3" "Animation 1;" "Frame 0 0 3" "Next 5 0" >"$tmp/lint/mistakes.a"
mkdir -p "$tmp/lint/crlf"
sed 's/$/\r/' "$tmp/lint/mistakes.a" >"$tmp/lint/crlf/mistakes.a"
for args in "mistakes.a" "--werror mistakes.a" "crlf/mistakes.a"; do
  want=$(tool linux "$tmp/lint" "$tmp/want.out" "$tmp/want.err" quorvel-lint ${args#crlf/})
  got=$(tool wine "$tmp/lint" "$tmp/out" "$tmp/err" quorvel-lint $args)
  # The report names the file as given; only the folder differs.
  sed -i 's|^crlf/mistakes\.a:|mistakes.a:|' "$tmp/err"
  same "quorvel-lint $args" "$want" "$tmp/want.out" "$tmp/want.err" "$got" "$tmp/out" "$tmp/err"
  w=0
  case $args in --werror*) w=3 ;; esac
  [ "$want" = $w ] || differ "quorvel-lint $args: the Linux status is $want, not $w"
  [ "$(grep -c ': warning: ' "$tmp/want.err")" -ge 5 ] || differ "quorvel-lint $args: the Linux report misses warnings"
  lint_runs=$((lint_runs + 1))
done

echo "windows: the command-line cases above; $compared runs of the examples compared, $different different;" \
  "also compared: $set_runs runs of quorvel-set, $lint_runs of quorvel-lint"
[ "$different" -eq 0 ]
