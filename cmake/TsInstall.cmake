# `cmake --install <build> --prefix DIR` writes a program folder: the program,
# the updater, the database tool, the default settings and the debug bridge under
# platform-tools/, and our shared libraries in its library folder (lib/, found
# through the executables' RUNPATH $ORIGIN/lib). Included once every target exists.
set(ts_install_files ${CMAKE_SOURCE_DIR}/app/install)
# The folders and files it makes are its own to write, whatever the umask: an
# install under umask 000 gives what one under 022 gives. Each gets its rights
# explicitly, never the umask's.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(ts_program_permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(ts_file_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The program folder itself, when the install makes it; then its sharing, read
# once for every step below: its owner and group, and whether it is a group's
# folder (its group may write it, others not), which gives what the install
# makes the group's rights.
install(CODE "
    set(prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    if(NOT IS_DIRECTORY \"\${prefix}\")
        file(MAKE_DIRECTORY \"\${prefix}\")
        execute_process(COMMAND chmod 0755 \"\${prefix}\")
    endif()
    execute_process(COMMAND stat -c \"%u %g %a\" \"\${prefix}\" OUTPUT_VARIABLE folder OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REPLACE \" \" \";\" folder \"\${folder}\")
    list(GET folder 0 ts_folder_owner)
    list(GET folder 1 ts_folder_group)
    list(GET folder 2 folder_mode)
    # The digits of the folder's rights as stat writes them: the group's may write (2), others' not.
    math(EXPR group_writes \"\${folder_mode} / 10 % 10 & 2\")
    math(EXPR others_write \"\${folder_mode} % 10 & 2\")
    if(group_writes AND NOT others_write)
        set(ts_group_folder TRUE)
    else()
        set(ts_group_folder FALSE)
    endif()
")

# The folders whose contents every account's run loads or starts, the library
# folder and platform-tools/, are the installer's alone (0755), even in a
# program folder other accounts may write; in a group's program folder (its
# group may write it, others not) the group updates the program, and they get
# the group's rights (2775). A root install into another account's folder hands
# the library folder to that folder's owner, who updates what it holds. One that
# belongs to neither the installing account, root nor the folder's owner, or a
# link, was put there by someone else: refused, naming who removes it, as are
# settings (tessaline.ini) another account made there, and an install by an
# account that is neither root nor the folder's owner (but a member of a group's
# folder's group), whose folders every other account's run would refuse: nothing
# is made then. A program folder open to all without the sticky bit is made
# sticky first, as in one any account could rename what another account's run
# starts (InstalledFolders).
install(CODE "
    execute_process(COMMAND \"$<TARGET_FILE:tessaline-shared-names>\" --installer-folders
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\" RESULT_VARIABLE prepared)
    if(NOT prepared EQUAL 0)
        message(FATAL_ERROR \"The installer's own folders were not made in \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    endif()
")
# The libraries keep the rights Debian's rule gives them (no run bit).
install(TARGETS ${TS_PROGRAM_FOLDER_LIBRARIES} LIBRARY DESTINATION ${TS_LIBRARY_FOLDER}
        PERMISSIONS ${ts_file_permissions})
install(TARGETS tessaline kestrel-init RUNTIME DESTINATION . PERMISSIONS ${ts_program_permissions})
if(TARGET TsUpdator)
    install(TARGETS TsUpdator RUNTIME DESTINATION . PERMISSIONS ${ts_program_permissions})
endif()

# Makes the stored form of the tools password that deployment.ini holds.
install(TARGETS tessaline-tools-password RUNTIME DESTINATION . PERMISSIONS ${ts_program_permissions})

install(FILES ${ts_install_files}/DEPLOYMENT.txt DESTINATION . PERMISSIONS ${ts_file_permissions})

# Settings a person may have edited survive a new install over the same folder,
# when they are the installer's to keep ("-- Kept: …", naming their owner): every
# account's run takes them. Another account's, or a link, is refused (it was
# already looked at before anything was made); none there, the default is
# written, through the folder's descriptor, never through a link.
install(CODE "
    execute_process(COMMAND \"$<TARGET_FILE:tessaline-shared-names>\" --settings \"${ts_install_files}/tessaline.ini\"
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\" RESULT_VARIABLE settled)
    if(NOT settled EQUAL 0)
        message(FATAL_ERROR \"The settings were not installed in \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    endif()
")

# The program runs platform-tools/adb of its folder; on Debian that is the
# packaged tool, so the folder links to it rather than carrying a copy. The
# folder itself was made above, the installer's.
install(CODE "
    set(tools \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/platform-tools\")
    if(IS_SYMLINK \"\${tools}/adb\" OR EXISTS \"\${tools}/adb\")
        file(REMOVE \"\${tools}/adb\")
    endif()
    file(CREATE_LINK \"${TS_DEBIAN_ADB}\" \"\${tools}/adb\" SYMBOLIC)
    message(STATUS \"Linked: \${tools}/adb -> ${TS_DEBIAN_ADB}\")
    if(NOT EXISTS \"${TS_DEBIAN_ADB}\")
        message(WARNING \"${TS_DEBIAN_ADB} is missing: install the Debian package adb (scripts/setup)\")
    endif()
")

# In a group's program folder (its group may write it, others not) the group
# updates the program: what the install put there is the group's too (0664, its
# programs 0775), as the updater leaves it. The libraries stay the installer's.
install(CODE "
    set(prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    if(ts_group_folder)
        foreach(installed IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
            string(FIND \"\${installed}\" \"\${prefix}/${TS_LIBRARY_FOLDER}/\" in_libraries)
            if(NOT in_libraries EQUAL 0 AND NOT IS_SYMLINK \"\${installed}\")
                execute_process(COMMAND chgrp \"\${ts_folder_group}\" \"\${installed}\")
                execute_process(COMMAND chmod g+w \"\${installed}\")
            endif()
        endforeach()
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
