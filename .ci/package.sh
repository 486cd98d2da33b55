#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# CI: build the release packages with cpack (.tar.gz and .deb) and use
# what they hold as a user would:
#   - both hold what the install rules install and nothing else: the three
#     programs, both manual pages (compressed in the .deb), the reader
#     header, the CMake package in share/cmake/quorvel, quorvel.pc in
#     share/pkgconfig and the copyright notice; nothing under lib/;
#   - the .deb's dependencies are computed and this machine has them; dpkg
#     installs it into a folder of its own (its own database too, so the
#     machine's /usr stays as it is) and removes it again, leaving nothing;
#   - from the unpacked .deb: the compiler writes the build tree's bytes,
#     quorvel-set the build tree's three files, quorvel-lint finds the
#     examples clean; the manual pages render without a warning;
#     find_package(quorvel) finds the package's compiler and reader and
#     examples/consumer builds and runs against it;
#   - quorvel.pc, from the .deb and from the .tar.gz, names the reader's
#     folder and the three programs, which are there and run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

need=()
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v groff >/dev/null || need+=(groff-base)
command -v pkg-config >/dev/null || need+=(pkg-config)
command -v lintian >/dev/null || need+=(lintian)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${need[@]}"
fi

fail() { echo "FAIL: $*" >&2; exit 1; }

# The .tar.gz from the default build (static programs), the .deb from one
# with QUORVEL_STATIC=OFF (dynamic, hardened), as a packager configures it.
build=$root/build/package
debbuild=$root/build/package-deb
rm -rf "$build" "$debbuild"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake -S . -B "$debbuild" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUORVEL_STATIC=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
for b in "$build" "$debbuild"; do
  cmake --build "$b" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-2}"
  (cd "$b" && cpack)
done

deb=$(ls "$debbuild"/quorvel_*.deb)
tgz=$(ls "$build"/quorvel-*.tar.gz)
[ -z "$(ls "$build"/*.deb "$debbuild"/*.tar.gz 2>/dev/null)" ] || fail "cpack made a .deb of static programs or a .tar.gz of dynamic ones"
echo "== $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
echo "== $tgz"
tar -tzvf "$tgz"

# Debian's own checker: no error, no warning; the rest shown (each is
# explained in doc/HACKING.md, "Packages").
lintian --pedantic -I -E "$deb" > "$root/build/lintian.txt" 2>&1 || true
cat "$root/build/lintian.txt"
if grep -q "^[EW]: " "$root/build/lintian.txt"; then fail "lintian reports errors or warnings on $(basename "$deb")"; fi
# An information tag is allowed only where doc/HACKING.md explains it
# (Packages: lintian).
explained='^I: quorvel: (hardening-no-fortify-functions \[usr/bin/quorvel\]|spelling-error-in-binary boun bound \[usr/bin/quorvel-[a-z]+\])$'
if grep "^I: " "$root/build/lintian.txt" | grep -v -E "$explained" | grep -q .; then
  fail "lintian reports an information tag that doc/HACKING.md does not explain"
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root_dir=$tmp/root
dpkg-deb -x "$deb" "$root_dir"
usr=$root_dir/usr
mkdir -p "$tmp/tgz"
tar -xzf "$tgz" -C "$tmp/tgz"
top=$(ls "$tmp/tgz")
[ "$(echo "$top" | wc -l)" = 1 ] || fail "the .tar.gz has more than one top folder: $top"
tgz_dir=$tmp/tgz/$top

# What each package must hold, and nothing else: the programs and manual
# pages the build lists (quorvel_programs.txt, quorvel_pages.txt, from
# QUORVEL_PROGRAMS), a page for each program; the .deb's pages compressed
# and its changelogs, the .tar.gz's as installed.
programs=$(cut -d' ' -f1 "$build/quorvel_programs.txt")
pages=$(cat "$build/quorvel_pages.txt")
diff <(cut -d' ' -f1,2 "$build/quorvel_programs.txt") <(cut -d' ' -f1,2 "$debbuild/quorvel_programs.txt") ||
  fail "the two builds have other programs"
