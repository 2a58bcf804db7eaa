# Runs at the end of an install (see PelmoraInstall.cmake): writes
# <prefix>/<pelmora_record_folder>/install_manifest.txt, the files this
# install put in place, one absolute path a line, without DESTDIR, the record
# itself last. scripts/uninstall.sh removes exactly these, so the record
# lives with the installation and not in a build folder that may be gone.
set(pelmora_destdir "$ENV{DESTDIR}")
set(pelmora_record "${CMAKE_INSTALL_PREFIX}/${pelmora_record_folder}/install_manifest.txt")

set(pelmora_record_text "")
foreach(pelmora_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    if(pelmora_destdir)
        string(LENGTH "${pelmora_destdir}" pelmora_destdir_length)
        string(SUBSTRING "${pelmora_file}" 0 ${pelmora_destdir_length} pelmora_file_start)
        if(pelmora_file_start STREQUAL pelmora_destdir)
            string(SUBSTRING "${pelmora_file}" ${pelmora_destdir_length} -1 pelmora_file)
        endif()
    endif()
    if(NOT pelmora_file STREQUAL pelmora_record)
        string(APPEND pelmora_record_text "${pelmora_file}\n")
    endif()
endforeach()
string(APPEND pelmora_record_text "${pelmora_record}\n")

message(STATUS "Recording: ${pelmora_destdir}${pelmora_record}")
file(WRITE "${pelmora_destdir}${pelmora_record}" "${pelmora_record_text}")
# CMake's own install_manifest*.txt in the build folder lists it too.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${pelmora_destdir}${pelmora_record}")
