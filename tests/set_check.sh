#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# quorvel-set against the compiler it runs in process: the same text, the
# files only after success, nothing left after a failure, every message on
# its error stream, nothing on its standard output.
#   set_check.sh QUORVEL QUORVEL_SET SOURCE_DIR WORK_DIR
set -u
quorvel=$1 qs=$2 src=$3 work=$4
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failed=0
bad() { echo "FAIL $case: $*"; failed=1; }
walker=$(cat "$src/examples/walker.a")

# run ARGS...: quorvel-set with its status, stdout and stderr kept
run() {
  "$qs" "$@" > out.txt 2> err.txt
  status=$?
  [ ! -s out.txt ] || bad "wrote to its standard output: $(cat out.txt)"
}
files_gone() {
  for f in w_set.c w_set.h w_set_u8.c w_set.c.tmp w_set.h.tmp w_set_u8.c.tmp stamp; do
    [ ! -e "o/$f" ] || bad "o/$f left behind"
  done
}
good_files() {  # good_files: the three files, the text as quorvel writes it
  "$quorvel" w.a > expected.c
  cmp -s expected.c o/w_set.c || bad "the text differs from quorvel's"
  grep -q "extern const unsigned char $1\[\];" o/w_set.h || bad "no declaration of $1 in the header"
  grep -q "^const unsigned long $1_size = sizeof $1;" o/w_set_u8.c || bad "no size in the wrapper"
  # The wrapper holds the text itself, so that it changes with the set: a
  # build watches it alone.
  local wrapper text
  wrapper=$(cat o/w_set_u8.c) text=$(cat expected.c)
  [[ $wrapper == *"$text"* ]] || bad "the wrapper does not hold the text"
  ! grep -q '#include "w_set.c"' o/w_set_u8.c || bad "the wrapper includes the text"
  [ -f o/stamp ] || bad "no stamp"
}

# --version: the program and the one version of the project.
case=version
version=$("$qs" --version 2> err.txt)
[ $? = 0 ] && [ ! -s err.txt ] || bad "status or messages: $(cat err.txt)"
printf '%s\n' "$version" | grep -q -x 'quorvel-set [0-9][0-9]*\.[0-9][0-9]*\.[0-9][0-9]*' || bad "printed: $version"

# Good descriptions, with and without characters outside any token that
# the C compilers take ahead of the text. The warning is there exactly when
# the text does not begin with the banner, even when the stray characters
# are themselves "/*".
# case|prefix|warning shown (empty: none)
while IFS='|' read -r case prefix shown; do
  printf "$prefix%s\n" "$walker" > w.a
  run --stamp o/stamp w.a o
  [ $status = 0 ] || bad "status $status: $(cat err.txt)"
  good_files walker_set
  if [ -z "$shown" ]; then
    [ ! -s err.txt ] || bad "said: $(cat err.txt)"
  else
    [ "$(grep -c "quorvel-set: warning: w.a has characters outside any token.*\"$shown\"\$" err.txt)" = 1 ] ||
      bad "no single warning showing $shown: $(cat err.txt)"
  fi
