# Dependencies point down, and this check holds the build to it: it reads the
# link graph the configured build wrote (link_graph.cmake) and fails on any link
# outside the table below, the enforcing copy of the table of who may link whom
# in doc/architecture.md ("Layers"): change both together.
#   cmake -DGRAPH=<build>/link_graph.txt -P check_link_graph.cmake
#
# Every target of the product belongs to the layer of its folder. A layer may
# link the layers its row names and, through them, whatever those may link; a
# target may link the targets of its own layer. devices and synchro are
# siblings: neither reaches the other. The composition root links everything.
# Tests, benchmarks and simulators stand outside the table.
cmake_minimum_required(VERSION 3.16)

# folder -> layer: "<folder>" is that folder alone, "<folder>/*" also every
# folder below it. A later entry wins over an earlier one that also holds the folder.
set(folders
    "platform/common/*=common"
    "platform/os/*=os"
    "AMR/libs/QuarnStream/*=quarnstream"
    "AMR/libs/Kestrel/*=kestrel"
    "app/core/*=core"
    "app/serveraccess/*=serveraccess"
    "app/engine/*=engine"
    "app/devices/*=devices"
    "app/synchro/*=synchro"
    "app/gui/*=gui"
    "app/gui/keys/*=keys"
    "app=root"
    "updater/*=updater")

# layer -> the layers it may link ("engine:private": only privately).
set(may_link_common "")
set(may_link_os "")
set(may_link_quarnstream common)
set(may_link_kestrel common)
set(may_link_core quarnstream kestrel common os)
set(may_link_serveraccess common)
set(may_link_engine quarnstream kestrel common)
set(may_link_devices core serveraccess engine:private)
set(may_link_synchro core serveraccess)
set(may_link_keys "")
set(may_link_gui core os keys)
set(may_link_root "*")
set(may_link_updater serveraccess common keys)

# layer -> what it may link outside the project: "*" anything, "system" any
# library that is not a Qt module. Core is Qt Core only, server access adds Qt
# Network, the rule for held keys Qt Gui and the X server's, and the updater
# brings no broker client or OpenSSL of its own.
set(outside_common "Qt5::Core" system)
set(outside_os "Qt5::Core" system)
set(outside_core "Qt5::Core" system)
set(outside_serveraccess "Qt5::Core" "Qt5::Network" system)
set(outside_keys "Qt5::Core" "Qt5::Gui" "Qt5::X11Extras" system)
set(outside_updater "Qt5::Core" "Qt5::Gui" "Qt5::Widgets" "Qt5::Network" "QuaZip::QuaZip")
foreach(layer quarnstream kestrel engine devices synchro gui root)
    set(outside_${layer} "*")
endforeach()

if(NOT GRAPH OR NOT EXISTS "${GRAPH}")
    message(FATAL_ERROR "No link graph at '${GRAPH}': configure the build first")
endif()

function(layer_of folder out)
    set(found "")
    foreach(entry ${folders})
        string(REPLACE "=" ";" pair "${entry}")
        list(GET pair 0 place)
        list(GET pair 1 layer)
        if(place MATCHES "^(.*)/\\*$")
            set(base "${CMAKE_MATCH_1}")
            string(LENGTH "${base}/" length)
            string(SUBSTRING "${folder}/" 0 ${length} head)
            if("${head}" STREQUAL "${base}/")
                set(found ${layer})
            endif()
        elseif("${folder}" STREQUAL "${place}")
            set(found ${layer})
        endif()
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Every layer `layer` reaches through its row, itself included, without the
# ":private" marks.
function(reach layer out)
    set(result ${layer})
    set(todo ${layer})
    while(todo)
        list(POP_FRONT todo current)
        foreach(next ${may_link_${current}})
            string(REPLACE ":private" "" next "${next}")
            if(NOT next IN_LIST result)
                list(APPEND result ${next})
                list(APPEND todo ${next})
            endif()
        endforeach()
    endwhile()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

file(STRINGS "${GRAPH}" lines)
# First pass: which layer each target of the product belongs to.
set(problems "")
set(targets "")
foreach(line ${lines})
    string(REPLACE "|" ";" fields "${line}")
    list(GET fields 0 target)
    list(GET fields 1 folder)
    if(NOT target IN_LIST targets)
        layer_of("${folder}" layer)
        if("${layer}" STREQUAL "")
            list(APPEND problems "${target} (in ${folder}) belongs to no layer of the table")
        endif()
        set(layer_${target} ${layer})
        list(APPEND targets ${target})
    endif()
endforeach()

set(edges 0)
foreach(line ${lines})
    string(REPLACE "|" ";" fields "${line}")
    list(LENGTH fields count)
    if(count LESS 4)
        continue()
    endif()
    list(GET fields 0 target)
    list(GET fields 2 item)
    list(GET fields 3 visibility)
    set(from ${layer_${target}})
    if("${from}" STREQUAL "" OR "${item}" STREQUAL "")
        continue()
    endif()
    math(EXPR edges "${edges} + 1")
    if(item IN_LIST targets)
        set(to ${layer_${item}})
        if("${to}" STREQUAL "" OR "${to}" STREQUAL "${from}" OR "${may_link_${from}}" STREQUAL "*")
            continue()
        endif()
        set(allowed FALSE)
        foreach(step ${may_link_${from}})
            if("${step}" STREQUAL "${to}:private")
                if("${visibility}" STREQUAL "PRIVATE")
                    set(allowed TRUE)
                else()
                    list(APPEND problems "${target} (${from}) links ${item} (${to}) publicly: only privately allowed")
                    set(allowed SKIP)
                endif()
            endif()
        endforeach()
        if("${allowed}" STREQUAL "FALSE")
            reach(${from} reachable)
            if(to IN_LIST reachable)
                set(allowed TRUE)
            endif()
        endif()
        if("${allowed}" STREQUAL "FALSE")
            string(JOIN ", " may ${may_link_${from}})
            list(APPEND problems "${target} (${from}) links ${item} (${to}): ${from} may link only ${may}")
        endif()
    else()
        if("${outside_${from}}" STREQUAL "*" OR item IN_LIST outside_${from})
            continue()
        endif()
        if("system" IN_LIST outside_${from} AND NOT item MATCHES "^Qt[0-9]*::")
            continue()
        endif()
        string(JOIN ", " may ${outside_${from}})
        list(APPEND problems "${target} (${from}) links ${item}, outside the project: ${from} may link only ${may}")
    endif()
endforeach()

list(LENGTH targets target_count)
if(target_count EQUAL 0)
    message(FATAL_ERROR "The link graph ${GRAPH} names no target")
endif()
if(problems)
    string(REPLACE ";" "\n  " text "${problems}")
    message(FATAL_ERROR "Links against the layer table:\n  ${text}")
endif()
message(STATUS "${target_count} targets, ${edges} links, all as the layer table allows")
