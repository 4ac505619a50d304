# The build keeps each library to its own headers and those of what it links;
# an include written as a path out of its folder would slip past that. This
# check fails on any such include in the program's and the platform's sources.
file(GLOB_RECURSE sources
    ${SOURCE_DIR}/app/*.cpp ${SOURCE_DIR}/app/*.h
    ${SOURCE_DIR}/platform/*.cpp ${SOURCE_DIR}/platform/*.h
    ${SOURCE_DIR}/AMR/*.cpp ${SOURCE_DIR}/AMR/*.h
    ${SOURCE_DIR}/updater/*.cpp ${SOURCE_DIR}/updater/*.h)
set(offenders)
foreach(source ${sources})
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](\\.\\.|/)")
    if(lines)
        list(APPEND offenders "${source}: ${lines}")
    endif()
endforeach()
if(offenders)
    string(REPLACE ";" "\n" text "${offenders}")
    message(FATAL_ERROR "Includes that leave their folder:\n${text}")
endif()
message(STATUS "No include leaves its folder")
