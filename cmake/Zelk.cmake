option(ZELK_PCH "Precompile the common headers (saves about a quarter of a clean build)" ON)
if(ZELK_WEB)
    set(ZELK_PCH OFF)  # the test headers they include are not in the browser build
endif()
# Jumbo translation units: eight sources compiled as one, so the headers they share are read
# once. A clean build takes about 40% less CPU time; a change recompiles its seven neighbours
# too, so for quick edits set "tests" (the test programs only) or "off". The units name their
# sources relative to the source root (CMake's own unity files name them by absolute path),
# so the compiler cache serves a clone at another path too.
set(ZELK_JUMBO "all" CACHE STRING "Jumbo translation units: off, tests or all")
set_property(CACHE ZELK_JUMBO PROPERTY STRINGS off tests all)
set(ZELK_JUMBO_SIZE 8)

# zelk_jumbo(OUT TARGET SOURCES...): the sources to compile for TARGET, in units of
# ZELK_JUMBO_SIZE; the sources themselves stay listed (not compiled) for editors.
function(zelk_jumbo out target)
    set(units "")
    set(batch "")
    set(count 0)
    set(index 0)
    foreach(src ${ARGN})
        get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        # A source with definitions of its own is compiled on its own.
        get_source_file_property(own "${abs}" COMPILE_DEFINITIONS)
        if(own)
            continue()
        endif()
        file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${abs}")
        string(APPEND batch "#include \"${rel}\"\n")
        set_source_files_properties("${abs}" PROPERTIES HEADER_FILE_ONLY ON)
        math(EXPR count "${count} + 1")
        if(count EQUAL ZELK_JUMBO_SIZE)
            set(unit "${CMAKE_CURRENT_BINARY_DIR}/jumbo/${target}-${index}.cpp")
            file(CONFIGURE OUTPUT "${unit}" CONTENT "${batch}")
            list(APPEND units "${unit}")
            math(EXPR index "${index} + 1")
            set(batch "")
            set(count 0)
        endif()
    endforeach()
    if(count GREATER 0)
        set(unit "${CMAKE_CURRENT_BINARY_DIR}/jumbo/${target}-${index}.cpp")
        file(CONFIGURE OUTPUT "${unit}" CONTENT "${batch}")
        list(APPEND units "${unit}")
    endif()
    set(${out} ${units} ${ARGN} PARENT_SCOPE)
endfunction()

