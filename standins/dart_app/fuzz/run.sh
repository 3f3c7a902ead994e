#!/usr/bin/env bash
# Builds the driver protocol fuzzer natively with clang and runs it.
# Usage: standins/dart_app/fuzz/run.sh [SECONDS] [WORKERS]   (default 300, 1)
# Not part of CI. Findings land in build-fuzz-driver/findings/ (FUZZ_OUT).
set -euo pipefail

SECONDS_TO_RUN=${1:-300}
WORKERS=${2:-1}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SRC=$HERE/../src
OUT=${FUZZ_OUT:-$HERE/../../../build-fuzz-driver}
source "$HERE/../../../flutter/fuzz/libfuzzer.sh"
ensure_libfuzzer

mkdir -p "$OUT/corpus" "$OUT/findings"
# nlohmann-json from Debian's nlohmann-json3-dev, under /usr/include.
"$CXX" "${FUZZ_FLAGS[@]}" -I"$SRC" \
  "$HERE/driver_protocol_fuzzer.cpp" \
  "$SRC/base64.cpp" \
  "$SRC/driver_protocol.cpp" \
  "$SRC/line_splitter.cpp" \
  -o "$OUT/driver_protocol_fuzzer"

# Seeds: the first byte picks the chunk size, then lines of every op.
seed() { printf "$2" >"$OUT/corpus/$1"; }
seed send '\x03{"op":"send","id":1,"channel":"test/echo","message":"AAE="}\n'
seed ops '\x00{"op":"show"}\r\n{"op":"state"}\n{"op":"close"}\n'
seed hello '\x02{"op":"hello","listen":false}\n{"op":"hello"}\n{"op":"hello","listen":1}\n'
seed bad '\x07not json\n[1,2]\n{"op":"dance"}\n{"id":1}\n'
seed escapes '\x01{"op":"send","id":-9,"channel":"\\u00e9\\ud83d\\ude00","message":""}\n'

run_fuzzer "$OUT/driver_protocol_fuzzer" "$OUT" "$SECONDS_TO_RUN" "$WORKERS" -max_len=2048