done << 'EOF'
clean||
semicolon|;|;
form_feed|\f|\\x0c
banner_lookalike|/*|/\*
directive|#|#
EOF
rm -rf o

# Unchanged text keeps the files' times (nothing to compile); the stamp is
# written on every run; a changed set replaces only the changed files (the
# wrapper, which holds the text, with it).
case=unchanged
printf '%s\n' "$walker" > w.a
run --stamp o/stamp w.a o
touch -d '2001-01-01' o/w_set.c o/w_set.h o/w_set_u8.c o/stamp
run --stamp o/stamp w.a o
[ $status = 0 ] || bad "status $status"
[ "$(find o -newermt 2002-01-01 | sort | tr '\n' ' ')" = "o o/stamp " ] || bad "rewrote: $(find o -newermt 2002-01-01)"
case=changed
printf '%s\n' "$walker" | sed 's/Frame 0 30/Frame 0 31/' > w.a
run --stamp o/stamp w.a o
[ "$(find o -newermt 2002-01-01 -type f | sort | tr '\n' ' ')" = "o/stamp o/w_set.c o/w_set_u8.c " ] || bad "replaced: $(find o -newermt 2002-01-01 -type f)"

# Failures, after a good run: status, the compiler's messages (also those
# of its standard output) on the error stream, then one line naming the
# description; none of the files left.
# case|description text (printf format)|status|first message
while IFS='|' read -r case text want_status message; do
  printf '%s\n' "$walker" > w.a
  run --stamp o/stamp w.a o
  printf "$text" > w.a
  run --stamp o/stamp w.a o
  [ "$status" = "$want_status" ] || bad "status $status, not $want_status"
  grep -q -F -x "$message" err.txt || bad "no \"$message\": $(cat err.txt)"
  [ "$(tail -n 1 err.txt)" = "quorvel-set: w.a: no set written (quorvel exit status $want_status)" ] ||
    bad "last line: $(tail -n 1 err.txt)"
  files_gone
done << 'EOF'
check_error|Symbol w\nFrame 1 2\n|1|w.a:2:1: error: Frame before any Animation: add 'Animation <number>' above it
unterminated_comment|Symbol w // no newline|1|w.a:1:10: error: the file ends inside this comment: end its line with a line break
stray_then_unterminated|Symbol w ,; // no newline|1|w.a:1:13: error: the file ends inside this comment: end its line with a line break
stray_shown|Symbol w , Symbol v\n|1|quorvel-set: w.a: quorvel printed on its standard output: ","
stray_and_unterminated_shown|Symbol w ,; // no newline|1|quorvel-set: w.a: quorvel printed on its standard output: ",;Unterminated comment, aborting.\x0a"
syntax_error|Symbol\n|1|w.a:1:7: error: unexpected end of file, expecting the name, an identifier
EOF

# The lint in the same step. Each case starts from a good run, so that a
# failure must also remove what is there. The warnings are the lint's exact
# lines, the description named as seen from where the step was started.
# case|options|sed on walker.a|status|the error stream, lines joined by ~
while IFS='|' read -r case options edit want_status want_err; do
  rm -rf o d && mkdir -p d && ln -s ../o d/o  # the same o/ under -C d
  printf '%s\n' "$walker" > w.a
  run --stamp o/stamp w.a o
  printf '%s\n' "$walker" | sed "$edit" > w.a
  cp w.a d/w.a
  # shellcheck disable=SC2086
  run $options --stamp o/stamp w.a o
  [ "$status" = "$want_status" ] || bad "status $status, not $want_status: $(cat err.txt)"
  [ "$(tr '\n' '~' < err.txt | sed 's/~$//')" = "$want_err" ] || bad "said: $(cat err.txt)"
  if [ "$want_status" = 0 ]; then good_files walker_set; else files_gone; fi
done << 'EOF'
clean|--lint|s/x/x/|0|
clean_werror|--lint-werror|s/x/x/|0|
next_animation|--lint|s/^  Next 2 0/  Next 5 0/|0|w.a:31:8: warning: Next animation 5 does not exist: the set has 4 animations (0 to 3) [next-animation]
two_warnings_werror|--lint-werror|s/^  Next 2 0/  Next 5 0/; s/^  Frame 0 30/  Frame 0 0/|3|w.a:18:11: warning: Frame delay 0: readers that stop at the 0 that ends the frames end animation 0 here, and the player never shows the frame [zero-delay]~w.a:31:8: warning: Next animation 5 does not exist: the set has 4 animations (0 to 3) [next-animation]~quorvel-set: w.a: no set written (2 lint warnings, made errors by --lint-werror)
werror_wins|--lint-werror --lint|s/^  Next 2 0/  Next 5 0/|3|w.a:31:8: warning: Next animation 5 does not exist: the set has 4 animations (0 to 3) [next-animation]~quorvel-set: w.a: no set written (1 lint warning, made errors by --lint-werror)
from_directory|-C d --lint|s/^  Frame 2 4 1/  Frame 2 4 7/|0|d/w.a:23:13: warning: Frame position 7 does not exist: the set has 2 positions (0 to 1) [frame-position]
stray_once|--lint|1s/^/;/|0|w.a:1:1: warning: character ';' belongs to no token: the compiler copies it to its output ahead of the generated C, where C++ accepts it but C under -Wpedantic does not [stray-character]
stray_breaks|--lint|1s/^/,/; s/^  Frame 0 30/  Frame 0 30 ;/|1|w.a:1:1: error: character ',' belongs to no token: the compiler copies it to its output ahead of the generated C, which will not compile~w.a:18:14: warning: character ';' belongs to no token: the compiler copies it to its output ahead of the generated C, where C++ accepts it but C under -Wpedantic does not [stray-character]~quorvel-set: w.a: no set written (characters outside any token would make its C fail to compile)
stray_breaks_without_lint||1s/^/,/|1|w.a:1:1: error: character ',' belongs to no token: the compiler copies it to its output ahead of the generated C, which will not compile~quorvel-set: w.a: no set written (characters outside any token would make its C fail to compile)
compiler_error|--lint-werror|s/^Animation 0.*//|1|w.a:18:3: error: Frame before any Animation: add 'Animation <number>' above it~quorvel-set: w.a: no set written (quorvel exit status 1)
EOF

