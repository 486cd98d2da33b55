#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# CI: the GNU Make and Meson examples against the installed package, as the
# README tells their users, found by pkg-config, through the build step's
# scenario (tests/build_step_check.sh): each builds, runs and prints the
# expected frames; an unchanged set compiles nothing; a broken description
# fails the build with the compiler's message and leaves none of its files;
# a mistake only the lint finds shows its warning in the build log and
# builds, and with the lint's warnings made errors fails the build and
# leaves no file; where the package has quorvel-preview, every set is
# previewed, the sprite sheet's from its JSON.
#   .ci/make_meson.sh [WORK_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
work=${1:-$(mktemp -d)}
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }

cmake --workflow --preset release > "$work/release.log" 2>&1 || { cat "$work/release.log"; fail "release build"; }
cmake --install build/release --prefix "$work/prefix" > /dev/null
export PKG_CONFIG_PATH=$work/prefix/share/pkgconfig PATH=$work/prefix/bin:$PATH
[ "$(pkg-config --variable=quorvel_set quorvel)" = "$work/prefix/bin/quorvel-set" ] || fail "pkg-config: quorvel_set"
[ "$(pkg-config --variable=quorvel quorvel)" = "$work/prefix/bin/quorvel" ] || fail "pkg-config: quorvel"
[ -f "$(pkg-config --cflags quorvel | sed 's/^-I//; s/ *$//')/quorvel/anim_set.h" ] || fail "pkg-config: Cflags"

for tool in make meson; do
  echo "== $tool"
  tests/build_step_check.sh "$tool" "$work/prefix" "$src" "$work/$tool"
done
echo "the Make and Meson examples build, run and fail safely"
