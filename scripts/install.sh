#!/usr/bin/env bash
# Installs the plug-in where Linux VST3 hosts look for it, with the reference
# instrument where the plug-in's component registry looks for units, and the
# host tool pelmora-render on the command search path:
#   --user    (default) ~/.vst3/Pelmora.vst3, ~/.local/lib/pelmora/ and
#             ~/.local/bin/pelmora-render
#   --system  /usr/lib/vst3/Pelmora.vst3, /usr/lib/pelmora/ and
#             /usr/bin/pelmora-render (as root)
# Options:
#   --prefix DIR     install under DIR instead: the home folder for --user,
#                    /usr for --system (/usr/local works as well)
#   --build-dir DIR  install what DIR has built, without building; by default
#                    the release variant is built first (scripts/build.sh)
# DESTDIR is honoured as by cmake --install. An earlier installation at the
# same place is removed first, so that no file of an older version stays.
# scripts/uninstall.sh with the same --user/--system and --prefix removes
# exactly the files listed in <library folder>/install_manifest.txt.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/installlayout.sh
source "${here}/scripts/installlayout.sh"

parse_install_options "install" "$@"

if [[ -z "${build_dir}" ]]; then
    "${here}/scripts/build.sh" release --target pelmora_installed
    build_dir="${here}/build/release"
fi
if grep -qsx 'PELMORA_HOST_MISBEHAVIOUR_REPORTS:BOOL=ON' "${build_dir}/CMakeCache.txt"; then
    echo "install: ${build_dir} is a test build (its plug-in reports host misbehaviour on the standard error" \
         "stream); PELMORA_TEST_BUILD=OFF scripts/install.sh installs a plain one"
fi
if [[ ! -f "${build_dir}/cmake_install.cmake" ]]; then
    echo "install: '${build_dir}' is not a configured build folder" >&2
    exit 2
fi

if [[ -f "${DESTDIR:-}${record}" ]]; then
    echo "install: removing the earlier installation first"
    "${here}/scripts/uninstall.sh" "--${scope}" --prefix "${prefix}"
fi

cmake --install "${build_dir}" --component "${scope}" --prefix "${prefix}"

echo "install: the plug-in is in ${DESTDIR:-}${prefix}/${vst3_folder}/Pelmora.vst3"
echo "install: the reference instrument is in ${DESTDIR:-}${prefix}/${library_folder}/audiounits"
echo "install: the host tool is ${DESTDIR:-}${prefix}/${program_folder}/pelmora-render"
if [[ "${scope}" == "user" && -z "${DESTDIR:-}" && ":${PATH}:" != *":${prefix}/${program_folder}:"* ]]; then
    echo "install: ${prefix}/${program_folder} is not on your PATH; add it to run pelmora-render by name"
fi
echo "install: let the host rescan its plug-ins to find \"Pelmora (MPE)\" and \"Pelmora\""
