#!/usr/bin/env bash
# Builds the codec fuzzer natively with clang and runs it.
# Usage: flutter/fuzz/run.sh [SECONDS]   (default 300)
# Not part of CI. Findings land in build-fuzz/findings/ (FUZZ_OUT).
set -euo pipefail

SECONDS_TO_RUN=${1:-300}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WRAPPER=$HERE/../cpp_client_wrapper
OUT=${FUZZ_OUT:-$HERE/../../build-fuzz}
CXX=${CXX:-clang++-14}

# libFuzzer's runtime comes with Debian's clang runtime package.
if ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q 'install ok installed'; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
    libclang-rt-14-dev
fi

mkdir -p "$OUT/corpus" "$OUT/findings"
"$CXX" -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$WRAPPER/include" \
  "$HERE/codec_fuzzer.cc" \
  "$WRAPPER/byte_buffer_streams.cc" \
  "$WRAPPER/standard_codec_serializer.cc" \
  "$WRAPPER/standard_message_codec.cc" \
  "$WRAPPER/standard_method_codec.cc" \
  -o "$OUT/codec_fuzzer"

# Seeds: a few well-formed messages of every kind.
seed() { printf "$2" >"$OUT/corpus/$1"; }
seed call '\x07\x04open\x0d\x01\x07\x09imagePath\x07\x05a.png'
seed double '\x06\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xf8\x3f'
seed typed '\x0c\x04\x09\x01\x00\x00\x01\x00\x00\x00\x0a\x00\x00\x00\x00\x00\x0b\x00\x0e\x00'
seed error '\x01\x07\x01A\x07\x01m\x03\x07\x00\x00\x00'
seed wide '\x07\xfe\x01\x00a'

"$OUT/codec_fuzzer" -max_total_time="$SECONDS_TO_RUN" -max_len=4096 -print_final_stats=1 \
  -artifact_prefix="$OUT/findings/" "$OUT/corpus"
