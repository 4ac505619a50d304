# ts_program_folder_binary(<target>)
#
# A binary the program folder holds loads our shared libraries from the folder's
# library folder alone (TS_LIBRARY_FOLDER, written by the installer only): an
# executable has the RUNPATH "$ORIGIN/<library folder>", a library "$ORIGIN" (its
# own folder, the library folder). Nothing beside the program, nor the working
# folder, is searched: in a program folder other accounts may write, a library
# one of them adds there would otherwise run in every account's run.
#
# The build tree's program folder (build/bin) has the same layout, and these
# binaries are built with the RUNPATH they are installed with: a build RUNPATH
# that the install rewrites would end in an empty element (CMake leaves room for
# the rewrite with a separator), which names the working folder.
function(ts_program_folder_binary target)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        set(runpath "$ORIGIN/${TS_LIBRARY_FOLDER}")
    else()
        set(runpath "$ORIGIN")
    endif()
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${runpath}" BUILD_WITH_INSTALL_RPATH ON)
endfunction()
