#!/usr/bin/env bash
# Runs clang-tidy (Debian's clang-tidy-14, with the checks of .clang-tidy)
# over every C++ source the build compiles outside third_party/, reporting
# what it finds there and in the project's own headers; any finding fails.
# It needs the compile commands of a configured build, so it configures
# build/<variant> (default release) first; nothing is compiled.
#   tidy.sh [VARIANT]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

variant="${1:-release}"
build_dir="${here}/build/${variant}"
folders="(source|platform|units|hosting|tools|tests|bench)"

jobs="$(nproc)"
(( jobs > 8 )) && jobs=8

# Configures only: build.sh with a target that does nothing.
"${here}/scripts/build.sh" "${variant}" --target help >/dev/null

log="${build_dir}/clang-tidy.log"
status=0
run-clang-tidy-14 -quiet -j "${jobs}" -p "${build_dir}" \
    -header-filter "^${here}/${folders}/" \
    "^${here}/${folders}/" 2>&1 | sed 's/\x1b\[[0-9;]*m//g' >"${log}" || status=$?
if (( status != 0 )); then
    grep -E -A3 '(warning|error):' "${log}" >&2 || cat "${log}" >&2
    echo "tidy: clang-tidy found the above (the whole run: ${log})" >&2
    exit 1
fi
echo "tidy: no findings"
