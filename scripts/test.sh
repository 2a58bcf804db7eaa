#!/usr/bin/env bash
# Sets everything up, builds and runs every test, in three stages:
#   release  the whole suite (ctest) on the optimised build
#   asan     the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer
#   tsan     the whole suite under ThreadSanitizer
# Each stage builds its own folder build/<variant>; a failing stage stops
# the run. Pass stage names to run only those (e.g. `test.sh release`).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

jobs="$(nproc)"
(( jobs > 8 )) && jobs=8

# Leaks fail the asan stage; a sanitizer report fails the test it happens in.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"

run_stage () {
    local variant="$1"
    echo "=== ${variant}: build"
    "${here}/scripts/build.sh" "${variant}"
    echo "=== ${variant}: test"
    ctest --test-dir "${here}/build/${variant}" --output-on-failure --parallel "${jobs}"
}

stages=("$@")
(( ${#stages[@]} )) || stages=(release asan tsan)
for stage in "${stages[@]}"; do
    run_stage "${stage}"
done
echo "=== all stages passed: ${stages[*]}"
