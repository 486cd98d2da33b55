#!/usr/bin/env bash
# CI: cross-build the compiler for 64-bit Windows with MinGW-w64 and run it
# under wine: every command-line case in tests/cases against its expected
# files, and every example (also with CRLF line ends) against the Linux
# build, comparing standard output, standard error and status byte for byte.
# A case runs as a user would type it in a console ("quorvel NAME.a", found
# through the PATH), so the usage line names "quorvel" here too.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

need=()
command -v x86_64-w64-mingw32-g++ >/dev/null || need+=(g++-mingw-w64-x86-64)
wine=$(command -v wine64 || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
[ -n "$wine" ] || need+=(wine wine64)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${need[@]}"
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
fi

jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-2}"

# The Windows compiler, and the Linux one the examples are compared with.
cmake -S . -B build/mingw -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF
cmake --build build/mingw -j "$jobs"
cmake --workflow --preset release
exe=$root/build/mingw/quorvel.exe
linux=$root/build/release/quorvel

# Linked statically: nothing but the system's own DLLs.
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
for d in $dlls; do
  case $d in
    kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*) ;;
    *) echo "quorvel.exe needs $d; it must be linked statically" >&2; exit 1 ;;
  esac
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
cp "$exe" "$tmp/bin/quorvel.exe"
"$wine" wineboot --init >/dev/null 2>&1
export WINEPATH="Z:${tmp//\//\\}\\bin"

# Cases whose text is the system's, not ours.
declare -A skip=(
  [path_is_directory]="Windows refuses to open a folder (Permission denied, status 1); Linux opens it and the read fails (Is a directory, status 2)"
  [stdout_broken_pipe]="the system's text for a write to a pipe without a reader (wine gives Invalid argument); the status 2 is still checked"
)
# Of these only the status is compared.
declare -A status_only=([stdout_broken_pipe]=1)

compared=0 skipped=0 different=0
differ() {
  echo "DIFFERENT: $1" >&2
  different=$((different + 1))
}

# "COUNT TEXT" lines (TEXT with \n \r \t \\ \xHH) to the text they stand
# for, into the file $2; the same recipe as the case runner's.
generate() {
  : >"$2"
  local count text unit=$tmp/unit cur=$tmp/cur
  while IFS= read -r line || [ -n "$line" ]; do
    case $line in *" "*) ;; *) continue ;; esac
    count=${line%% *} text=${line#* }
    printf '%b' "$text" >"$unit"
    cp "$unit" "$cur"
    while [ "$count" -gt 0 ]; do
      if [ $((count & 1)) -eq 1 ]; then cat "$cur" >>"$2"; fi
      count=$((count >> 1))
      if [ "$count" -gt 0 ]; then cat "$cur" "$cur" >"$cur.2" && mv "$cur.2" "$cur"; fi
    done
  done <"$1"
}

# run WHICH DIR REDIRECT OUT ERR ARGS...: runs the Linux ("linux") or the
# Windows ("wine") compiler as "quorvel" in DIR; prints the status.
run() {
  local which=$1 dir=$2 redirect=$3 out=$4 err=$5
  shift 5
  local cmd
  if [ "$which" = linux ]; then
    cmd=(bash -c 'exec -a quorvel "$0" "$@"' "$linux" "$@")
  else
    cmd=("$wine" cmd /c quorvel "$@")
  fi
  local status=0
  : >"$out"
  case $redirect in
    closed) (cd "$dir" && "${cmd[@]}" </dev/null 1>&- 2>"$err") || status=$? ;;
    full) (cd "$dir" && "${cmd[@]}" </dev/null >/dev/full 2>"$err") || status=$? ;;
    broken-pipe)
      # A pipe whose reading end is already closed.
      local fifo=$tmp/fifo r w
      rm -f "$fifo" && mkfifo "$fifo"
      exec {r}<>"$fifo"
      exec {w}>"$fifo"
      exec {r}<&-
      (cd "$dir" && "${cmd[@]}" </dev/null >&"$w" 2>"$err") || status=$?
      exec {w}>&-
      rm -f "$fifo"
      ;;
    *) (cd "$dir" && "${cmd[@]}" </dev/null >"$out" 2>"$err") || status=$? ;;
  esac
  echo "$status"
}

# same NAME WANT_STATUS WANT_OUT WANT_ERR STATUS OUT ERR [status]
same() {
  local name=$1
  if [ "$5" != "$2" ]; then
    differ "$name: status $5, expected $2"
    return
  fi
  [ "${8:-}" = status ] && return
  cmp -s "$3" "$6" || { differ "$name: standard output"; cmp "$3" "$6" >&2 || true; }
  cmp -s "$4" "$7" || { differ "$name: standard error"; cmp "$4" "$7" >&2 || true; }
}

cases=$root/tests/cases
for status_file in "$cases"/*.status; do
  name=$(basename "$status_file" .status)
  if [ -n "${skip[$name]:-}" ] && [ -z "${status_only[$name]:-}" ]; then
    echo "skipped $name: ${skip[$name]}"
    skipped=$((skipped + 1))
    continue
  fi
  args=("$name.a")
  [ -f "$cases/$name.args" ] && mapfile -t args <"$cases/$name.args"
  redirect=plain
  [ -f "$cases/$name.redirect" ] && redirect=$(head -n 1 "$cases/$name.redirect")
  dir=$cases
  if [ -f "$cases/$name.gen" ]; then
    dir=$tmp/gen
    mkdir -p "$dir"
    generate "$cases/$name.gen" "$dir/$name.a"
  fi
  want=$(tr -d '\n' <"$status_file")
  mode=
  if [ -n "${status_only[$name]:-}" ]; then
    mode=status
    echo "skipped $name (text only): ${skip[$name]}"
    skipped=$((skipped + 1))
  fi
  # The Linux build first: it shows that this runner does what the case
  # runner does.
  got=$(run linux "$dir" "$redirect" "$tmp/out" "$tmp/err" "${args[@]}")
  same "$name (Linux)" "$want" "$cases/$name.stdout" "$cases/$name.stderr" "$got" "$tmp/out" "$tmp/err"
  got=$(run wine "$dir" "$redirect" "$tmp/out" "$tmp/err" "${args[@]}")
  same "$name" "$want" "$cases/$name.stdout" "$cases/$name.stderr" "$got" "$tmp/out" "$tmp/err" $mode
  [ -n "$mode" ] || compared=$((compared + 1))
  rm -rf "$tmp/gen"
done

# The examples, as they are and with CRLF line ends (read in text mode,
# they must give the same array as on Linux).
mkdir -p "$tmp/crlf"
for a in examples/*.a; do
  name=$(basename "$a")
  sed 's/$/\r/' "$a" >"$tmp/crlf/$name"
  want=$(run linux examples plain "$tmp/want.out" "$tmp/want.err" "$name")
  got=$(run wine examples plain "$tmp/out" "$tmp/err" "$name")
  same "examples/$name" "$want" "$tmp/want.out" "$tmp/want.err" "$got" "$tmp/out" "$tmp/err"
  got=$(run wine "$tmp/crlf" plain "$tmp/out" "$tmp/err" "$name")
  same "examples/$name with CRLF" "$want" "$tmp/want.out" "$tmp/want.err" "$got" "$tmp/out" "$tmp/err"
  compared=$((compared + 2))
done

echo "windows: $compared compared, $skipped skipped, $different different"
[ "$different" -eq 0 ]
