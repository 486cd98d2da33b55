#!/usr/bin/env bash
# CI: build the release packages with cpack (.tar.gz and .deb), unpack the
# .deb into a temporary folder and use what it holds: the compiler, the
# manual page, the reader header, the CMake package and, once it is
# installed, the pkg-config file.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

need=()
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v groff >/dev/null || need+=(groff-base)
command -v pkg-config >/dev/null || need+=(pkg-config)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${need[@]}"
fi

fail() { echo "FAIL: $*" >&2; exit 1; }

build=$root/build/package
rm -rf "$build"
# The package holds no library, so no multiarch folder: /usr/lib/cmake is
# found by every project, also one that enables no language.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=lib
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-2}"
(cd "$build" && cpack)

deb=$(ls "$build"/quorvel_*.deb)
tgz=$(ls "$build"/quorvel-*.tar.gz)
echo "== $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
echo "== $tgz"
tar -tzvf "$tgz"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root_dir=$tmp/root
dpkg-deb -x "$deb" "$root_dir"
usr=$root_dir/usr

# The package holds exactly what the install rules install, under /usr.
cmake --install "$build" --prefix "$tmp/installed/usr" >/dev/null
diff <(cd "$tmp/installed" && find . -type f | sort) <(cd "$root_dir" && find . -type f | sort) ||
  fail "the .deb does not hold what cmake --install installs"
diff <(cd "$tmp/installed" && find . -type f | sort) \
  <(tar -tzf "$tgz" | grep -v '/$' | sed 's|^[^/]*/|./usr/|' | sort) ||
  fail "the .tar.gz does not hold what cmake --install installs"
grep -q "^Depends: .*libc6" <(dpkg-deb --field "$deb") || fail "no computed dependencies"

# The compiler from the package writes the same bytes as the build tree's.
[ -x "$usr/bin/quorvel" ] || fail "no usr/bin/quorvel"
for a in examples/*.a; do
  name=$(basename "$a")
  (cd examples && "$build/quorvel" "$name") >"$tmp/want.c"
  (cd examples && "$usr/bin/quorvel" "$name") >"$tmp/got.c" || fail "the packaged compiler fails on $a"
  cmp "$tmp/want.c" "$tmp/got.c" || fail "the packaged compiler writes other bytes for $a"
done

# The manual page renders, without a warning.
page=$usr/share/man/man1/quorvel.1
[ -f "$page" ] || fail "no usr/share/man/man1/quorvel.1"
warnings=$(groff -ww -z -man "$page" 2>&1)
[ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
if command -v man >/dev/null; then
  MANWIDTH=80 man -P cat -l "$page" >"$tmp/man.txt" 2>/dev/null || fail "man -l cannot render the page"
else
  groff -man -Tutf8 "$page" >"$tmp/man.txt"
fi
grep -q "quorvel" "$tmp/man.txt" || fail "the rendered page does not name quorvel"

# The reader header and the CMake package, where find_package looks.
[ -f "$usr/include/quorvel/anim_set.h" ] || fail "no usr/include/quorvel/anim_set.h"
config=$(find "$usr/lib" "$usr/share" -path '*/cmake/quorvel/quorvelConfig.cmake' 2>/dev/null | head -n 1)
[ -n "$config" ] || fail "no quorvelConfig.cmake under usr/lib or usr/share"
case ${config#"$usr"/} in
  lib/cmake/quorvel/* | lib/*-linux-*/cmake/quorvel/* | share/cmake/quorvel/*) ;;
  *) fail "the CMake package is where find_package does not look: $config" ;;
esac
for f in quorvelConfigVersion.cmake quorvelTargets.cmake; do
  [ -f "$(dirname "$config")/$f" ] || fail "no $f beside quorvelConfig.cmake"
done

# The CMake package points into the unpacked tree, not at the machine's /usr.
mkdir -p "$tmp/probe"
cat >"$tmp/probe/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(probe LANGUAGES NONE)
find_package(quorvel 1 CONFIG REQUIRED)
get_target_property(compiler quorvel::quorvel IMPORTED_LOCATION_RELEASE)
get_target_property(include quorvel::reader INTERFACE_INCLUDE_DIRECTORIES)
file(WRITE ${CMAKE_BINARY_DIR}/found.txt "${compiler}\n${include}\n")
EOF
cmake -S "$tmp/probe" -B "$tmp/probe/build" -DCMAKE_PREFIX_PATH="$usr" >"$tmp/probe.log" 2>&1 ||
  { cat "$tmp/probe.log"; fail "find_package(quorvel) fails on the unpacked package"; }
printf '%s\n' "$usr/bin/quorvel" "$usr/include" | diff - "$tmp/probe/build/found.txt" ||
  fail "the CMake package names other paths"

# A game built against the unpacked package, as the consumer example is.
cmake -S examples/consumer -B "$tmp/consumer" -DCMAKE_PREFIX_PATH="$usr" >"$tmp/consumer.log" 2>&1 &&
  cmake --build "$tmp/consumer" >>"$tmp/consumer.log" 2>&1 ||
  { cat "$tmp/consumer.log"; fail "the consumer does not build against the package"; }
"$tmp/consumer/play" | diff -u examples/consumer/expected.txt - || fail "the consumer prints something else"

# The pkg-config file, once the install rules have one.
pc=$(find "$usr/lib" "$usr/share" -name quorvel.pc 2>/dev/null | head -n 1)
if [ -z "$pc" ]; then
  echo "note: the package has no quorvel.pc yet; its checks are skipped"
else
  case ${pc#"$usr"/} in
    share/pkgconfig/quorvel.pc | lib/pkgconfig/quorvel.pc | lib/*-linux-*/pkgconfig/quorvel.pc) ;;
    *) fail "quorvel.pc is where pkg-config does not look: $pc" ;;
  esac
  pcdir=$(dirname "$pc")
  pkg-config --with-path="$pcdir" --validate quorvel || fail "pkg-config cannot read $pc"
  # A path the file names, inside the unpacked tree: as is if the file
  # computes it from its own place, else under the folder it was unpacked to.
  unpacked() {
    case $1 in
      "$root_dir"/*) echo "$1" ;;
      *) echo "$root_dir$1" ;;
    esac
  }
  includedir=$(pkg-config --with-path="$pcdir" --variable=includedir quorvel)
  [ -n "$includedir" ] || fail "quorvel.pc has no includedir"
  [ -f "$(unpacked "$includedir")/quorvel/anim_set.h" ] || fail "quorvel.pc: no reader in its includedir $includedir"
  for flag in $(pkg-config --with-path="$pcdir" --cflags-only-I quorvel); do
    [ -d "$(unpacked "${flag#-I}")" ] || fail "quorvel.pc: $flag is no folder in the package"
  done
  # Every variable that names the compiler names the packaged one.
  for v in $(pkg-config --with-path="$pcdir" --print-variables quorvel); do
    value=$(pkg-config --with-path="$pcdir" --variable="$v" quorvel)
    case $value in
      */bin/quorvel) [ -x "$(unpacked "$value")" ] || fail "quorvel.pc: $v=$value is not in the package" ;;
    esac
  done
  echo "quorvel.pc read from ${pc#"$root_dir"}"
fi

echo "package: $(basename "$deb") and $(basename "$tgz") hold $(cd "$root_dir" && find . -type f | wc -l) files; the unpacked .deb works"
