#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehavior-
# Sanitizer and libFuzzer) in build/fuzz and runs the state fuzzer for a
# bounded time over the committed seeds and fresh real saved states.
#   fuzz.sh [SECONDS]   default 60
# Extra libFuzzer options may be given in PELMORA_FUZZ_OPTIONS; the memory
# limit (-rss_limit_mb, 768 by default) in PELMORA_FUZZ_RSS_LIMIT_MB.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

seconds="${1:-60}"
[[ "${seconds}" =~ ^[0-9]+$ ]] || { echo "fuzz: SECONDS must be a whole number, not '${seconds}'" >&2; exit 2; }

"${here}/scripts/setup.sh"

build_dir="${here}/build/fuzz"
jobs="$(nproc)"
(( jobs > 8 )) && jobs=8

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

CC=clang CXX=clang++ cmake -S "${here}" -B "${build_dir}" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMORA_SANITIZER=address -DPELMORA_BUILD_FUZZERS=ON \
    -DPELMORA_FUZZ_SECONDS="${seconds}"
cmake --build "${build_dir}" --parallel "${jobs}" --target state_fuzzer state_fuzz_seeds

fuzzer="$(find "${build_dir}/bin" -name state_fuzzer -type f -perm -u+x | head -n 1)"
seeder="$(find "${build_dir}/bin" -name state_fuzz_seeds -type f -perm -u+x | head -n 1)"

# New inputs are kept in the build tree between runs; fresh saved states are
# added beside the committed seeds.
work_corpus="${build_dir}/tests/fuzz/corpus"
fresh_seeds="${build_dir}/tests/fuzz/fresh-seeds"
mkdir -p "${work_corpus}"
"${seeder}" "${fresh_seeds}"

# The memory limit makes a state that expands far beyond its size a failure
# (the property-list reader's budget keeps any state within a small multiple).
# shellcheck disable=SC2086
"${fuzzer}" -max_total_time="${seconds}" -rss_limit_mb="${PELMORA_FUZZ_RSS_LIMIT_MB:-768}" -print_final_stats=1 \
    ${PELMORA_FUZZ_OPTIONS:-} \
    "${work_corpus}" "${here}/tests/fuzz/corpus" "${fresh_seeds}"
