# The qt.conf the program and the updater embed (":/qt/etc/qt.conf"), stating
# Qt's own install paths as the Qt found here has them. Qt reads an embedded
# qt.conf first and then none from the program's folder, where in a folder other
# accounts may write any of them could put one that points Qt at its plugins.
# Every path is stated: one left out would default to the program's folder.
#
# TS_QT_CONF_QRC: the resource file to add to an executable's sources.
set(ts_qt_conf_dir ${CMAKE_BINARY_DIR}/qtconf)
try_run(ts_qt_conf_run ts_qt_conf_compiled ${ts_qt_conf_dir}/probe ${CMAKE_SOURCE_DIR}/cmake/TsQtConf.cpp
    CMAKE_FLAGS -DCMAKE_POSITION_INDEPENDENT_CODE=ON
    LINK_LIBRARIES Qt5::Core
    CXX_STANDARD 17
    COMPILE_OUTPUT_VARIABLE ts_qt_conf_compile_output
    RUN_OUTPUT_VARIABLE ts_qt_conf)
if(NOT ts_qt_conf_compiled OR NOT ts_qt_conf_run EQUAL 0 OR NOT ts_qt_conf MATCHES "Plugins=/")
    message(FATAL_ERROR "Cannot read Qt's install paths for the embedded qt.conf:\n${ts_qt_conf}\n${ts_qt_conf_compile_output}")
endif()
file(WRITE ${ts_qt_conf_dir}/qt.conf.new "${ts_qt_conf}")
configure_file(${ts_qt_conf_dir}/qt.conf.new ${ts_qt_conf_dir}/qt.conf COPYONLY)
file(WRITE ${ts_qt_conf_dir}/qtconf.qrc.new
    "<RCC>\n  <qresource prefix=\"/qt/etc\">\n    <file alias=\"qt.conf\">${ts_qt_conf_dir}/qt.conf</file>\n  </qresource>\n</RCC>\n")
configure_file(${ts_qt_conf_dir}/qtconf.qrc.new ${ts_qt_conf_dir}/qtconf.qrc COPYONLY)
set(TS_QT_CONF_QRC ${ts_qt_conf_dir}/qtconf.qrc)
set(TS_QT_CONF_FILE ${ts_qt_conf_dir}/qt.conf)
