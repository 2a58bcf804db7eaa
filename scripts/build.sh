#!/usr/bin/env bash
# Builds one variant into build/<variant>:
#   release  optimised with debug info
#   asan     AddressSanitizer + UndefinedBehaviorSanitizer
#   tsan     ThreadSanitizer
# Installs what the build needs first (scripts/setup.sh, idempotent).
# Extra arguments are passed to the build tool (e.g. a target name).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

variant="${1:-release}"
shift || true

case "${variant}" in
    release) cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMORA_SANITIZER=) ;;
    asan)    cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMORA_SANITIZER=address) ;;
    tsan)    cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMORA_SANITIZER=thread) ;;
    *) echo "build: unknown variant '${variant}' (release, asan or tsan)" >&2; exit 2 ;;
esac

"${here}/scripts/setup.sh"

build_dir="${here}/build/${variant}"
jobs="$(nproc)"
(( jobs > 8 )) && jobs=8

cmake -S "${here}" -B "${build_dir}" -G Ninja "${cmake_args[@]}"
cmake --build "${build_dir}" --parallel "${jobs}" "$@"
