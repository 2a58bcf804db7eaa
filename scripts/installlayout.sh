# The two install layouts and the options of install.sh and uninstall.sh;
# sourced by both. The folders are those of cmake/PelmoraInstall.cmake,
# relative to the prefix.
vst3_folder_user=".vst3"
library_folder_user=".local/lib/pelmora"
vst3_folder_system="lib/vst3"
library_folder_system="lib/pelmora"
program_folder_user=".local/bin"
program_folder_system="bin"

# Sets scope, prefix (absolute), build_dir, vst3_folder, library_folder,
# program_folder and record (the installation's list of files, without
# DESTDIR).
parse_install_options () {
    local command="$1"
    shift
    scope="user"
    prefix=""
    build_dir=""
    while (( $# )); do
        case "$1" in
            --user) scope="user" ;;
            --system) scope="system" ;;
            --prefix) prefix="${2:?--prefix needs a folder}"; shift ;;
            --prefix=*) prefix="${1#--prefix=}" ;;
            --build-dir) [[ "${command}" == "install" ]] || usage_error "${command}" "$1"
                         build_dir="${2:?--build-dir needs a folder}"; shift ;;
            --build-dir=*) [[ "${command}" == "install" ]] || usage_error "${command}" "$1"
                           build_dir="${1#--build-dir=}" ;;
            *) usage_error "${command}" "$1" ;;
        esac
        shift
    done
    if [[ -z "${prefix}" ]]; then
        if [[ "${scope}" == "user" ]]; then
            prefix="${HOME:?HOME is not set; pass --prefix}"
        else
            prefix="/usr"
        fi
    fi
    prefix="$(realpath -m -s "${prefix}")"
    [[ -z "${build_dir}" ]] || build_dir="$(realpath -m -s "${build_dir}")"
    local vst3_variable="vst3_folder_${scope}" library_variable="library_folder_${scope}"
    local program_variable="program_folder_${scope}"
    vst3_folder="${!vst3_variable}"
    library_folder="${!library_variable}"
    program_folder="${!program_variable}"
    record="${prefix}/${library_folder}/install_manifest.txt"
}

usage_error () {
    echo "$1: unknown option '$2' (see the head of scripts/$1.sh)" >&2
    exit 2
}
