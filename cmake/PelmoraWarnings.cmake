# Warnings for the project's own targets: -Wall -Wextra, and -Werror when
# PELMORA_WARNINGS_AS_ERRORS is on (scripts/build.sh turns it on in CI and
# for scripts/test.sh). The SDK's targets keep the flags the SDK gives them:
# the options are set per target, never globally, and the SDK's headers are
# included as system headers by the targets that get them, so a warning
# inside the SDK is not reported against the code that includes it.
option(PELMORA_WARNINGS_AS_ERRORS "Fail the build on a warning in the project's own code" OFF)

set(pelmora_warning_options -Wall -Wextra)
if(PELMORA_WARNINGS_AS_ERRORS)
    list(APPEND pelmora_warning_options -Werror)
endif()

# Gives one target the project's warning options.
function(pelmora_target_warnings target)
    target_compile_options(${target} PRIVATE ${pelmora_warning_options})
    target_include_directories(${target} SYSTEM PRIVATE "${VST3_SDK_ROOT}")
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
