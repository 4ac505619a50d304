# The command-line tool kestrel-init, run as a process of its own.
if(TARGET kestrel-init)
    ts_add_qtest(NAME test_kestrel_init_tool LABEL kestrel
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/kestrel_init_tool.cpp
        LIBS Kestrel)
    target_compile_definitions(test_kestrel_init_tool PRIVATE KESTREL_INIT_TOOL="$<TARGET_FILE:kestrel-init>")
    add_dependencies(test_kestrel_init_tool kestrel-init)
endif()
