# Install rules: the bundle where Linux VST3 hosts look for plug-ins, the
# reference instrument where the component registry looks for units, the
# host tool pelmora-render on the command search path, and a record of the
# installed files that scripts/uninstall.sh removes again.
#
# Two layouts, each an install component, relative to the install prefix:
#
#   system  (prefix /usr or /usr/local)   user  (prefix: the home folder)
#   lib/vst3/Pelmora.vst3/...             .vst3/Pelmora.vst3/...
#   lib/pelmora/audiounits/PelmoraReference.so
#                                         .local/lib/pelmora/audiounits/PelmoraReference.so
#   lib/pelmora/libpelmora_platform.so    .local/lib/pelmora/libpelmora_platform.so
#   bin/pelmora-render                    .local/bin/pelmora-render
#   lib/pelmora/install_manifest.txt      .local/lib/pelmora/install_manifest.txt
#
# PELMORA_INSTALL_SCOPE chooses the layout of a plain `cmake --install`; the
# other one is installed only when asked for by `--component`.
#
# The bundle is installed as built: it carries its own copy of the platform
# library beside Pelmora.so, found through $ORIGIN. The unit needs the
# platform library by its SONAME. Inside a host the loader hands it the copy
# the bundle already brought (one registry, one main queue per process);
# loaded on its own it finds the copy in lib/pelmora through $ORIGIN/.. -
# outside the unit folder, whose every *.so the registry tries as a unit.
#
# pelmora-render needs no library of the project's: it finds the bundle of
# its layout from its own place (bin/ -> lib/vst3, ~/.local/bin -> ~/.vst3).

set(PELMORA_INSTALL_SCOPE "system" CACHE STRING
    "Layout of a plain cmake --install: system (prefix /usr) or user (prefix: the home folder)")
set_property(CACHE PELMORA_INSTALL_SCOPE PROPERTY STRINGS system user)
if(NOT PELMORA_INSTALL_SCOPE MATCHES "^(system|user)$")
    message(FATAL_ERROR "PELMORA_INSTALL_SCOPE must be system or user, not '${PELMORA_INSTALL_SCOPE}'")
endif()

set(pelmora_vst3_folder_system "lib/vst3")
set(pelmora_library_folder_system "lib/pelmora")
set(pelmora_vst3_folder_user ".vst3")
set(pelmora_library_folder_user ".local/lib/pelmora")
set(pelmora_program_folder_system "bin")
set(pelmora_program_folder_user ".local/bin")

set_property(TARGET PelmoraReference PROPERTY INSTALL_RPATH "$ORIGIN/..")

foreach(scope system user)
    set(vst3_folder "${pelmora_vst3_folder_${scope}}")
    set(library_folder "${pelmora_library_folder_${scope}}")
    set(exclude)
    if(NOT scope STREQUAL PELMORA_INSTALL_SCOPE)
        set(exclude EXCLUDE_FROM_ALL)
    endif()

    install(DIRECTORY "${PELMORA_BUNDLE_PATH}" DESTINATION "${vst3_folder}"
            USE_SOURCE_PERMISSIONS COMPONENT ${scope} ${exclude})
    install(TARGETS pelmora_platform LIBRARY DESTINATION "${library_folder}"
            COMPONENT ${scope} ${exclude})
    install(TARGETS PelmoraReference LIBRARY DESTINATION "${library_folder}/audiounits"
            COMPONENT ${scope} ${exclude})
    install(TARGETS pelmora-render RUNTIME DESTINATION "${pelmora_program_folder_${scope}}"
            COMPONENT ${scope} ${exclude})
    # Last, so that the record lists everything installed before it.
    install(CODE "set(pelmora_record_folder \"${library_folder}\")" COMPONENT ${scope} ${exclude})
    install(SCRIPT "${CMAKE_CURRENT_LIST_DIR}/PelmoraInstallRecord.cmake" COMPONENT ${scope} ${exclude})
endforeach()
