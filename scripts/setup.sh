#!/usr/bin/env bash
# Installs what the build needs (Debian packages, the VST3 SDK). Idempotent:
# packages already present and an SDK already unpacked are reused.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
    build-essential cmake ninja-build pkg-config git
    clang libclang-rt-14-dev clang-format-14 clang-tidy-14
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    libplist-dev libsndfile1-dev libsmf-dev
    libxcb1-dev libcairo2-dev libxcb-xtest0-dev xvfb
    libgtkmm-3.0-dev libx11-dev x11-apps x11-utils imagemagick
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo_cmd=""
    [[ "$(id -u)" != 0 ]] && sudo_cmd="sudo"
    echo "setup: installing ${missing[*]}"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi

if [[ -z "${VST3_SDK_ROOT:-}" ]]; then
    "${here}/scripts/fetch-vst3sdk.sh"
fi
