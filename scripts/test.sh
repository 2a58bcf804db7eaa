#!/usr/bin/env bash
# Checks the layout, sets everything up, builds and runs every test, in six
# stages:
#   format   every C++ file laid out as .clang-format says (scripts/check-format.sh)
#   tidy     clang-tidy's checks of .clang-tidy over the project's sources
#            (scripts/tidy.sh, on the configured build/release)
#   release  the whole suite (ctest) on the optimised build
#   ardour   the release build's bundle in Debian's Ardour 7, headless: a
#            session saved, reopened and rendered again (scripts/ardour-stage.sh)
#   asan     the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer
#   tsan     the whole suite under ThreadSanitizer
# Each test stage builds its own folder build/<variant> (ardour reuses
# build/release); a failing stage stops the run. Pass stage names to run only
# those (e.g. `test.sh release`).
# A seventh stage, fuzz (scripts/fuzz.sh: the state fuzzer for
# PELMORA_FUZZ_SECONDS, default 60), runs only when named or when
# PELMORA_FUZZ_SECONDS is set.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

jobs="$(nproc)"
(( jobs > 8 )) && jobs=8

# Test builds: a compiler warning in the project's own code fails the build,
# and the bundle reports the VST3 rules a host breaks (scripts/build.sh).
export PELMORA_TEST_BUILD=ON

# Leaks fail the asan stage; a sanitizer report fails the test it happens in.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"

run_stage () {
    local variant="$1"
    if [[ "${variant}" == format ]]; then
        echo "=== format: check"
        "${here}/scripts/setup.sh"
        "${here}/scripts/check-format.sh"
        return
    fi
    if [[ "${variant}" == tidy ]]; then
        echo "=== tidy: clang-tidy"
        "${here}/scripts/tidy.sh" release
        return
    fi
    if [[ "${variant}" == fuzz ]]; then
        echo "=== fuzz: build and run"
        "${here}/scripts/fuzz.sh" "${PELMORA_FUZZ_SECONDS:-60}"
        return
    fi
    if [[ "${variant}" == ardour ]]; then
        echo "=== ardour: build release (reused when built)"
        "${here}/scripts/build.sh" release
        echo "=== ardour: the session round trip"
        "${here}/scripts/ardour-stage.sh" "${here}/build/release"
        return
    fi
    echo "=== ${variant}: build"
    "${here}/scripts/build.sh" "${variant}"
    echo "=== ${variant}: test"
    ctest --test-dir "${here}/build/${variant}" --output-on-failure --parallel "${jobs}"
}

stages=("$@")
(( ${#stages[@]} )) || stages=(format tidy release ardour asan tsan)
[[ $# -eq 0 && -n "${PELMORA_FUZZ_SECONDS:-}" ]] && stages+=(fuzz)
for stage in "${stages[@]}"; do
    run_stage "${stage}"
done
echo "=== all stages passed: ${stages[*]}"