case=missing_description
run missing.a o
[ $status = 1 ] || bad "status $status"
grep -q -x "missing.a: No such file or directory" err.txt || bad "$(cat err.txt)"

# -C: relative paths from there, the banner with the path as given.
case=directory
mkdir -p d/sprites && printf '%s\n' "$walker" > d/sprites/w.a
run -C d --stamp ../o/stamp sprites/w.a ../o
[ $status = 0 ] || bad "status $status: $(cat err.txt)"
(cd d && "$quorvel" sprites/w.a) | cmp -s - o/w_set.c || bad "the text differs from quorvel's in d"
grep -q -F '** Generated from "sprites/w.a" by Quorvel' o/w_set.c || bad "banner: $(sed -n 3p o/w_set.c)"

case=unwritable
printf '%s\n' "$walker" > w.a
: > file
run w.a file
[ $status = 2 ] || bad "status $status"
[ "$(cat err.txt)" = "quorvel-set: cannot make the folder 'file': Not a directory" ] || bad "$(cat err.txt)"
run w.a file/sub/o
[ $status = 2 ] || bad "status $status"
[ "$(cat err.txt)" = "quorvel-set: cannot make the folder 'file': Not a directory" ] || bad "$(cat err.txt)"

# A read-only file system, where a user namespace can mount one: the
# reason is that, for the folder it cannot make or the file it cannot
# write, never a missing file.
case=read_only
if unshare -rm true 2> /dev/null; then
  mkdir -p ro
  QS=$qs unshare -rm sh -c 'mount -t tmpfs -o ro none ro &&
    "$QS" w.a ro/o/sets 2> ro_err1.txt; echo $? > ro_status1.txt;
    "$QS" w.a ro 2> ro_err2.txt; echo $? > ro_status2.txt;
    "$QS" --stamp ro/stamp w.a o 2> ro_err3.txt; echo $? > ro_status3.txt'
  [ "$(cat ro_status1.txt ro_status2.txt ro_status3.txt | tr '\n' ' ')" = "2 2 2 " ] ||
    bad "statuses $(cat ro_status*.txt | tr '\n' ' ')"
  [ "$(cat ro_err1.txt)" = "quorvel-set: cannot make the folder 'ro/o': Read-only file system" ] ||
    bad "$(cat ro_err1.txt)"
  [ "$(cat ro_err2.txt)" = "quorvel-set: cannot write 'ro/w_set.c': Read-only file system" ] || bad "$(cat ro_err2.txt)"
  [ "$(cat ro_err3.txt)" = "quorvel-set: cannot write 'ro/stamp': Read-only file system" ] || bad "$(cat ro_err3.txt)"
  [ ! -e o/w_set.c ] || bad "the set is left without its stamp"
