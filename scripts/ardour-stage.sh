#!/usr/bin/env bash
# The ardour stage: the built bundle in a real DAW. Installs Debian's Ardour 7
# (idempotent), and in a private home folder lets headless Ardour
# (ardour7-lua, tests/ardour/session.lua) create a session with "Pelmora
# (MPE)" on a MIDI track, play a few notes with a preset, a parameter and an
# automated cutoff, export a WAV and save; then reopen the session in a
# second process, export again and save again. Checks that both renders
# sound, that the second is sample-identical to the first, and that the
# plug-in's state blob in the session file is byte-identical after the
# reopened session is saved.
#   ardour-stage.sh [BUILD_DIR]   default build/release, already built
# The renders and both session files stay in BUILD_DIR/ardour-stage.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

build_dir="$(realpath -m "${1:-${here}/build/release}")"
bundle="${build_dir}/VST3/RelWithDebInfo/Pelmora.vst3"
unit_folder="${build_dir}/audiounits"
compare="${build_dir}/bin/RelWithDebInfo/ardour_render_compare"
[[ -x "${compare}" ]] || compare="${build_dir}/bin/ardour_render_compare"
for needed in "${bundle}" "${unit_folder}" "${compare}"; do
    [[ -e "${needed}" ]] || { echo "ardour: ${needed} is missing; build ${build_dir} first" >&2; exit 2; }
done

render_frames=192000 # 4 s at the session's 48 kHz, as tests/ardour/session.lua renders
floor_dbfs=-40       # a render whose peak stays below this is silent
ardour_timeout=300   # seconds for one Ardour process

if ! dpkg-query -W -f='${Status}' ardour 2>/dev/null | grep -q "install ok installed"; then
    sudo_cmd=""
    [[ "$(id -u)" != 0 ]] && sudo_cmd="sudo"
    echo "ardour: installing Ardour"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends ardour >/dev/null
fi

home="$(mktemp -d)"
trap 'rm -rf "${home}"' EXIT
results="${build_dir}/ardour-stage"
rm -rf "${results}"
mkdir -p "${results}" "${home}/.vst3" "${home}/.config/ardour7/export"

# Ardour trusts a cached scan only when the module is older than the cache
# file, and the scanner stamps the cache with the scan's time in whole
# seconds; a bundle copied in the same second would count as changed since.
cp -r "${bundle}" "${home}/.vst3/"
find "${home}/.vst3" -exec touch -h -d '2000-01-01 00:00:00' {} +
cp "${here}/tests/ardour/pelmora-float.preset" "${here}/tests/ardour/pelmora-float.format" \
    "${home}/.config/ardour7/export/"

# Only the private home, and only the units of this build.
ardour_env=(env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME
            HOME="${home}" PELMORA_AUDIOUNIT_PATH="${unit_folder}" PELMORA_AUDIOUNIT_DEFAULT_PATHS=0)

# Headless Ardour reads only the plug-in cache, which the scanner fills.
"${ardour_env[@]}" LD_LIBRARY_PATH=/usr/lib/ardour7 \
    /usr/lib/ardour7/ardour-vst3-scanner -f -q "${home}/.vst3/Pelmora.vst3"
grep -rqs 'name="Pelmora (MPE)"' "${home}/.cache/ardour7/vst" ||
    { echo "ardour: the scanner did not cache \"Pelmora (MPE)\"" >&2; exit 1; }

# What headless Ardour prints, with the lines that say nothing about the
# plug-in left out: Debian's Ardour is built without an MP3 encoder, so it
# drops its MP3 export presets with an "[ERROR]" line each at every start
# (the stage exports WAV), and it has no General MIDI synth to audition MIDI
# with. Each kind is named once, after the first run; a line repeated in a row (the
# bundle's report of a rule Ardour breaks in every block) is shown once with
# its count.
explained=0
filter_ardour_output () {
    awk -v explain=$(( ! explained )) '
        /encoder is not available$/ { encoders++; next }
        /Falling back to Reasonable Synth for Midi Audition/ { audition++; next }
        $0 == last { repeats++; next }
        { flush(); print; last = $0; fflush () }
        function flush () {
            if (repeats) print "    (the line above " repeats " more time" (repeats > 1 ? "s" : "") ")"
            repeats = 0
        }
        END {
            flush()
            if (encoders && explain) print "ardour: (left out: " encoders " lines of Ardour dropping its MP3 export presets; this Ardour has no MP3 encoder, and the stage exports WAV)"
            if (audition && explain) print "ardour: (left out: Ardour saying it has no General MIDI synth to audition MIDI with)"
        }'
}

# ARDOUR_FPU_FLAGS=127 masks off Ardour's AVX-512F routines: Ardour 7.3's
# AVX-512F mixing routine writes past its buffer during export and corrupts
# the host's heap on machines with AVX-512 (fixed in Ardour 8.5).
run_session () {
    local mode="$1" wav="$2"
    echo "=== ardour: ${mode} the session, render $(basename "${wav}")"
    (cd "${home}" && timeout "${ardour_timeout}" "${ardour_env[@]}" ARDOUR_FPU_FLAGS=127 \
        ardour7-lua "${here}/tests/ardour/session.lua" "${mode}" "${home}/session" pelmora "${wav}") 2>&1 |
        filter_ardour_output ||
        { echo "ardour: the ${mode} run failed" >&2; return 1; }
    explained=1
    [[ -s "${wav}" ]] || { echo "ardour: the ${mode} run wrote no ${wav}" >&2; return 1; }
}

run_session create "${results}/first.wav"
cp "${home}/session/pelmora.ardour" "${results}/saved.ardour"
run_session reopen "${results}/second.wav"
cp "${home}/session/pelmora.ardour" "${results}/resaved.ardour"

failed=0
"${compare}" "${results}/first.wav" "${results}/second.wav" "${render_frames}" "${floor_dbfs}" || failed=1
"${here}/tests/ardour/compare-state.sh" "${results}/saved.ardour" "${results}/resaved.ardour" || failed=1

if (( failed )); then
    echo "ardour: FAILED; renders and session files in ${results}" >&2
    exit 1
fi
echo "=== ardour: passed"