# Warnings for every target of the project; a target of its own so that each library,
# test and program links the same set.
add_library(zelk_warnings INTERFACE)
target_compile_options(zelk_warnings INTERFACE -Wall -Wextra -Wshadow)
if(NOT ZELK_JUMBO STREQUAL "off")
    # A source inside a jumbo unit reads as a header to the compiler, so its own anonymous
    # namespace types in its classes' fields look like a linkage fault.
    target_compile_options(zelk_warnings INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endif()
if(ZELK_WERROR)
    target_compile_options(zelk_warnings INTERFACE -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 14)
    # g++ 12 and 13 report four warnings inside the standard library's string code once inlined into
    # ours (see cmake/StdStringWarnings.h). Without precompiled headers only the library's own
    # lines are exempt; a precompiled header cannot carry that exemption, so there the four
    # are off for the whole source.
    if(ZELK_PCH)
        target_compile_options(zelk_warnings INTERFACE -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread
                                                        -Wno-array-bounds)
    else()
        target_compile_options(zelk_warnings INTERFACE -include "${CMAKE_SOURCE_DIR}/cmake/StdStringWarnings.h")
    endif()
endif()

# Precompiled headers: the standard library and JSON headers that nearly every source reads,
# and GoogleTest for the tests. Two small targets build them once; the libraries and the
# tests reuse them, which saves about a quarter of a clean build.
set(ZELK_PCH_HEADERS <algorithm> <cmath> <cstdint> <filesystem> <functional> <map> <memory> <optional>
    <string> <string_view> <vector> <nlohmann/json.hpp>)
if(ZELK_PCH)
    set(pch_source "${CMAKE_BINARY_DIR}/zelk_pch.cpp")
    if(NOT EXISTS "${pch_source}")
        file(WRITE "${pch_source}" "// The precompiled headers' own translation unit.\n")
    endif()
    add_library(zelk_pch STATIC "${pch_source}")
    target_link_libraries(zelk_pch PRIVATE zelk_warnings nlohmann_json::nlohmann_json)
    target_precompile_headers(zelk_pch PRIVATE ${ZELK_PCH_HEADERS})
    add_library(zelk_test_pch STATIC "${pch_source}")
    target_link_libraries(zelk_test_pch PRIVATE zelk_warnings nlohmann_json::nlohmann_json GTest::gtest GTest::gmock)
    target_precompile_headers(zelk_test_pch PRIVATE ${ZELK_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
endif()

# zelk_library(NAME [FOLDERS f...] DEPS... PRIVATE_DEPS...): a layer library from every .cpp
# in the calling folder, or in each of the named subfolders of it (a missing one is an error).
function(zelk_library name)
    cmake_parse_arguments(ARG "" "" "FOLDERS;TOP;DEPS;PRIVATE_DEPS" ${ARGN})
    if(ARG_FOLDERS)
        # The files named TOP sit beside the folders, above all of them.
        set(sources "")
        foreach(src ${ARG_TOP})
            list(APPEND sources "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
        endforeach()
        foreach(folder ${ARG_FOLDERS})
            if(NOT IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${folder}")
                message(FATAL_ERROR "${name}: missing folder ${folder}")
            endif()
            file(GLOB found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
            list(APPEND sources ${found})
        endforeach()
        # A source left beside the folders would silently drop out of the library.
        file(GLOB stray CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
        foreach(src ${ARG_TOP})
            list(REMOVE_ITEM stray "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
        endforeach()
        if(stray)
            message(FATAL_ERROR "${name}: sources outside its folders: ${stray}")
        endif()
    else()
        file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    endif()
    # In the browser build a file in a browser/ subfolder takes the place of the file of the
    # same name beside it, and the others there are added.
    if(ZELK_WEB)
        set(folders ".")
        if(ARG_FOLDERS)
            set(folders ${ARG_FOLDERS})
        endif()
        foreach(folder ${folders})
            file(GLOB browser_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/browser/*.cpp")
            foreach(src ${browser_sources})
                get_filename_component(file ${src} NAME)
                get_filename_component(desktop "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/${file}" ABSOLUTE)
                list(REMOVE_ITEM sources "${desktop}")
            endforeach()
            list(APPEND sources ${browser_sources})
        endforeach()
    endif()
    if(ZELK_JUMBO STREQUAL "all")
        zelk_jumbo(sources ${name} ${sources})
    endif()
    add_library(${name} ${ZELK_LIBRARY_TYPE} ${sources})
    # The folders in their order, lowest first, for the layering test.
    set_target_properties(${name} PROPERTIES ZELK_FOLDERS "${ARG_FOLDERS}")
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS} zelk_warnings)
    if(ZELK_PCH)
        target_precompile_headers(${name} REUSE_FROM zelk_pch)
    endif()
endfunction()

# zelk_test(NAME SOURCES... LIBS... [LABELS...] [TIMEOUT SECONDS]): one GoogleTest executable
# registered with CTest; a slow one carries a label and a longer timeout.
function(zelk_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    # A missing source is an error: a renamed test must not silently drop out of the suite.
    foreach(src ${ARG_SOURCES})
        if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
            message(FATAL_ERROR "${name}: missing test source ${src}")
        endif()
    endforeach()
    set(sources ${ARG_SOURCES})
    if(NOT ZELK_JUMBO STREQUAL "off")
        zelk_jumbo(sources ${name} ${sources})
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main zelk_warnings)
    if(ZELK_PCH)
        target_precompile_headers(${name} REUSE_FROM zelk_test_pch)
    endif()
    target_compile_definitions(${name} PRIVATE ZELK_ASSETS_DIR="${ZELK_ASSETS_DIR}"
                                              ZELK_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
    set(timeout ${ZELK_TEST_TIMEOUT})
    if(ARG_TIMEOUT)
        set(timeout ${ARG_TIMEOUT})
    endif()
    set(properties TIMEOUT ${timeout})
    if(ARG_LABELS)
        list(APPEND properties LABELS "${ARG_LABELS}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# Every target below DIR (recursively).
function(zelk_collect_targets dir out)
    get_property(found DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
        zelk_collect_targets("${sub}" more)
        list(APPEND found ${more})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# The layering test's manifest: each target, its folder, the targets it links and its
# subfolders in their order, lowest first (a library in subfolders).
function(zelk_layering_manifest)
    zelk_collect_targets("${CMAKE_SOURCE_DIR}" targets)
    set(lines "")
    foreach(t ${targets})
        get_target_property(type ${t} TYPE)
        if(type STREQUAL "UTILITY")
            continue()
        endif()
        get_target_property(dir ${t} SOURCE_DIR)
        file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${dir}")
        set(links "")
        foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property(value ${t} ${prop})
            if(value)
                list(APPEND links ${value})
            endif()
        endforeach()
        get_target_property(subfolders ${t} ZELK_FOLDERS)
        if(NOT subfolders)
            set(subfolders "")
        endif()
        string(APPEND lines "${t}\t${rel}\t${links}\t${subfolders}\n")
    endforeach()
    file(WRITE "${CMAKE_BINARY_DIR}/layering-targets.tsv" "${lines}")
endfunction()
