# `cmake --install <build> --prefix DIR` writes a program folder: the program,
# the updater, the database tool, the default settings and the debug bridge under
# platform-tools/, and our shared libraries in its library folder (lib/, found
# through the executables' RUNPATH $ORIGIN/lib). Included once every target exists.
set(ts_install_files ${CMAKE_SOURCE_DIR}/app/install)

# Every step works beneath the one program folder tessaline-shared-names opens
# (InstallPrefix), never by its path again: the program folder's name may lie in
# a folder other accounts may write, where they could put a folder or a link of
# their own at it between two steps. Its name there must then be a folder of the
# installing account, root or that folder's owner, not a link: anything else is
# refused before anything is written, naming whose it is and who removes it. A
# missing program folder is made (0755, whatever the umask), with the folders
# above it. Once done, the name must still lead to the folder the install wrote.
#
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
#
# The program's own files: its programs, our libraries in the library folder
# (with the rights Debian's rule gives them, no run bit), DEPLOYMENT.txt, and
# platform-tools/adb, a link to Debian's debug bridge (the program runs the
# bridge of its folder; on Debian that is the packaged tool). Never written by
# their names, which another account may reach in a program folder others may
# write: each is made whole in a folder of the installing account alone beneath
# the program folder, stripped there when the install strips, given its rights
# (0755 for programs, 0644 for the rest; in a group's folder, whose group
# updates the program, 0775 and 0664 and the folder's group, the libraries still
# 0644), renamed into place, and the install ends refused when a name then leads
# anywhere else (InstalledFiles).
#
# Settings a person may have edited survive a new install over the same folder,
# when they are the installer's to keep ("-- Kept: …", naming their owner): every
# account's run takes them. Another account's, or a link, is refused (it was
# already looked at before anything was made); none there, the default is
# written, through the folder's descriptor, never through a link.
#
# Last: the names the program shares at the folder's top (its lock, logs/, the
# database's copy, …) are made for the folder's owner before any account's run
# can take them, by the sharing rule of the folder (platform/common/SharedNames).
# An installed folder keeps what is there.
set(ts_put_files
    "program:tessaline=$<TARGET_FILE:tessaline>"
    "program:kestrel-init=$<TARGET_FILE:kestrel-init>"
    # Makes the stored form of the tools password that deployment.ini holds.
    "program:tessaline-tools-password=$<TARGET_FILE:tessaline-tools-password>"
    "text:DEPLOYMENT.txt=${ts_install_files}/DEPLOYMENT.txt"
    "link:platform-tools/adb=${TS_DEBIAN_ADB}")
if(TARGET TsUpdator)
    list(INSERT ts_put_files 1 "program:TsUpdator=$<TARGET_FILE:TsUpdator>")
endif()
foreach(library ${TS_PROGRAM_FOLDER_LIBRARIES})
    list(APPEND ts_put_files "library:${TS_LIBRARY_FOLDER}/$<TARGET_FILE_NAME:${library}>=$<TARGET_FILE:${library}>")
endforeach()
set(ts_put_arguments "")
set(ts_put_manifest "")
foreach(file ${ts_put_files})
    string(APPEND ts_put_arguments " \"${file}\"")
    string(REGEX REPLACE "^[a-z]+:([^=]+)=.*" "\\1" name "${file}")
    string(APPEND ts_put_manifest " \"\${prefix}/${name}\"")
endforeach()
# Debian's strip, found when the project is configured, for `cmake --install --strip`.
set(ts_put_strip "")
if(CMAKE_STRIP)
    set(ts_put_strip "--strip \"${CMAKE_STRIP}\"")
endif()
install(CODE "
    set(prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(strip)
    if(CMAKE_INSTALL_DO_STRIP)
        set(strip ${ts_put_strip})
    endif()
    execute_process(COMMAND \"$<TARGET_FILE:tessaline-shared-names>\" --install \"\${prefix}\"
                            --settings \"${ts_install_files}/tessaline.ini\" \${strip}${ts_put_arguments}
                    RESULT_VARIABLE installed)
    if(installed EQUAL 2)
        message(FATAL_ERROR \"Nothing was installed in \${prefix}\")
    elseif(installed EQUAL 3)
        message(FATAL_ERROR \"The installer's own folders were not made in \${prefix}\")
    elseif(installed EQUAL 4)
        message(FATAL_ERROR \"The program's files were not installed in \${prefix}\")
    elseif(installed EQUAL 5)
        message(FATAL_ERROR \"The settings were not installed in \${prefix}\")
    elseif(installed EQUAL 6)
        message(FATAL_ERROR \"\${prefix} no longer leads to the program folder the install wrote\")
    elseif(NOT installed EQUAL 0)
        message(FATAL_ERROR \"The program folder was not installed in \${prefix}: \${installed}\")
    endif()
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES${ts_put_manifest})
    if(NOT EXISTS \"${TS_DEBIAN_ADB}\")
        message(WARNING \"${TS_DEBIAN_ADB} is missing: install the Debian package adb (scripts/setup)\")
    endif()
")
