#!/usr/bin/env bash
# Makes Tesseract's random-number engine the same on Windows as on Linux.
# Its TRand holds a std::minstd_rand, whose state type uint_fast32_t is 8
# bytes with glibc but 4 with mingw-w64, and seeds it with a 64-bit value:
# the Windows build truncates the seed, draws other padding noise for the
# LSTM's input and so reads some pages otherwise than Debian's tesseract.
# The engine over uint_fast64_t with minstd_rand's constants is the type
# glibc's minstd_rand already is.
#
# Idempotent; fails when neither the original nor the patched line is found
# (a new Tesseract release moved it: look again before building).
# Usage: cmake/patch_tesseract_source.sh TESSERACT_SOURCE_DIR
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 TESSERACT_SOURCE_DIR" >&2; exit 2; }
FILE=$1/src/ccutil/helpers.h
ORIGINAL='  std::minstd_rand e;'
PATCHED='  std::linear_congruential_engine<std::uint_fast64_t, 48271, 0, 2147483647> e;'

[ -f "$FILE" ] || { echo "$0: no $FILE" >&2; exit 1; }
if grep -qxF -- "$PATCHED" "$FILE"; then
  exit 0
fi
count=$(grep -cxF -- "$ORIGINAL" "$FILE" || true)
[ "$count" = 1 ] || {
  echo "$0: expected one line '$ORIGINAL' in $FILE, found $count" >&2
  exit 1
}
sed -i "s/^  std::minstd_rand e;\$/$PATCHED/" "$FILE"
grep -qxF -- "$PATCHED" "$FILE" || { echo "$0: patching $FILE failed" >&2; exit 1; }
echo "patched Tesseract's random-number engine in $FILE" >&2
