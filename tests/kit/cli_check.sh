#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The command line of every companion, as one table: for each program a
# wrong option, a missing value, --opt=value, --, --help and --version, with
# the exit status and the exact first line it gives (on the error stream,
# or on the standard output for --help and --version). A usage error is
# that one line and "Try 'PROGRAM --help'.", nothing else, and writes no
# file.
#   cli_check.sh VERSION SOURCE_DIR WORK_DIR NAME=PROGRAM...
# A program not given (a companion this build leaves out) is skipped.
set -u
version=$1 src=$2 work=$3
shift 3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
declare -A program
for p in "$@"; do program[${p%%=*}]=${p#*=}; done
failed=0
bad() { echo "FAIL $*"; failed=1; }
cp "$src/examples/walker.a" w.a && cp w.a ./-w.a && cp "$src/examples/moth.json" "$src/examples/moth.png" . && cp moth.json ./-m.json || exit 1

# name|arguments|status|stream|first line
ran=0
while IFS='|' read -r name args status stream line; do
  exe=${program[$name]:-}
  [ -n "$exe" ] || continue
  ran=$((ran + 1))
  rm -rf o p
  # shellcheck disable=SC2086
  "$exe" $args < /dev/null > out.txt 2> err.txt  # the server sees its client gone
  got=$?
  first=$(head -n 1 "$stream.txt")
  where="quorvel-$name $args"
  [ "$got" = "$status" ] || bad "$where: status $got, not $status"
  [ "$first" = "$line" ] || bad "$where: first line '$first', not '$line'"
  if [ "$status" = 2 ] && [[ $line != *"cannot "* ]]; then
    [ "$(wc -l < err.txt)" = 2 ] && [ "$(sed -n 2p err.txt)" = "Try 'quorvel-$name --help'." ] && [ ! -s out.txt ] ||
      bad "$where: not one line and the way to help: $(cat err.txt)"
    [ ! -e o ] && [ ! -e p ] || bad "$where: wrote files"
  fi
  [ "$stream" = err ] || [ ! -s err.txt ] || bad "$where: wrote on the error stream: $(cat err.txt)"
done << EOF
set|--bogus w.a o|2|err|quorvel-set: unknown option '--bogus'
set|-x w.a o|2|err|quorvel-set: unknown option '-x'
set|w.a o --stamp|2|err|quorvel-set: option '--stamp' needs a value (FILE)
set|--lint=yes w.a o|2|err|quorvel-set: option '--lint' takes no value
set|--directory=nowhere w.a o|2|err|quorvel-set: cannot enter 'nowhere': No such file or directory
set|-Cnowhere w.a o|2|err|quorvel-set: cannot enter 'nowhere': No such file or directory
set|--stamp=o/stamp w.a o|0|err|
set|w.a|2|err|quorvel-set: missing operand: OUTDIR
set|w.a o p|2|err|quorvel-set: extra operand 'p'
set|-- -w.a o|0|err|
set|--help|0|out|Usage: quorvel-set [-C DIR] [--stamp FILE] [--lint | --lint-werror] DESCRIPTION OUTDIR
set|-h|0|out|Usage: quorvel-set [-C DIR] [--stamp FILE] [--lint | --lint-werror] DESCRIPTION OUTDIR
set|--version|0|out|quorvel-set $version
lint|--bogus w.a|2|err|quorvel-lint: unknown option '--bogus'
lint|--werror=yes w.a|2|err|quorvel-lint: option '--werror' takes no value
lint||2|err|quorvel-lint: missing operand: FILE.a
lint|w.a w.a|2|err|quorvel-lint: extra operand 'w.a'
lint|-- -w.a|0|err|
lint|--help|0|out|Usage: quorvel-lint [--graph] [--werror] FILE.a
lint|--version|0|out|quorvel-lint $version
import|--bogus moth.json|2|err|quorvel-import: unknown option '--bogus'
import|moth.json --tag|2|err|quorvel-import: option '--tag' needs a value (NAME)
import|--bpp=0 moth.json|2|err|quorvel-import: option '--bpp' takes bits per pixel from 1 to 32, not '0'
import|--output=no/x.a moth.json|2|err|quorvel-import: cannot write 'no/x.a': No such file or directory
import|-ono/x.a moth.json|2|err|quorvel-import: cannot write 'no/x.a': No such file or directory
import|--tick-rate=50 --tick-ms=20 moth.json|2|err|quorvel-import: options '--tick-rate' and '--tick-ms' cannot be given together
import||2|err|quorvel-import: missing operand: SHEET.json
import|-- -m.json|0|err|
import|--help|0|out|Usage: quorvel-import [options] SHEET.json
import|--version|0|out|quorvel-import $version
preview|--bogus --out o w.a|2|err|quorvel-preview: unknown option '--bogus'
preview|w.a --out|2|err|quorvel-preview: option '--out' needs a value (DIR)
preview|--scale=0 --out o w.a|2|err|quorvel-preview: option '--scale' takes a whole number from 1 to 32, not '0'
preview|--boxes-from=left --out o w.a|2|err|quorvel-preview: option '--boxes-from' takes origin or picture, not 'left'
preview|--out=p w.a|0|err|
preview|w.a|2|err|quorvel-preview: missing option '--out DIR'
preview||2|err|quorvel-preview: missing operand: DESCRIPTION.a
preview|--out o w.a w.a|2|err|quorvel-preview: extra operand 'w.a'
preview|--out o -- -w.a|0|err|
preview|--help|0|out|Usage: quorvel-preview [options] --out DIR DESCRIPTION.a
preview|--version|0|out|quorvel-preview $version
pictures|--bogus moth.json|2|err|quorvel-pictures: unknown option '--bogus'
pictures|moth.json --out|2|err|quorvel-pictures: option '--out' needs a value (DIR)
pictures|--bpp=3 moth.json|2|err|quorvel-pictures: option '--bpp' takes 1, 2, 4, 8 or 16, not '3'
pictures|--quantize=1 moth.json|2|err|quorvel-pictures: option '--quantize' takes no value
pictures|--out=p -- -m.json|0|err|
pictures||2|err|quorvel-pictures: missing operand: SHEET.json or SHEET.png
pictures|moth.json moth.json|2|err|quorvel-pictures: extra operand 'moth.json'
pictures|--help|0|out|Usage: quorvel-pictures [options] SHEET.json | SHEET.png
pictures|--version|0|out|quorvel-pictures $version
lsp|--bogus|2|err|quorvel-lsp: unknown option '--bogus'
lsp|--clientProcessId|2|err|quorvel-lsp: option '--clientProcessId' needs a value (PID)
lsp|--stdio=yes|2|err|quorvel-lsp: option '--stdio' takes no value
lsp|--clientProcessId=12 --stdio|1|err|
lsp|-- --stdio|2|err|quorvel-lsp: extra operand '--stdio'
lsp|--help|0|out|Usage: quorvel-lsp [--stdio]
lsp|--version|0|out|quorvel-lsp $version
EOF

# What the values given as --opt=value and after -- reached.
if [ -n "${program[set]:-}" ]; then
  "${program[set]}" --stamp=o/stamp -- -w.a o 2> /dev/null && [ -f o/stamp ] && [ -f o/-w_set.c ] ||
    bad "quorvel-set --stamp=o/stamp -- -w.a o: $(ls o 2> /dev/null | tr '\n' ' ')"
fi

# The program named as it was invoked, without its folder.
for name in "${!program[@]}"; do
  ln -sf "${program[$name]}" "renamed-$name"
  ./"renamed-$name" --bogus > out.txt 2> err.txt
  [ $? = 2 ] && [ "$(cat err.txt)" = "renamed-$name: unknown option '--bogus'
Try 'renamed-$name --help'." ] || bad "renamed-$name: $(cat err.txt)"
done

echo "$ran command lines of ${#program[@]} programs"
[ $failed = 0 ] && echo "the companions read their command lines alike"
exit $failed
