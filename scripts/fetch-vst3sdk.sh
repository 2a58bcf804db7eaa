#!/usr/bin/env bash
# Obtains the VST3 SDK from Debian's source package `vst3sdk` and unpacks it
# into third_party/vst3sdk (git-ignored). apt checks every tarball against the
# signed archive. A second run reuses what is there.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dest="${here}/third_party/vst3sdk"
work="${here}/third_party/.vst3sdk-apt"
suite="trixie"

if [[ -f "${dest}/.complete" ]]; then
    echo "vst3sdk: reusing ${dest}"
    exit 0
fi

sudo_cmd=""
if [[ "$(id -u)" != 0 ]]; then sudo_cmd="sudo"; fi

# Mirror URI taken from the system's own apt configuration, so that no host
# name is written into the project.
uri="$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)"
if [[ -z "${uri}" ]]; then
    uri="$(awk '$1 == "deb" {print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)"
fi
if [[ -z "${uri}" ]]; then
    echo "vst3sdk: no Debian mirror found in the apt configuration" >&2
    exit 1
fi

mkdir -p "${work}/lists/partial" "${work}/cache/archives/partial" "${work}/download"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] ${uri} ${suite} main" \
    > "${work}/sources.list"
apt_opts=(
    -o "Dir::Etc::sourcelist=${work}/sources.list"
    -o "Dir::Etc::sourceparts=-"
    -o "Dir::State::Lists=${work}/lists"
    -o "Dir::Cache=${work}/cache"
    -o "APT::Get::List-Cleanup=0"
)
apt-get "${apt_opts[@]}" update -qq >/dev/null
# Quiet: apt names the mirror in its progress lines.
( cd "${work}/download" && apt-get "${apt_opts[@]}" -qq source --download-only --tar-only "vst3sdk/${suite}" >/dev/null 2>"${work}/source.log" ) || {
    cat "${work}/source.log" >&2
    exit 1
}

cd "${work}/download"
main_tar="$(ls vst3sdk_*.orig.tar.* | head -n1)"
rm -rf "${dest}.partial"
mkdir -p "${dest}.partial"
tar -xf "${main_tar}" -C "${dest}.partial" --strip-components=1
for component in base cmake pluginterfaces public-sdk; do
    tarball="$(ls vst3sdk_*.orig-${component}.tar.* | head -n1)"
    folder="${component}"
    [[ "${component}" == public-sdk ]] && folder="public.sdk"
    rm -rf "${dest}.partial/${folder}"
    mkdir -p "${dest}.partial/${folder}"
    tar -xf "${tarball}" -C "${dest}.partial/${folder}" --strip-components=1
done
rm -rf "${dest}"
mv "${dest}.partial" "${dest}"
touch "${dest}/.complete"
echo "vst3sdk: unpacked into ${dest}"
