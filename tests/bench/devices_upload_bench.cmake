# The database upload's peak memory and time at growing sizes, against a plain
# streamed copy to the same simulated handheld.
if(TARGET TsApp AND TARGET ts_handheld_sim)
    ts_add_qtest(NAME devices_upload_bench LABEL bench TIMEOUT 1800
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/devices_upload_bench.cpp
        LIBS TsApp TsSim)
    target_compile_definitions(devices_upload_bench PRIVATE TS_HANDHELD_SIM_PATH="$<TARGET_FILE:ts_handheld_sim>")
    add_dependencies(devices_upload_bench ts_handheld_sim)
endif()
