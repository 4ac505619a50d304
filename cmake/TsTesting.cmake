# ts_add_qtest(NAME <name> LABEL <area> SOURCES <files...> [LIBS <targets...>] [TIMEOUT <s>] [GUI])
#
# A Qt Test executable registered with CTest under its area label. Windows run
# offscreen so the suite needs no display; the time zone is pinned.
function(ts_add_qtest)
    cmake_parse_arguments(T "GUI" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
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
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES
        LABELS "${T_LABEL}"
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Europe/Paris")
endfunction()

# ts_add_area_tests(AREA <area> [LIBS <targets...>] [EXTRA_SOURCES <files...>] [TIMEOUT <s>] [GUI])
#
# The area's one test executable, test_<area>: every tst_*.cpp of the calling
# folder, each registering its classes with TS_TEST, run by the shared main.
function(ts_add_area_tests)
    cmake_parse_arguments(A "GUI" "AREA;TIMEOUT" "LIBS;EXTRA_SOURCES" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    set(gui_flag)
    if(A_GUI)
        set(gui_flag GUI)
    endif()
    ts_add_qtest(NAME test_${A_AREA} LABEL ${A_AREA} ${gui_flag} TIMEOUT ${A_TIMEOUT}
        SOURCES ${sources} ${A_EXTRA_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp
        LIBS ${A_LIBS})
endfunction()
