# Warnings for the project's own targets: -Wall -Wextra, and a stricter set
# with -Werror when PELMORA_WARNINGS_AS_ERRORS is on (scripts/build.sh turns it on in CI and
# for scripts/test.sh). The SDK's targets keep the flags the SDK gives them:
# the options are set per target, never globally, and the SDK's headers are
# included as system headers by the targets that get them, so a warning
# inside the SDK is not reported against the code that includes it.
option(PELMORA_WARNINGS_AS_ERRORS "Fail the build on a warning in the project's own code" OFF)

set(pelmora_warning_options -Wall -Wextra)
if(PELMORA_WARNINGS_AS_ERRORS)
    # Test builds also refuse a name that hides another (a constructor
    # parameter named like the member it sets, say) and conversions that may
    # change a value: narrowing, and signed to unsigned or back.
    list(APPEND pelmora_warning_options -Wshadow -Wconversion -Wsign-conversion -Werror)
endif()

# Gives one target the project's warning options. An SDK source that the
# target compiles itself (the SDK's memory stream, say) is the SDK's code
# and keeps the SDK's own warnings: the stricter set is switched off again
# for it alone.
function(pelmora_target_warnings target)
    target_compile_options(${target} PRIVATE ${pelmora_warning_options})
    target_include_directories(${target} SYSTEM PRIVATE "${VST3_SDK_ROOT}")
    if(PELMORA_WARNINGS_AS_ERRORS)
        get_target_property(sources ${target} SOURCES)
        foreach(source ${sources})
            string(FIND "${source}" "${VST3_SDK_ROOT}/" position)
            if(position EQUAL 0)
                set_source_files_properties("${source}" TARGET_DIRECTORY ${target}
                    PROPERTIES COMPILE_OPTIONS "-Wno-shadow;-Wno-conversion;-Wno-sign-conversion")
            endif()
        endforeach()
    endif()
endfunction()

# Gives every compiled target defined in `folder` and its subfolders the
# project's warning options (called once per project folder, after it is
# added, so that a new target needs no line of its own).
function(pelmora_folder_warnings folder)
    get_directory_property(targets DIRECTORY "${folder}" BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            pelmora_target_warnings(${target})
        endif()
    endforeach()
    get_directory_property(subfolders DIRECTORY "${folder}" SUBDIRECTORIES)
    foreach(subfolder ${subfolders})
        pelmora_folder_warnings("${subfolder}")
    endforeach()
endfunction()
