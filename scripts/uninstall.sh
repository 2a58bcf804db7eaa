#!/usr/bin/env bash
# Removes what scripts/install.sh (or cmake --install) put in place, and
# nothing else:
#   --user    (default) the installation under the home folder
#   --system  the installation under /usr (as root)
#   --prefix DIR  the installation under DIR instead
# DESTDIR is honoured as by the install. The files removed are exactly those
# listed in the installation's record, <library folder>/install_manifest.txt;
# then the folders those files leave empty, up to the plug-in's own folders
# (Pelmora.vst3, pelmora): shared folders such as ~/.vst3 and ~/.local/bin
# stay, and so does every file the install did not put there, units of
# others and other programs included.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/installlayout.sh
source "${here}/scripts/installlayout.sh"

parse_install_options "uninstall" "$@"
root="${DESTDIR:-}"

if [[ ! -f "${root}${record}" ]]; then
    echo "uninstall: nothing installed at ${root}${prefix} (no ${root}${record})"
    exit 0
fi

# Every entry is checked before anything is removed: an absolute path below
# the prefix, without . or .. segments.
mapfile -t files < "${root}${record}"
for file in "${files[@]}"; do
    if [[ "${file}" != "${prefix}/"* || "/${file}/" == *"/../"* || "/${file}/" == *"/./"* ]]; then
        echo "uninstall: ${root}${record} lists '${file}', which is not below ${prefix}; nothing removed" >&2
        exit 1
    fi
done

removed=0
for file in "${files[@]}"; do
    if [[ -f "${root}${file}" || -L "${root}${file}" ]]; then
        rm -f "${root}${file}"
        removed=$((removed + 1))
    fi
done

# A folder goes when it is empty and lies in one of the plug-in's own.
owned_folder () {
    [[ "/$1/" == *"/Pelmora.vst3/"* || "/$1/" == *"/pelmora/"* ]]
}
for file in "${files[@]}"; do
    relative="$(dirname "${file#"${prefix}/"}")"
    while [[ "${relative}" != "." ]] && owned_folder "${relative}"; do
        rmdir "${root}${prefix}/${relative}" 2> /dev/null || break
        relative="$(dirname "${relative}")"
    done
done

echo "uninstall: removed ${removed} files from ${root}${prefix}"
