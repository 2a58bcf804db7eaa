#!/usr/bin/env bash
# The two ends of the install tests, as ctest fixtures:
#   installroundtrip.sh install   user|system ROOT BUILD_DIR
#   installroundtrip.sh uninstall user|system ROOT
# ROOT is a scratch folder: for user, ROOT/home is the home folder installed
# into; for system, ROOT/destdir is the DESTDIR of an install under /usr.
# Both start with files of other plug-ins and units in the shared folders,
# which must survive. "install" runs scripts/install.sh (twice: the second
# replaces the first), then checks the layout and that the installation's
# record lists exactly the files that appeared; "uninstall" runs
# scripts/uninstall.sh and checks that the tree is as it was before.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

mode="$1" scope="$2" root="$3" build_dir="${4:-}"
arch="$(uname -m)-linux"

fail () {
    echo "FAIL: $*" >&2
    exit 1
}

case "${scope}" in
    user)
        target="${root}/home"
        install_args=(--user --prefix "${target}")
        destdir=""
        vst3_folder=".vst3"
        library_folder=".local/lib/pelmora"
        program_folder=".local/bin"
        others=(".vst3/Other.vst3/Contents/${arch}/Other.so"
                # Another program beside the tool: it keeps the folder.
                ".local/bin/other-tool"
                # Another unit in the registry's folder: it keeps the folder.
                ".local/lib/pelmora/audiounits/OtherUnit.so")
        ;;
    system)
        target="${root}/destdir"
        install_args=(--system)
        destdir="${target}"
        vst3_folder="usr/lib/vst3"
        library_folder="usr/lib/pelmora"
        program_folder="usr/bin"
        others=("usr/lib/vst3/Other.vst3/Contents/${arch}/Other.so"
                "usr/bin/other-tool"
                "usr/lib/${arch}-gnu/libother.so.1")
        ;;
    *) fail "unknown scope '${scope}'" ;;
esac

expected_files=(
    "${vst3_folder}/Pelmora.vst3/Contents/${arch}/Pelmora.so"
    "${vst3_folder}/Pelmora.vst3/Contents/${arch}/libpelmora_platform.so"
    "${vst3_folder}/Pelmora.vst3/Contents/Resources/moduleinfo.json"
    "${library_folder}/audiounits/PelmoraReference.so"
    "${library_folder}/libpelmora_platform.so"
    "${library_folder}/install_manifest.txt"
    "${program_folder}/pelmora-render"
)
record="${target}/${library_folder}/install_manifest.txt"

tree_listing () {
    (cd "${target}" && find . -mindepth 1 -printf '%y %P\n' | LC_ALL=C sort)
}

run_script () {
    DESTDIR="${destdir}" "${here}/scripts/$1.sh" "${@:2}"
}

install_step () {
    rm -rf "${root}"
    mkdir -p "${target}" "${root}/home"
    for other in "${others[@]}"; do
        mkdir -p "$(dirname "${target}/${other}")"
        echo "not Pelmora's" > "${target}/${other}"
    done
    tree_listing > "${root}/before.txt"

    run_script install "${install_args[@]}" --build-dir "${build_dir}"

    for file in "${expected_files[@]}"; do
        [[ -f "${target}/${file}" && -s "${target}/${file}" ]] || fail "${file} was not installed"
    done

    # The record: absolute paths without DESTDIR, exactly the new files.
    [[ -f "${record}" ]] || fail "no record at ${record}"
    local recorded appeared
    recorded="$(sed "s|^|${destdir}|" "${record}" | LC_ALL=C sort)"
    appeared="$(comm -13 "${root}/before.txt" <(tree_listing) | sed -n "s|^f |${target}/|p" | LC_ALL=C sort)"
    [[ "${recorded}" == "${appeared}" ]] ||
        fail "the record does not list the installed files:"$'\n'"$(diff <(echo "${recorded}") <(echo "${appeared}"))"

    # Nothing installed may depend on the build folder.
    [[ -x "${target}/${program_folder}/pelmora-render" ]] || fail "pelmora-render is not executable"
    for file in "${expected_files[@]}"; do
        [[ "${file}" == *.so || "${file}" == */pelmora-render ]] || continue
        if readelf -d "${target}/${file}" | grep -E 'R(UN)?PATH' | grep -qF "${build_dir}"; then
            fail "${file} has a run path into the build folder"
        fi
    done

    # Installing again replaces the installation with the same one.
    local first_listing first_record
    first_listing="$(tree_listing)"
    first_record="$(cat "${record}")"
    run_script install "${install_args[@]}" --build-dir "${build_dir}"
    [[ "$(tree_listing)" == "${first_listing}" ]] || fail "a second install changed the layout"
    [[ "$(cat "${record}")" == "${first_record}" ]] || fail "a second install changed the record"
}

uninstall_step () {
    [[ -f "${root}/before.txt" ]] || fail "the install step did not run"
    run_script uninstall "${install_args[@]}"
    local left
    left="$(diff "${root}/before.txt" <(tree_listing))" ||
        fail "the uninstall did not restore the tree (< gone, > left):"$'\n'"${left}"
    run_script uninstall "${install_args[@]}" | grep -q "nothing installed" ||
        fail "a second uninstall did not find the installation gone"
}

case "${mode}" in
    install) install_step ;;
    uninstall) uninstall_step ;;
    *) fail "unknown mode '${mode}'" ;;
esac
echo "${mode} ${scope}: ok"
