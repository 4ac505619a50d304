# Contract tests of our round engine, in a process of their own: the handheld
# database manager is a process-wide singleton.
ts_add_qtest(NAME test_round_engine LABEL devices
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine/tst_round_engine.cpp
            ${CMAKE_CURRENT_LIST_DIR}/engine/tst_round_engine_files.cpp
            ${CMAKE_CURRENT_LIST_DIR}/engine/GeneratedRound.h
            ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp
    LIBS RoundEngine Kestrel QuarnStream Qt5::Core)

# Rounds of 1,000 to 100,000 meters through the whole program path, against the
# raw database transfers, and the engine alone (label bench: not run by CI).
ts_add_qtest(NAME engine_round_bench LABEL bench TIMEOUT 3600
    SOURCES ${CMAKE_SOURCE_DIR}/tests/bench/engine_round_bench.cpp ${CMAKE_SOURCE_DIR}/tests/support/ProductionFactory.cpp
            ${CMAKE_CURRENT_LIST_DIR}/engine/GeneratedRound.h
    LIBS TsApp TsSim RoundEngine QuarnStream)
target_include_directories(engine_round_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/engine)
add_dependencies(engine_round_bench kestrel-init ts_fake_adb)
