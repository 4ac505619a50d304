# `cmake --install <build> --prefix DIR` writes a program folder: the program,
# the updater, the database tool, the default settings and the debug bridge under
# platform-tools/, and our shared libraries in its library folder (lib/, found
# through the executables' RUNPATH $ORIGIN/lib). Included once every target exists.
set(TS_DEBIAN_ADB /usr/bin/adb CACHE FILEPATH "Debian's debug bridge, linked as platform-tools/adb of an installed program folder")
set(ts_install_files ${CMAKE_SOURCE_DIR}/app/install)
# The folders it makes are its own to write, whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The library folder is the installer's alone (0755), even in a program folder
# other accounts may write: what lies in it runs in every account's run. One the
# installing account does not own, or a link, was put there by someone else.
install(CODE "
    set(libs \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TS_LIBRARY_FOLDER}\")
    if(IS_SYMLINK \"\${libs}\")
        message(FATAL_ERROR \"\${libs} is a symbolic link: remove it, then install again\")
    endif()
    file(MAKE_DIRECTORY \"\${libs}\")
    execute_process(COMMAND stat -c %u \"\${libs}\" OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND id -u OUTPUT_VARIABLE installer OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT owner STREQUAL installer)
        message(FATAL_ERROR \"\${libs} belongs to user \${owner}, not to the installing account (\${installer}): its owner or root removes it (rm -r '\${libs}'), then install again\")
    endif()
    file(CHMOD \"\${libs}\" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
")
install(TARGETS ${TS_PROGRAM_FOLDER_LIBRARIES} LIBRARY DESTINATION ${TS_LIBRARY_FOLDER})
install(TARGETS tessaline kestrel-init RUNTIME DESTINATION .)
if(TARGET TsUpdator)
    install(TARGETS TsUpdator RUNTIME DESTINATION .)
endif()

# Makes the stored form of the tools password that deployment.ini holds.
install(TARGETS tessaline-tools-password RUNTIME DESTINATION .)

install(FILES ${ts_install_files}/DEPLOYMENT.txt DESTINATION .)

# Settings a person may have edited survive a new install over the same folder.
install(CODE "
    if(EXISTS \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/tessaline.ini\")
        message(STATUS \"Kept: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/tessaline.ini\")
    else()
        file(INSTALL \"${ts_install_files}/tessaline.ini\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}\")
    endif()
")

# The program runs platform-tools/adb of its folder; on Debian that is the
# packaged tool, so the folder links to it rather than carrying a copy.
install(CODE "
    set(tools \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/platform-tools\")
    file(MAKE_DIRECTORY \"\${tools}\")
    if(IS_SYMLINK \"\${tools}/adb\" OR EXISTS \"\${tools}/adb\")
        file(REMOVE \"\${tools}/adb\")
    endif()
    file(CREATE_LINK \"${TS_DEBIAN_ADB}\" \"\${tools}/adb\" SYMBOLIC)
    message(STATUS \"Linked: \${tools}/adb -> ${TS_DEBIAN_ADB}\")
    if(NOT EXISTS \"${TS_DEBIAN_ADB}\")
        message(WARNING \"${TS_DEBIAN_ADB} is missing: install the Debian package adb (scripts/setup)\")
    endif()
")

# Last: the names the program shares at the folder's top (its lock, logs/, the
# database's copy, …) are made for the folder's owner before any account's run
# can take them, by the sharing rule of the folder (platform/common/SharedNames).
# An installed folder keeps what is there.
install(CODE "
    execute_process(COMMAND \"$<TARGET_FILE:tessaline-shared-names>\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\"
                    RESULT_VARIABLE made)
    if(NOT made EQUAL 0)
        message(FATAL_ERROR \"The names the program shares were not made in \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    endif()
")
