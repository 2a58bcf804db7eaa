#!/usr/bin/env bash
# Sets everything up, builds and runs every test.
#   release  the whole suite (ctest) on the release build
# The sanitizer runs follow as further stages below.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

jobs="$(nproc)"
(( jobs > 8 )) && jobs=8

run_suite () {
    local variant="$1"
    echo "=== ${variant}: build"
    "${here}/scripts/build.sh" "${variant}"
    echo "=== ${variant}: test"
    ctest --test-dir "${here}/build/${variant}" --output-on-failure --parallel "${jobs}"
}

run_suite release

# Sanitizer stages: add `run_suite asan` and `run_suite tsan` here once those
# variants run clean.
