# The link-graph check against wrong-way links: each case adds one link to the
# build's own graph and the check must refuse it, naming it.
#   cmake -DGRAPH=<build>/link_graph.txt -DCHECK=<check_link_graph.cmake> -DWORK=<folder> -P check_link_graph_cases.cmake
cmake_minimum_required(VERSION 3.16)

# "<added line>=><text the check must print>"
set(cases
    "TsDevices|app/devices|TsSynchro|PUBLIC=>TsDevices (devices) links TsSynchro (synchro)"
    "TsSynchro|app/synchro|TsDevices|PRIVATE=>TsSynchro (synchro) links TsDevices (devices)"
    "TsGui|app/gui|TsDevices|PUBLIC=>TsGui (gui) links TsDevices (devices)"
    "TsGui|app/gui|TsServerAccess|PUBLIC=>TsGui (gui) links TsServerAccess (serveraccess)"
    "TsCore|app/core|TsServerAccess|PUBLIC=>TsCore (core) links TsServerAccess (serveraccess)"
    "TsCore|app/core|Qt5::Network|PUBLIC=>TsCore (core) links Qt5::Network, outside the project"
    "TsServerAccess|app/serveraccess|TsCore|PUBLIC=>TsServerAccess (serveraccess) links TsCore (core)"
    "TsUpdater|updater|TsCore|PUBLIC=>TsUpdater (updater) links TsCore (core)"
    "TsKeys|app/gui/keys|TsCore|PUBLIC=>TsKeys (keys) links TsCore (core)"
    "TsKeys|app/gui/keys|Qt5::Widgets|PUBLIC=>TsKeys (keys) links Qt5::Widgets, outside the project"
    "TsUpdater|updater|/usr/lib/libmosquitto.so|PUBLIC=>TsUpdater (updater) links /usr/lib/libmosquitto.so, outside the project"
    "TsDevices|app/devices|RoundEngine|PUBLIC=>TsDevices (devices) links RoundEngine (engine) publicly"
    "TsCommon|platform/common|TsCore|PUBLIC=>TsCommon (common) links TsCore (core)"
    "RoundEngine|app/engine|TsDevices|PUBLIC=>RoundEngine (engine) links TsDevices (devices)"
    "TsExtra|app/extra|TsCore|PUBLIC=>TsExtra (in app/extra) belongs to no layer")

file(READ "${GRAPH}" graph)
execute_process(COMMAND ${CMAKE_COMMAND} -DGRAPH=${GRAPH} -P ${CHECK} RESULT_VARIABLE result OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "The build's own graph does not pass:\n${out}")
endif()

set(failures "")
set(index 0)
foreach(entry ${cases})
    string(FIND "${entry}" "=>" split)
    string(SUBSTRING "${entry}" 0 ${split} line)
    math(EXPR start "${split} + 2")
    string(SUBSTRING "${entry}" ${start} -1 expected)
    math(EXPR index "${index} + 1")
    set(file "${WORK}/link_graph_case_${index}.txt")
    file(WRITE "${file}" "${graph}${line}\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -DGRAPH=${file} -P ${CHECK} RESULT_VARIABLE result OUTPUT_VARIABLE out
                    ERROR_VARIABLE out)
    string(REPLACE "\n" " " flat "${out}")
    string(REGEX REPLACE " +" " " flat "${flat}")
    string(FIND "${flat}" "${expected}" found)
    if(result EQUAL 0 OR found EQUAL -1)
        list(APPEND failures "${line}: expected a refusal naming \"${expected}\", got:\n${out}")
    endif()
endforeach()

if(failures)
    string(REPLACE ";" "\n" text "${failures}")
    message(FATAL_ERROR "${text}")
endif()
list(LENGTH cases count)
message(STATUS "${count} wrong-way links refused")
