# ts_add_x_key_tests(AREA <area> SOURCES <tst_*.cpp...> [LIBS <targets...>]
#                    [EXTRA_SOURCES <files...>] [TIMEOUT <s>])
#
# The area's held-key tests, test_<area>_keys: its windows on a real X server
# (Xvfb with openbox, started before the application by x_test_main.cpp), the
# keys held through the server's XTEST extension (libxtst-dev; scripts/setup
# installs it all). Each test class is a CTest test of its own,
# test_<area>_keys.<Class> (read from the sources' TS_TEST lines), labelled with
# the area and run alone: its holds keep every processor busy, which would slow
# any test running beside them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TS_X_TESTS REQUIRED IMPORTED_TARGET x11 xtst xcb)

set(TS_X_SUPPORT_DIR ${CMAKE_CURRENT_LIST_DIR})

function(ts_add_x_key_tests)
    cmake_parse_arguments(A "" "AREA;TIMEOUT" "SOURCES;LIBS;EXTRA_SOURCES" ${ARGN})
    set(name test_${A_AREA}_keys)
    add_executable(${name} ${A_SOURCES} ${A_EXTRA_SOURCES}
        ${TS_X_SUPPORT_DIR}/x_test_main.cpp
        ${TS_X_SUPPORT_DIR}/XSession.cpp ${TS_X_SUPPORT_DIR}/XSession.h
        ${TS_X_SUPPORT_DIR}/HeldKeys.h ${TS_X_SUPPORT_DIR}/HeldKeyRows.h)
    target_link_libraries(${name} PRIVATE Qt5::Test Qt5::Widgets ${A_LIBS} PkgConfig::TS_X_TESTS)
    target_include_directories(${name} PRIVATE ${TS_X_SUPPORT_DIR})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_compile_definitions(${name} PRIVATE
        TS_TEST_GUI
        TS_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        TS_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
        TS_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    if(NOT A_TIMEOUT)
        set(A_TIMEOUT 600)
    endif()
    ts_test_classes(classes ${A_SOURCES})
    foreach(class ${classes})
        add_test(NAME ${name}.${class} COMMAND ${name})
        set_tests_properties(${name}.${class} PROPERTIES
            LABELS "${A_AREA}"
            TIMEOUT ${A_TIMEOUT}
            RUN_SERIAL TRUE
            ENVIRONMENT "TZ=Europe/Paris;TS_TEST_CLASS=${class}")
    endforeach()
endfunction()
