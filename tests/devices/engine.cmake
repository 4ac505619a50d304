# Contract tests of our round engine, in a process of their own: the handheld
# database manager is a process-wide singleton.
ts_add_qtest(NAME test_round_engine LABEL devices
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine/tst_round_engine.cpp
            ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp
    LIBS RoundEngine Kestrel QuarnStream TsCoreHeaders Qt5::Core)
