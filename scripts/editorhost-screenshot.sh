#!/usr/bin/env bash
# Opens the built bundle's editor in the VST3 SDK's own editor host sample
# (public.sdk/samples/vst-hosting/editorhost, a GTK host) under a virtual X
# server, once per plug-in class, and takes a screenshot of each; fails when
# the host cannot open the editor or the picture is blank.
#
#   scripts/editorhost-screenshot.sh [build folder] [output folder]
#
# The bundle of the build folder (build/release by default) is opened, and
# the screenshots go to its editorhost/ folder unless another is given. A
# sanitizer build's bundle cannot be loaded by the uninstrumented host.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$(cd "${1:-${here}/build/release}" && pwd)"
out_dir="${2:-${build_dir}/editorhost}"
sdk="${VST3_SDK_ROOT:-${here}/third_party/vst3sdk}"
bundle="$(find "${build_dir}/VST3" -maxdepth 2 -name Pelmora.vst3 -type d | head -n1)"
[[ -d "${bundle}" ]] || { echo "editorhost: no Pelmora.vst3 in ${build_dir} (build it first)" >&2; exit 1; }

# The SDK's editor host, configured from the SDK's own CMake with only the
# hosting samples; a second run rebuilds nothing.
host_build="${build_dir}/editorhost-sdk"
cmake -S "${sdk}" -B "${host_build}" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF \
    -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=ON -DSMTG_CREATE_PLUGIN_LINK=OFF -DSMTG_RUN_VST_VALIDATOR=OFF >/dev/null
cmake --build "${host_build}" --target editorhost --parallel "$(nproc)" >/dev/null
editorhost="$(find "${host_build}/bin" -name editorhost -type f -perm -u+x | head -n1)"

mkdir -p "${out_dir}"
classes=("mpe:41F57AC3FDBE404BA420391714B975F8" "plain:A3AA8E0D254C4984BC440E8D565B5B68")
for entry in "${classes[@]}"; do
    name="${entry%%:*}"
    uid="${entry#*:}"
    shot="${out_dir}/editor-${name}.png"
    # The host runs until it is stopped; the screenshot is taken once the
    # editor had time to open and draw.
    # The host looks the XEmbed atom up without making it, as a desktop
    # would have made it already: it is made here first.
    "${here}/tests/x11editor/run-under-xvfb.sh" bash -c '
        xprop -root -f _XEMBED_INFO 32c -set _XEMBED_INFO 0; xprop -root -remove _XEMBED_INFO
        "$1" --uid "$2" "$3" > "$4.log" 2>&1 &
        host=$!
        for _ in $(seq 50); do
            sleep 0.2
            if xwininfo -root -tree 2>/dev/null | grep -q "Editor"; then break; fi
        done
        sleep 1.5
        import -window root "$4"
        kill "${host}" 2>/dev/null || true
        wait "${host}" 2>/dev/null || true
    ' editorhost "${editorhost}" "${uid}" "${bundle}" "${shot}"
    # Not blank: the editor's panel brings many colours to the screen.
    colours="$(convert "${shot}" -trim +repage -format %k info:)"
    if (( colours < 50 )); then
        echo "editorhost: the ${name} class's editor looks blank (${colours} colours, see ${shot}.log)" >&2
        exit 1
    fi
    echo "editorhost: ${name} class editor open, ${colours} colours in ${shot}"
done
