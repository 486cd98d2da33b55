#!/bin/sh
# SPDX-License-Identifier: Zlib
# The pictures as the game reads them: examples/moth.json converted (4 bits,
# tiles), its set compiled, and one program that finds every frame's
# picture through the reader and prints checksums, built for the build
# machine and for a 32-bit ARM device run under qemu: both print the same.
#   device_check.sh QUORVEL_PICTURES QUORVEL_SET SOURCE WORK
set -eu
pictures=$1 set=$2 src=$3 work=$4
rm -rf "$work" && mkdir -p "$work" && cd "$work"
cp "$src/examples/moth.json" "$src/examples/moth.png" .
"$pictures" --bpp 4 --tiles 8x8 --description moth.a -o out moth.json
"$set" moth.a out
cc=${CC:-cc}
$cc -std=c99 -Wall -Wextra -Werror -I out -I "$src/include" "$src/tests/pictures/device_main.c" \
  out/moth_pictures.c out/moth_set_u8.c -o host
./host > host.txt
arm=""
for c in arm-linux-gnueabihf-gcc; do
  command -v $c >/dev/null 2>&1 && arm=$c && break
done
if [ -z "$arm" ] || ! command -v qemu-arm-static >/dev/null 2>&1; then
  echo "no ARM cross compiler or qemu-arm-static: the device half is skipped"
  exit 77
fi
$arm -std=c99 -static -O2 -Wall -Wextra -Werror -I out -I "$src/include" "$src/tests/pictures/device_main.c" \
  out/moth_pictures.c out/moth_set_u8.c -o device
qemu-arm-static ./device > device.txt
if ! cmp -s host.txt device.txt; then
  echo "the device shows other checksums than the host:"
  diff host.txt device.txt || true
  exit 1
fi
grep -q "^aligned 1$" device.txt || { echo "the pictures are not 4-byte aligned on the device"; exit 1; }
grep -q "^beyond 1$" device.txt || { echo "a picture beyond the table was given"; exit 1; }
frames=$(grep -c "^animation" device.txt)
[ "$frames" -ge 5 ] || { echo "only $frames frames shown"; exit 1; }
echo "host and device agree on $frames frames and the palette"