else
  echo "skipped $case: no user namespace to mount a read-only file system in"
fi

# The command line: usage errors fail the build, --help does not.
# case|arguments
while IFS='|' read -r case args; do
  # shellcheck disable=SC2086
  "$qs" $args > out.txt 2> err.txt
  status=$?
  [ $status = 2 ] || bad "status $status"
  [ "$(sed -n 2p err.txt)" = "Try 'quorvel-set --help'." ] && [ "$(wc -l < err.txt)" = 2 ] ||
    bad "not one line and the way to help: $(cat err.txt)"
done << 'EOF'
no_arguments|
one_operand|w.a
three_operands|w.a o p
unknown_option|--bogus w.a o
stamp_without_value|w.a o --stamp
check_without_stamp|--check-symbols list
check_two_stamps|--check-symbols list a b
check_with_lint|--check-symbols list --lint a
names_without_check|--names n w.a o
EOF

# --check-symbols: the sets of one target, from their headers and stamps.
# Two of one array fail with a line naming both descriptions at the later
# one's Symbol line and leave no stamp; mended, the stamp is touched and
# the names file is replaced only when a name changed.
case=check_symbols
mkdir -p sym && cd sym || exit 1
printf '%s\n' "$walker" > a.a && printf '// b\n%s\n' "$walker" > b.a && printf '%s\n' "${walker/Symbol walker/Symbol other}" > c.a
line=$(grep -n '^Symbol' b.a | cut -d: -f1)
"$qs" a.a o > /dev/null 2>&1 && "$qs" --stamp o/b.stamp b.a o > /dev/null 2>&1 && "$qs" c.a o > /dev/null 2>&1 ||
  bad "the sets were not written"
printf '%s\n' o/a_set.h "$PWD/a.a" o/b.stamp "$PWD/b.a" o/c_set.h "$PWD/c.a" > list
touch check
run --check-symbols list --names names check
[ $status = 1 ] || bad "status $status with two sets of one Symbol"
[ "$(head -n 1 err.txt)" = "$PWD/b.a:$line:1: error: Symbol walker is also the Symbol of $PWD/a.a: both sets would define walker_set; give one of them another Symbol" ] ||
  bad "$(cat err.txt)"
[ ! -e check ] || bad "the stamp is left after a clash"
[ ! -e names ] || bad "names written after a clash"
printf '%s\n' "${walker/Symbol walker/Symbol third}" > b.a && "$qs" --stamp o/b.stamp b.a o > /dev/null 2>&1
run --check-symbols list --names names check
[ $status = 0 ] && [ ! -s err.txt ] && [ -f check ] || bad "mended: status $status, $(cat err.txt)"
[ "$(cat names)" = "$(printf 'walker_set\nthird_set\nother_set')" ] || bad "names: $(cat names)"
touch -d '2000-01-01' names check
run --check-symbols list --names names check
[ "$(stat -c %Y names)" = "$(date -d 2000-01-01 +%s)" ] || bad "the names were replaced unchanged"
[ "$(stat -c %Y check)" != "$(date -d 2000-01-01 +%s)" ] || bad "the stamp was not touched"
rm o/c_set.h
run --check-symbols list check
[ $status = 2 ] && [ "$(cat err.txt)" = "quorvel-set: cannot read 'o/c_set.h': No such file or directory" ] ||
  bad "a missing header: status $status, $(cat err.txt)"
[ ! -e check ] || bad "the stamp is left when a header is missing"
cd .. || exit 1
case=help
"$qs" --help > out.txt 2> err.txt
[ $? = 0 ] && grep -q "^Usage: quorvel-set" out.txt && [ ! -s err.txt ] || bad "--help"

[ $failed = 0 ] && echo "quorvel-set behaves"
exit $failed
