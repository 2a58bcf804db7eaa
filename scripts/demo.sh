#!/usr/bin/env bash
# Sets everything up, builds the release variant and runs the host tool on
# the bundle just built: it lists the module's classes and creates an
# instance of each. Arguments are passed to pelmora-render.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"${here}/scripts/build.sh" release
exec "${here}/build/release/bin/pelmora-render" "$@"
