# Shared by the fuzzers' run scripts: installs libFuzzer's runtime and runs a
# built fuzzer. Source it; not a command of its own.

CXX=${CXX:-clang++-14}
FUZZ_FLAGS=(-std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)

# libFuzzer's runtime comes with Debian's clang runtime package.
ensure_libfuzzer() {
  if ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q 'install ok installed'; then
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
      libclang-rt-14-dev
  fi
}

# run_fuzzer BINARY OUT SECONDS WORKERS [EXTRA FLAGS...]: fuzzes the corpus in
# OUT/corpus, findings into OUT/findings. More than one worker runs libFuzzer's
# fork mode, whose progress lines count the executions of all workers.
run_fuzzer() {
  local binary=$1 out=$2 seconds=$3 workers=$4
  shift 4
  local parallel=()
  [ "$workers" -gt 1 ] && parallel=(-fork="$workers")
  "$binary" "${parallel[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$out/findings/" "$@" "$out/corpus"
}
