#!/usr/bin/env bash
# Runs a test program against a virtual X server of its own: Xvfb picks a
# free display number itself (-displayfd), so parallel runs never collide.
set -euo pipefail
command -v Xvfb >/dev/null || { echo "run-under-xvfb: Xvfb is missing (scripts/setup.sh installs it)" >&2; exit 1; }

display_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"${display_file}" 2>/dev/null &
server=$!
trap 'kill "${server}" 2>/dev/null; wait "${server}" 2>/dev/null; rm -f "${display_file}"' EXIT
for _ in $(seq 100); do
    [[ -s "${display_file}" ]] && break
    sleep 0.05
done
number="$(head -n1 "${display_file}")"
[[ -n "${number}" ]] || { echo "run-under-xvfb: the X server did not start" >&2; exit 1; }
DISPLAY=":${number}" "$@"
