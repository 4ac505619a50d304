# Whether this machine lets a test run in a network namespace of its own (see
# tests/support/run-in-own-network); without, tests that bind fixed ports take
# turns.
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/tests/support/run-in-own-network true
    RESULT_VARIABLE ts_own_network_result ERROR_VARIABLE ts_own_network_error OUTPUT_QUIET)
if(ts_own_network_result EQUAL 0 AND NOT ts_own_network_error MATCHES "no network namespace")
    set(TS_OWN_NETWORK_AVAILABLE ON)
else()
    set(TS_OWN_NETWORK_AVAILABLE OFF)
    message(STATUS "No network namespace for tests: whole-program tests take turns on the handheld port")
endif()

# ts_add_qtest(NAME <name> LABEL <area> SOURCES <files...> [LIBS <targets...>] [TIMEOUT <s>] [GUI]
#              [OWN_NETWORK CLASSES <test classes...>])
#
# A Qt Test executable registered with CTest under its area label. Windows run
# offscreen so the suite needs no display; the time zone is pinned. OWN_NETWORK
# registers one CTest test per class (<name>.<class>), each run in a network
# namespace of its own (tests/support/run-in-own-network), for tests that bind
# fixed ports; without CLASSES (a benchmark with its own main), the one test
# <name> is run so.
# ts_test_classes(<out> <sources...>): the test classes the sources register
# with TS_TEST lines, in order; the build reconfigures when a source changes.
function(ts_test_classes out)
    set(classes)
    foreach(source ${ARGN})
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
        file(STRINGS ${source} registrations REGEX "^TS_TEST\\([A-Za-z0-9_]+\\)")
        foreach(registration ${registrations})
            string(REGEX REPLACE "^TS_TEST\\(([A-Za-z0-9_]+)\\).*" "\\1" class "${registration}")
            list(APPEND classes ${class})
        endforeach()
    endforeach()
    set(${out} ${classes} PARENT_SCOPE)
endfunction()

function(ts_add_qtest)
    cmake_parse_arguments(T "GUI;OWN_NETWORK" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;CLASSES" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt5::Test ${T_LIBS})
    target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
    if(T_GUI)
        target_link_libraries(${T_NAME} PRIVATE Qt5::Widgets)
        target_compile_definitions(${T_NAME} PRIVATE TS_TEST_GUI)
    endif()
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_compile_definitions(${T_NAME} PRIVATE
        TS_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        TS_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
        TS_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set(environment "QT_QPA_PLATFORM=offscreen;TZ=Europe/Paris")
    if(NOT T_OWN_NETWORK)
        add_test(NAME ${T_NAME} COMMAND ${T_NAME})
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${environment}")
        return()
    endif()
    if(NOT T_CLASSES)
        add_test(NAME ${T_NAME} COMMAND ${CMAKE_SOURCE_DIR}/tests/support/run-in-own-network $<TARGET_FILE:${T_NAME}>)
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${environment}")
        if(NOT TS_OWN_NETWORK_AVAILABLE)
            set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK ts_fixed_ports)
        endif()
        return()
    endif()
    foreach(class ${T_CLASSES})
        add_test(NAME ${T_NAME}.${class}
            COMMAND ${CMAKE_SOURCE_DIR}/tests/support/run-in-own-network $<TARGET_FILE:${T_NAME}>)
        set_tests_properties(${T_NAME}.${class} PROPERTIES
            LABELS "${T_LABEL}"
            TIMEOUT ${T_TIMEOUT}
            ENVIRONMENT "${environment};TS_TEST_CLASS=${class}")
        if(NOT TS_OWN_NETWORK_AVAILABLE)
            set_tests_properties(${T_NAME}.${class} PROPERTIES RESOURCE_LOCK ts_fixed_ports)
        endif()
    endforeach()
endfunction()

# ts_add_area_tests(AREA <area> SOURCES <tst_*.cpp...> [LABEL <label>] [LIBS <targets...>]
#                   [EXTRA_SOURCES <files...>] [TIMEOUT <s>] [GUI] [OWN_NETWORK])
#
# The area's one test executable, test_<area>: the test sources listed by the
# calling folder (each registering its classes with TS_TEST), run by the shared
# main. Sources are listed, never globbed, so a build folder always builds what
# the list says. LABEL defaults to the area.
function(ts_add_area_tests)
    cmake_parse_arguments(A "GUI;OWN_NETWORK" "AREA;LABEL;TIMEOUT" "SOURCES;LIBS;EXTRA_SOURCES" ${ARGN})
    if(NOT A_SOURCES)
        message(FATAL_ERROR "ts_add_area_tests(${A_AREA}): no SOURCES listed")
    endif()
    if(NOT A_LABEL)
        set(A_LABEL ${A_AREA})
    endif()
    set(flags)
    if(A_GUI)
        list(APPEND flags GUI)
    endif()
    if(A_OWN_NETWORK)
        # Each class its own process and network: the classes are read from the
        # sources' TS_TEST lines, and the build reconfigures when those change.
        ts_test_classes(classes ${A_SOURCES})
        list(APPEND flags OWN_NETWORK CLASSES ${classes})
    endif()
    ts_add_qtest(NAME test_${A_AREA} LABEL ${A_LABEL} ${flags} TIMEOUT ${A_TIMEOUT}
        SOURCES ${A_SOURCES} ${A_EXTRA_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp
        LIBS ${A_LIBS})
endfunction()