for p in quorvel quorvel-set quorvel-lint; do
  echo "$programs" | grep -qx "$p" || fail "$p is not among the programs: $programs"
done
for p in $programs; do
  echo "$pages" | grep -qx "$p.1" || fail "no manual page for $p"
done
files="$(printf 'bin/%s\n' $programs) $(printf 'share/man/man1/%s\n' $pages) include/quorvel/anim_set.h
share/cmake/quorvel/quorvelAddSet.cmake share/cmake/quorvel/quorvelConfig.cmake
share/cmake/quorvel/quorvelConfigVersion.cmake share/cmake/quorvel/quorvelTargets-release.cmake
share/cmake/quorvel/quorvelTargets.cmake share/doc/quorvel/copyright share/pkgconfig/quorvel.pc
$(printf 'share/%s/ftdetect/quorvel.vim share/%s/ftplugin/quorvel.vim share/%s/syntax/quorvel.vim\n' \
  vim/vimfiles vim/vimfiles vim/vimfiles nvim/site nvim/site nvim/site)
share/emacs/site-lisp/quorvel-mode.el share/quorvel/editors/textmate/quorvel.tmLanguage.json
share/quorvel/editors/helix/languages.toml share/doc/quorvel/editors.md"
listing() { (cd "$1" && find . -type f | sed 's|^\./||' | sort); }
diff <( (echo "$files" | tr ' ' '\n' | sed 's|^|usr/|; s|/man1/\(.*\)|/man1/\1.gz|'
  echo usr/share/doc/quorvel/changelog.Debian.gz; echo usr/share/doc/quorvel/changelog.gz) | sort) <(listing "$root_dir") ||
  fail "the .deb holds other files"
diff <(echo "$files" | tr ' ' '\n' | sort) <(listing "$tgz_dir") || fail "the .tar.gz holds other files"

# The .deb's programs: dynamic, needing the C library only (a companion
# that links a shared library, "shared" in the build's list, that library
# too, but never the C++ runtime), hardened, without .comment; the
# .tar.gz's: static, for any Linux (a "shared" companion excepted). The
# compiler, quorvel-set and quorvel-lint are never "shared".
for p in quorvel quorvel-set quorvel-lint; do
  grep -q "^$p [^ ]* static$" "$build/quorvel_programs.txt" || fail "the .tar.gz's $p is not linked statically"
done
for p in $programs; do
  f=$usr/bin/$p
  linkage=$(awk -v p="$p" '$1 == p { print $3 }' "$debbuild/quorvel_programs.txt")
  needed=$(readelf -dW "$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -v -x -e 'libc\.so\.6' -e 'ld-linux.*\.so\.[0-9]' || true)
  case $linkage in
    dynamic) [ -z "$needed" ] || fail "the .deb's $p needs $needed" ;;
    shared) ! echo "$needed" | grep -q "^libstdc++\|^libgcc_s" || fail "the .deb's $p needs the C++ runtime" ;;
    *) fail "the .deb's $p is linked $linkage" ;;
  esac
  readelf -dW "$f" | grep -q "(FLAGS_1).*NOW.*PIE" || fail "the .deb's $p is not PIE with bind-now"
  readelf -lW "$f" | grep -q GNU_RELRO || fail "the .deb's $p has no RELRO"
  # Read whole first: grep -q stops early, and a writer cut off by it
  # fails the pipe under pipefail. (Whether fortified functions are used
  # is lintian's check, above.)
  symbols=$(nm -D "$f")
  grep -q "__stack_chk_fail" <<< "$symbols" || fail "the .deb's $p has no stack protector"
  ! readelf -SW "$f" | grep -q "\.comment" || fail "the .deb's $p has .comment"
  if [ "$(awk -v p="$p" '$1 == p { print $3 }' "$build/quorvel_programs.txt")" = static ]; then
    ! readelf -lW "$tgz_dir/bin/$p" | grep -q INTERP || fail "the .tar.gz's $p is not static"
  fi
