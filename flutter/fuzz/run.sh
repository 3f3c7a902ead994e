#!/usr/bin/env bash
# Builds the codec fuzzer natively with clang and runs it.
# Usage: flutter/fuzz/run.sh [SECONDS] [WORKERS]   (default 300, 1)
# Not part of CI. Findings land in build-fuzz/findings/ (FUZZ_OUT).
set -euo pipefail

SECONDS_TO_RUN=${1:-300}
WORKERS=${2:-1}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WRAPPER=$HERE/../cpp_client_wrapper
OUT=${FUZZ_OUT:-$HERE/../../build-fuzz}
source "$HERE/libfuzzer.sh"
ensure_libfuzzer

mkdir -p "$OUT/corpus" "$OUT/findings"
"$CXX" "${FUZZ_FLAGS[@]}" -I"$WRAPPER/include" \
  "$HERE/codec_fuzzer.cc" \
  "$WRAPPER/byte_buffer_streams.cc" \
  "$WRAPPER/standard_codec_serializer.cc" \
  "$WRAPPER/standard_message_codec.cc" \
  "$WRAPPER/standard_method_codec.cc" \
  -o "$OUT/codec_fuzzer"

# Seeds: a few well-formed messages of every kind, and the inputs earlier
# runs found.
seed() { printf "$2" >"$OUT/corpus/$1"; }
seed call '\x07\x04open\x0d\x01\x07\x09imagePath\x07\x05a.png'
seed double '\x06\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xf8\x3f'
seed typed '\x0c\x04\x09\x01\x00\x00\x01\x00\x00\x00\x0a\x00\x00\x00\x00\x00\x0b\x00\x0e\x00'
seed error '\x01\x07\x01A\x07\x01m\x03\x07\x00\x00\x00'
seed wide '\x07\xfe\x01\x00a'
cp "$HERE"/../test/data/*.bin "$OUT/corpus/"

run_fuzzer "$OUT/codec_fuzzer" "$OUT" "$SECONDS_TO_RUN" "$WORKERS" -max_len=4096
