# Contract tests of our round engine, in a process of their own: the handheld
# database manager is a process-wide singleton.
ts_add_qtest(NAME test_round_engine LABEL devices
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine/tst_round_engine.cpp
            ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp
    LIBS RoundEngine Kestrel QuarnStream Qt5::Core)

# A 10,000-meter round through the whole program path, against the raw
# database transfers (label bench: not run by CI).
ts_add_qtest(NAME engine_round_bench LABEL bench TIMEOUT 3600
    SOURCES ${CMAKE_SOURCE_DIR}/tests/bench/engine_round_bench.cpp ${CMAKE_SOURCE_DIR}/tests/support/ProductionFactory.cpp
    LIBS TsApp TsSim)
add_dependencies(engine_round_bench kestrel-init ts_fake_adb)
