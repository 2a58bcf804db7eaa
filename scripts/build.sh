#!/usr/bin/env bash
# Builds one variant into build/<variant>:
#   release  optimised with debug info
#   asan     AddressSanitizer + UndefinedBehaviorSanitizer
#   tsan     ThreadSanitizer
# In CI (CI=true) or with PELMORA_TEST_BUILD=ON it is a test build: warnings
# are errors and the host-misbehaviour reports are compiled in; without
# either setting a configured folder stays the kind it is (see below).
# Installs what the build needs first (scripts/setup.sh, idempotent).
# Extra arguments are passed to the build tool (e.g. a target name).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

variant="${1:-release}"
shift || true

# Line tables (-g1) are enough for stack traces and keep the builds quick;
# the sanitizer variants optimise lightly, as the sanitizers recommend.
release_flags="-O2 -g1 -DNDEBUG"
sanitizer_flags="-O1 -g1 -DNDEBUG"
case "${variant}" in
    release) cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMORA_SANITIZER=
                         "-DCMAKE_C_FLAGS_RELWITHDEBINFO=${release_flags}"
                         "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=${release_flags}") ;;
    asan)    cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMORA_SANITIZER=address
                         "-DCMAKE_C_FLAGS_RELWITHDEBINFO=${sanitizer_flags}"
                         "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=${sanitizer_flags}") ;;
    tsan)    cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMORA_SANITIZER=thread
                         "-DCMAKE_C_FLAGS_RELWITHDEBINFO=${sanitizer_flags}"
                         "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=${sanitizer_flags}") ;;
    *) echo "build: unknown variant '${variant}' (release, asan or tsan)" >&2; exit 2 ;;
esac

build_dir="${here}/build/${variant}"

# A test build (in CI, CI=true, or with PELMORA_TEST_BUILD=ON, as
# scripts/test.sh sets it): a compiler warning in the project's own code
# fails it, and the bundle reports the VST3 rules a host breaks on the
# standard error stream (common/hostmisbehaviour.h). PELMORA_TEST_BUILD=OFF
# asks for a build with neither. Without either, a folder already configured
# keeps what it is (so install.sh or demo.sh after test.sh builds nothing
# anew), and a new folder is a plain build.
test_build=OFF
if [[ "${CI:-}" == true || "${PELMORA_TEST_BUILD:-}" == ON ]]; then
    test_build=ON
elif [[ -z "${PELMORA_TEST_BUILD:-}" && -f "${build_dir}/CMakeCache.txt" ]] &&
    grep -qx 'PELMORA_WARNINGS_AS_ERRORS:BOOL=ON' "${build_dir}/CMakeCache.txt"; then
    test_build=ON
fi
cmake_args+=("-DPELMORA_WARNINGS_AS_ERRORS=${test_build}" "-DPELMORA_HOST_MISBEHAVIOUR_REPORTS=${test_build}")

"${here}/scripts/setup.sh"

jobs="$(nproc)"
(( jobs > 8 )) && jobs=8

cmake -S "${here}" -B "${build_dir}" -G Ninja "${cmake_args[@]}"
cmake --build "${build_dir}" --parallel "${jobs}" "$@"
