#!/usr/bin/env bash
# Checks that the project's C++ sources are laid out as .clang-format says
# (clang-format 14, which scripts/setup.sh installs). Lists every file that
# clang-format would change and exits 1 when there is one; changes nothing.
# Without arguments it checks every .cpp and .h file git knows outside
# third_party/; with arguments, only the files named.
# To apply the layout to a file: clang-format-14 -i --style=file FILE
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "${here}"

clang_format="${CLANG_FORMAT:-clang-format-14}"
if ! command -v "${clang_format}" >/dev/null; then
    echo "check-format: ${clang_format} not found (scripts/setup.sh installs it)" >&2
    exit 2
fi

if (($#)); then
    files=("$@")
else
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h' ':!:third_party/*')
fi

jobs="$(nproc)"
(( jobs > 8 )) && jobs=8

for file in "${files[@]}"; do
    if [[ ! -f "${file}" ]]; then
        echo "check-format: no file ${file}" >&2
        exit 2
    fi
done

# With --dry-run -Werror clang-format changes nothing and fails for a file it
# would change; each such file's name is printed on a line of its own.
mapfile -t differing < <(printf '%s\0' "${files[@]}" |
    xargs -0 -P "${jobs}" -I{} sh -c '"$0" --style=file --dry-run -Werror "$1" 2>/dev/null || echo "$1"' \
        "${clang_format}" {} | sort)

if ((${#differing[@]})); then
    echo "check-format: ${#differing[@]} of ${#files[@]} files differ from .clang-format:"
    printf '  %s\n' "${differing[@]}"
    exit 1
fi
echo "check-format: all ${#files[@]} files match .clang-format"
