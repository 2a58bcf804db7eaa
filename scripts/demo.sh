#!/usr/bin/env bash
# Sets everything up, builds the release variant and renders the built-in
# MPE demo phrase through the bundle just built into build/pelmora-demo.wav,
# printing the render's summary. Arguments are passed to pelmora-render
# after the default output path, so they can override it or add to it
# (e.g. --midi song.mid, --class Pelmora, --list-parameters; see --help).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Only what the demo runs (the bundle, the instrument and the tool), not the
# tests and benchmarks.
"${here}/scripts/build.sh" release --target pelmora_installed
exec "${here}/build/release/bin/pelmora-render" --output "${here}/build/pelmora-demo.wav" "$@"
