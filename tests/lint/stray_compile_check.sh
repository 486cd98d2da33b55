#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# What the lint's stray-character warning says of characters outside any
# token is what C and C++ compilers do with them, compiler by compiler:
# the compiler's text of each description below, and quorvel-set's wrapper
# when it writes one, are compiled by gcc and clang as C and by g++ and
# clang++ as C++ under -Wall -Wextra -Wpedantic -Werror, and the ones that
# reject it must be the ones the lint names. Where the lint says "will not
# compile", quorvel-set fails at the characters' place and writes nothing.
#   stray_compile_check.sh QUORVEL_LINT QUORVEL_SET QUORVEL WORK_DIR
set -u
lint=$(realpath "$1") qs=$(realpath "$2") quorvel=$(realpath "$3") work=$4
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
body='Symbol t PictureSizePixels 8 8 PictureSizeBytes 32 PictureBPP 4 Position 0 0 0 BoundingBox 0 0 7
Animation 0 Frame 0 1'
for c in gcc g++ clang clang++; do
  command -v $c > /dev/null || { echo "$c not found: skipping"; exit 77; }
done
# The text alone needs u8, and an array C++ sees used.
printf 'typedef unsigned char u8;\nextern const u8 t_set[];\n' > u8.h
failed=0
# rejected FILE [OPTION]: the compilers that refuse FILE, as "gcc g++ clang
# clang++" or a part of it
rejected() {
  local who="" c lang
  for c in gcc g++ clang clang++; do
    lang=c && [[ $c == *++ ]] && lang=c++
    # shellcheck disable=SC2086
    $c -x $lang ${2:-} -Wall -Wextra -Wpedantic -Werror -c "$1" -o /dev/null 2> /dev/null || who+="$c "
  done
  echo "${who% }"
}
# The characters (printf format) on a line of their own ahead of the
# description; a space parts two runs, which the compiler echoes together.
while read -r chars; do
  printf "$chars\n%s\n" "$body" > t.a
  said=$("$lint" t.a 2>&1)
  want=""
  case $said in
    *"will not compile"* | *"compilers warn of"*) want="gcc g++ clang clang++";;
    *"C++ accepts"*) want="gcc clang";;
    *"Clang accepts"*) want="gcc g++";;
    *"[stray-character]"*) want="";;
    *) echo "FAIL $chars: no stray-character warning: $said"; failed=1; continue;;
  esac
  "$quorvel" t.a > t.c 2> /dev/null || { echo "FAIL $chars: quorvel failed"; failed=1; continue; }
  got=$(rejected t.c '-include u8.h')
  [ "$got" = "$want" ] || { echo "FAIL $chars: the text is refused by '$got', but the lint says: $said"; failed=1; }
  rm -rf o
  "$qs" t.a o > /dev/null 2> err.txt
  status=$?
  if [[ $said == *"will not compile"* ]]; then
    [ $status = 1 ] && [ ! -e o ] || { echo "FAIL $chars: quorvel-set: status $status, wrote $(ls o 2>&1)"; failed=1; }
    grep -q '^t\.a:1:[0-9]*: error: .*will not compile$' err.txt ||
      { echo "FAIL $chars: quorvel-set said: $(cat err.txt)"; failed=1; }
  else
    [ $status = 0 ] || { echo "FAIL $chars: quorvel-set: status $status: $(cat err.txt)"; failed=1; continue; }
    got=$(rejected o/t_set_u8.c)
    [ "$got" = "$want" ] || { echo "FAIL $chars: the wrapper is refused by '$got', but the lint says: $said"; failed=1; }
  fi
done << 'EOF'
\xef\xbb\xbf
\f
\v
\f\v
#
\f#
#/**/
/**/#
\xef\xbb\xbf#
;
/**/;
\xef\xbb\xbf;
#\f
#\v
#/**/\f
,
##
# #
#;
#\xef\xbb\xbf
;#
\xc3\xa9
@
\\\\;
'
\x01
\x7f
\x00
/**/\x00
/*
/ *
/**/
/*/*/
/*//*/
/*\x00*/
/*\x01;,\xc3\xa9*/
/*;
/*/
/*\x00
/**
/
/ /
/**//
*/
/*;*/,
EOF
[ $failed = 0 ] && echo "each stray-character warning says what the compilers do"
exit $failed
