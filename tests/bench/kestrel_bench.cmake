# Start-up of the handheld database (empty folder, populated database, migration)
# and a bulk insert with and without a transaction.
if(TARGET Kestrel)
    ts_add_qtest(NAME bench_kestrel_init LABEL bench TIMEOUT 3600
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/kestrel_init_bench.cpp
        LIBS Kestrel)
endif()
