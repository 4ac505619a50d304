# Line-file reading against a plain buffered read of the same bytes.
if(TARGET QuarnStream)
    ts_add_qtest(NAME quarnstream_bench LABEL bench TIMEOUT 600
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/quarnstream_bench.cpp
        LIBS QuarnStream)
endif()
