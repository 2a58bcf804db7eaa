#!/usr/bin/env bash
# Compares the state blob Ardour saved for "Pelmora (MPE)" in two session
# files (the <chunk> of the plug-in's processor, base64 of the plug-in's
# getState bytes). Exit status 0 when the blobs are byte-identical; on a
# difference prints their sizes, the first differing byte, how many bytes
# differ, and the parameter values Ardour read back that differ.
#   compare-state.sh SAVED.ardour RESAVED.ardour
set -euo pipefail

(( $# == 2 )) || { echo "usage: compare-state.sh SAVED.ardour RESAVED.ardour" >&2; exit 2; }

# The lines of the plug-in's processor element.
processor_lines () {
    awk '/<Processor / && /type="vst3"/ && /name="Pelmora \(MPE\)"/ { inside = 1 }
         inside { print }
         inside && /<\/Processor>/ { inside = 0 }' "$1"
}

state_blob () {
    local blobs
    blobs="$(processor_lines "$1" | sed -n 's:.*<chunk>\([^<]*\)</chunk>.*:\1:p')"
    if [[ -z "${blobs}" || "$(wc -l <<<"${blobs}")" != 1 ]]; then
        echo "compare-state: $1 holds no single state of \"Pelmora (MPE)\"" >&2
        return 1
    fi
    printf '%s' "${blobs}"
}

saved_blob="$(state_blob "$1")"
resaved_blob="$(state_blob "$2")"

work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT
base64 -d <<<"${saved_blob}" >"${work}/saved"
base64 -d <<<"${resaved_blob}" >"${work}/resaved"
saved_size="$(stat -c %s "${work}/saved")"
resaved_size="$(stat -c %s "${work}/resaved")"

if cmp -s "${work}/saved" "${work}/resaved"; then
    echo "plug-in state is byte-identical after the reopen (${saved_size} bytes)"
    exit 0
fi

echo "plug-in state differs after the reopen: ${saved_size} bytes saved, ${resaved_size} bytes after"
first="$(cmp "${work}/saved" "${work}/resaved" 2>/dev/null | sed -n 's/.* byte \([0-9]*\).*/\1/p' || true)"
[[ -n "${first}" ]] && echo "  first differing byte: ${first} (1-based)"
echo "  bytes differing in the common length: $(cmp -l "${work}/saved" "${work}/resaved" 2>/dev/null | wc -l || true)"
# Ardour keeps the values it read from the controller beside the blob.
port_values () { processor_lines "$1" | grep -o '<Port id="[0-9]*" value="[^"]*"/>' | sed 's/<Port id="\([0-9]*\)" value="\([^"]*\)"\/>/\1 \2/'; }
changed="$(join -a 1 -a 2 -e missing -o 0,1.2,2.2 <(port_values "$1" | sort) <(port_values "$2" | sort) |
           awk '$2 != $3 { print "  parameter " $1 ": saved " $2 ", after the reopen " $3 }' | sort -k2,2n)"
if [[ -n "${changed}" ]]; then
    echo "  parameter values Ardour read from the plug-in that differ: $(wc -l <<<"${changed}")"
    head -n 40 <<<"${changed}"
fi
exit 1
