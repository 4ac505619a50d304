# Benchmarks of libKestrel (label bench: not run by CI).
ts_add_qtest(NAME bench_kestrel_init LABEL bench TIMEOUT 3600
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/kestrel_init_bench.cpp
    LIBS Kestrel)
target_include_directories(bench_kestrel_init PRIVATE ${CMAKE_SOURCE_DIR}/tests/kestrel)