done
changelog=$(zcat "$usr/share/doc/quorvel/changelog.Debian.gz" | head -n 1)
[ "$changelog" = "quorvel ($(dpkg-deb --field "$deb" Version)) unstable; urgency=medium" ] ||
  fail "the Debian changelog begins with $changelog"
zcat "$usr/share/doc/quorvel/changelog.gz" | cmp - CHANGELOG.md || fail "the .deb's changelog.gz is not CHANGELOG.md"
# ... which is what the install rules install.
cmake --install "$build" --prefix "$tmp/installed" >/dev/null
diff <(listing "$tmp/installed") <(listing "$tgz_dir") || fail "the .tar.gz differs from what cmake --install installs"
cmake --install "$debbuild" --prefix "$tmp/deb-installed" >/dev/null
diff <(listing "$tmp/installed") <(listing "$tmp/deb-installed") || fail "the two builds install other files"
for f in $(listing "$tmp/deb-installed"); do
  case $f in
    bin/*) ;;  # stripped in the packages
    share/man/*) zcat "$usr/$f.gz" | cmp - "$tmp/deb-installed/$f" || fail "the .deb's $f.gz is another page" ;;
    share/pkgconfig/*) ;;  # its prefix is the package's
    *) cmp "$tmp/deb-installed/$f" "$usr/$f" || fail "the .deb's $f differs" ;;
  esac
done
for f in "$usr"/share/man/man1/*.gz; do
  gzip -t "$f" || fail "$f is no gzip file"
  # gzip -n: no file name or time in the header, so the bytes do not
  # depend on when the package was built.
  [ "$(od -An -tu1 -j3 -N5 "$f" | tr -s ' ')" = " 0 0 0 0 0" ] || fail "$f holds a name or a time"
done

# The dependencies are computed and this machine has them.
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
echo "$depends" | grep -q "^libc6 (>= [0-9.]*)" || fail "no computed dependency on libc6: $depends"
for dep in $(echo "$depends" | tr -d ' ' | tr ',' '\n'); do
  name=${dep%%(*}
  have=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null) || fail "this machine lacks $name"
  case $dep in
    *'(>='*) need=${dep#*>=}; need=${need%)}
      dpkg --compare-versions "$have" ge "$need" || fail "$name $have is older than $need" ;;
  esac
done

# dpkg installs and removes it, in a folder and a database of its own that
# know only the dependencies as this machine has them.
admin=$tmp/dpkg
inst=$tmp/inst
mkdir -p "$admin/info" "$admin/updates" "$inst"
for dep in $(echo "$depends" | tr -d ' ' | tr ',' '\n'); do
  name=${dep%%(*}
  dpkg-query -s "$name" >>"$admin/status"
  echo >>"$admin/status"
  : >"$admin/info/$(dpkg-query -W -f='${binary:Package}' "$name").list"
done
dpkg=(dpkg --admindir="$admin" --instdir="$inst" --log="$tmp/dpkg.log")
"${dpkg[@]}" -i "$deb" >"$tmp/dpkg-i.log" 2>&1 || { cat "$tmp/dpkg-i.log"; fail "dpkg -i"; }
[ "$(dpkg-query --admindir="$admin" -W -f='${Status}' quorvel)" = "install ok installed" ] || fail "dpkg: not installed"
diff <(listing "$root_dir") <(listing "$inst") || fail "dpkg -i installs other files than the .deb holds"
"$inst/usr/bin/quorvel" examples/hero.a | cmp - <("$build/quorvel" examples/hero.a) || fail "the installed compiler differs"
installed=$(listing "$inst" | wc -l)
"${dpkg[@]}" -r quorvel >"$tmp/dpkg-r.log" 2>&1 || { cat "$tmp/dpkg-r.log"; fail "dpkg -r"; }
[ -z "$(find "$inst" -mindepth 1)" ] || fail "dpkg -r leaves $(find "$inst" -mindepth 1 | head -n 3)"
echo "dpkg -i and dpkg -r: $installed files installed and removed"

# tools PREFIX QUORVEL QUORVEL_SET QUORVEL_LINT: the three programs at those
# paths do what the build tree's do on the examples.
tools() {
  local where=$1 quorvel=$2 set=$3 lint=$4 a name
  for p in "$quorvel" "$set" "$lint"; do
    [ -x "$p" ] || fail "$where: $p is no program"
  done
  for a in examples/*.a; do
    name=$(basename "$a")
    (cd examples && "$build/quorvel" "$name") >"$tmp/want.c"
    (cd examples && "$quorvel" "$name") >"$tmp/got.c" || fail "$where: the compiler fails on $a"
    cmp "$tmp/want.c" "$tmp/got.c" || fail "$where: the compiler writes other bytes for $a"
    (cd examples && "$lint" "$name") >"$tmp/lint.out" 2>&1 || fail "$where: quorvel-lint fails on $a"
    [ ! -s "$tmp/lint.out" ] || { cat "$tmp/lint.out"; fail "$where: quorvel-lint reports on $a"; }
  done
  rm -rf "$tmp/set-want" "$tmp/set-got"
  (cd examples && "$build/quorvel-set" hero.a "$tmp/set-want")
  (cd examples && "$set" hero.a "$tmp/set-got") || fail "$where: quorvel-set fails on hero.a"
  [ "$(ls "$tmp/set-got" | tr '\n' ' ')" = "hero_set.c hero_set.h hero_set_u8.c " ] ||
    fail "$where: quorvel-set writes $(ls "$tmp/set-got")"
  diff -r "$tmp/set-want" "$tmp/set-got" || fail "$where: quorvel-set writes other files"
}
tools ".deb" "$usr/bin/quorvel" "$usr/bin/quorvel-set" "$usr/bin/quorvel-lint"

# The manual pages render, without a warning, as man finds them.
for page in $programs; do
  gz=$usr/share/man/man1/$page.1.gz
  warnings=$(zcat "$gz" | groff -ww -z -man 2>&1)
  [ -z "$warnings" ] || fail "$page.1 renders with warnings: $warnings"
  if command -v man >/dev/null; then
    MANWIDTH=80 man -P cat -l "$gz" >"$tmp/man.txt" 2>/dev/null || fail "man -l cannot render $page.1.gz"
  else
    zcat "$gz" | groff -man -Tutf8 >"$tmp/man.txt"
  fi
  grep -q "$page" "$tmp/man.txt" || fail "the rendered page does not name $page"
done

# The copyright notice names the project's authors.
grep -q "Quorvel developers" "$usr/share/doc/quorvel/copyright" || fail "the copyright notice names no one"

# The CMake package points into the unpacked tree, not at the machine's
# /usr, has this version, and exports every program (quorvel::lint too)
# and the reader.
version=$(sed -n 's/^project(quorvel VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
mkdir -p "$tmp/probe"
cat >"$tmp/probe/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(probe LANGUAGES NONE)
find_package(quorvel $version EXACT CONFIG REQUIRED)
set(found "\${quorvel_VERSION}\n")
foreach(t $(cut -d' ' -f2 "$build/quorvel_programs.txt" | tr '\n' ' '))
  get_target_property(p \${t} IMPORTED_LOCATION_RELEASE)
  string(APPEND found "\${p}\n")
endforeach()
get_target_property(include quorvel::reader INTERFACE_INCLUDE_DIRECTORIES)
file(WRITE \${CMAKE_BINARY_DIR}/found.txt "\${found}\${include}\n\${quorvel_DIR}\n")
EOF
cmake -S "$tmp/probe" -B "$tmp/probe/build" -DCMAKE_PREFIX_PATH="$usr" >"$tmp/probe.log" 2>&1 ||
  { cat "$tmp/probe.log"; fail "find_package(quorvel $version EXACT) fails on the unpacked package"; }
(echo "$version"; printf "$usr/bin/%s\n" $programs; printf '%s\n' "$usr/include" "$usr/share/cmake/quorvel") |
  diff - "$tmp/probe/build/found.txt" || fail "the CMake package names other paths"
grep -q "^quorvel-lint quorvel::lint " "$build/quorvel_programs.txt" || fail "quorvel-lint is not exported as quorvel::lint"

# A game built against the unpacked package, as the consumer example is.
cmake -S examples/consumer -B "$tmp/consumer" -DCMAKE_PREFIX_PATH="$usr" >"$tmp/consumer.log" 2>&1 &&
  cmake --build "$tmp/consumer" >>"$tmp/consumer.log" 2>&1 ||
  { cat "$tmp/consumer.log"; fail "the consumer does not build against the package"; }
"$tmp/consumer/play" | diff -u examples/consumer/expected.txt - || fail "the consumer prints something else"

# quorvel.pc. As the .deb installs it, it names /usr; --define-prefix
# moves it to where it was unpacked.
pcdir=$usr/share/pkgconfig
pc=(pkg-config --with-path="$pcdir")
"${pc[@]}" --validate quorvel || fail "pkg-config cannot read the .deb's quorvel.pc"
[ "$("${pc[@]}" --modversion quorvel)" = "$version" ] || fail "quorvel.pc: another version"
[ "$(dpkg-deb --field "$deb" Version)" = "$version-1" ] || fail "the .deb: another version"
for v in prefix=/usr includedir=/usr/include quorvel=/usr/bin/quorvel quorvel_set=/usr/bin/quorvel-set \
    quorvel_lint=/usr/bin/quorvel-lint; do
  [ "$("${pc[@]}" --variable="${v%%=*}" quorvel)" = "${v#*=}" ] || fail "the .deb's quorvel.pc: ${v%%=*} is not ${v#*=}"
done
pc+=(--define-prefix)
[ "$("${pc[@]}" --variable=includedir quorvel)" = "$usr/include" ] || fail "quorvel.pc --define-prefix: includedir"
[ "$("${pc[@]}" --cflags quorvel | sed 's/ *$//')" = "-I$usr/include" ] || fail "quorvel.pc --define-prefix: Cflags"
tools "the .deb's quorvel.pc" "$("${pc[@]}" --variable=quorvel quorvel)" \
  "$("${pc[@]}" --variable=quorvel_set quorvel)" "$("${pc[@]}" --variable=quorvel_lint quorvel)"

# The .tar.gz's quorvel.pc takes its prefix from its own place: it names
# the unpacked folder as it is, with or without --define-prefix.
pc=(env PKG_CONFIG_PATH="$tgz_dir/share/pkgconfig" pkg-config)
"${pc[@]}" --validate quorvel || fail "pkg-config cannot read the .tar.gz's quorvel.pc"
! grep -q "$build" "$tgz_dir/share/pkgconfig/quorvel.pc" || fail "the .tar.gz's quorvel.pc names the build folder"
for define in "" --define-prefix; do
  include=$("${pc[@]}" $define --variable=includedir quorvel)
  [ "$(cd "$include" && pwd -P)" = "$(cd "$tgz_dir/include" && pwd -P)" ] || fail "the .tar.gz's quorvel.pc $define: includedir $include"
  cflag=$("${pc[@]}" $define --cflags quorvel | sed 's/ *$//')
  [ -f "${cflag#-I}/quorvel/anim_set.h" ] || fail "the .tar.gz's quorvel.pc $define: Cflags $cflag"
  tools "the .tar.gz's quorvel.pc $define" "$("${pc[@]}" $define --variable=quorvel quorvel)" \
    "$("${pc[@]}" $define --variable=quorvel_set quorvel)" "$("${pc[@]}" $define --variable=quorvel_lint quorvel)"
done

echo "package: $(basename "$deb") and $(basename "$tgz") hold $(listing "$root_dir" | wc -l) files each; both work unpacked, the .deb also installed by dpkg"
