# Shared build helpers. Every component is a static library of the .cpp files in its folder
# (tests excluded) plus, when it has any, one GoogleTest executable of its *_test.cpp files.

include_guard(GLOBAL)

function(vamu_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${VAMU_WERROR}>:/WX>)
    else()
        # GCC 12 reports std::variant members moved between variants as maybe-uninitialized
        # at -O2 (a known false positive), so that one check stays off there.
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
                               $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>
                               $<$<BOOL:${VAMU_WERROR}>:-Werror>)
    endif()
endfunction()

# Qt's core, nlohmann-json and GoogleTest make up most of what a file of ours parses. The first
# component parses them once into a precompiled header and every later one reuses it; the test
# programs share a second one (they are position-independent executables, not libraries, so
# they cannot share the first). Builds without it (VAMU_PCH=OFF) check that every file includes
# what it uses; the mingw-w64 and fuzz builds never use it.
option(VAMU_PCH "Precompile the library headers every component includes" ON)
set(VAMU_PCH_HEADERS <QByteArray> <QList> <QObject> <QString> <QVariant> <nlohmann/json.hpp>
    <functional> <memory> <optional> <string> <vector>)
set(VAMU_TEST_PCH_HEADERS ${VAMU_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

# vamu_precompile(<target> <kind> <headers...>): the first target of a kind precompiles the
# headers; later ones of that kind reuse its header, which needs the same compiler options.
function(vamu_precompile target kind)
    if(NOT VAMU_PCH)
        return()
    endif()
    get_property(owner GLOBAL PROPERTY VAMU_PCH_OWNER_${kind})
    if(owner)
        target_precompile_headers(${target} REUSE_FROM ${owner})
    else()
        target_precompile_headers(${target} PRIVATE ${ARGN})
        set_property(GLOBAL PROPERTY VAMU_PCH_OWNER_${kind} ${target})
    endif()
endfunction()

# vamu_component(NAME <name> DIR <folder> [APP] [LIBS <deps...>] [TEST_LIBS <deps...>]
#                [EXCLUDE <regex...>])
# APP puts the component into the app library. A folder without sources makes no component.
function(vamu_component)
    cmake_parse_arguments(C "APP" "NAME;DIR" "LIBS;TEST_LIBS;EXCLUDE" ${ARGN})
    file(GLOB_RECURSE all CONFIGURE_DEPENDS ${C_DIR}/*.cpp ${C_DIR}/*.h)
    set(sources "")
    set(tests "")
    foreach(f IN LISTS all)
        if(f MATCHES "_test\\.cpp$" OR f MATCHES "/tests/")
            list(APPEND tests ${f})
        elseif(f MATCHES "_windows\\.cpp$" AND NOT WIN32)
        elseif(f MATCHES "_linux\\.cpp$" AND WIN32)
        else()
            list(APPEND sources ${f})
        endif()
    endforeach()
    foreach(pattern IN LISTS C_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${pattern}")
        list(FILTER tests EXCLUDE REGEX "${pattern}")
    endforeach()
    list(FILTER sources INCLUDE REGEX "\\.cpp$|\\.h$")
    set(compiled ${sources})
    list(FILTER compiled INCLUDE REGEX "\\.cpp$")
    if(NOT compiled)
        return()
    endif()
    add_library(${C_NAME} STATIC ${sources})
    if(C_APP)
        set_property(GLOBAL APPEND PROPERTY VAMU_APP_COMPONENTS ${C_NAME})
    endif()
    set_target_properties(${C_NAME} PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC ON)
    target_include_directories(${C_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${C_NAME} PUBLIC ${C_LIBS})
    vamu_warnings(${C_NAME})
    vamu_precompile(${C_NAME} library ${VAMU_PCH_HEADERS})
    if(tests AND VAMU_TESTS)
        add_executable(${C_NAME}_tests ${tests})
        set_target_properties(${C_NAME}_tests PROPERTIES AUTOMOC ON)
        target_link_libraries(${C_NAME}_tests PRIVATE ${C_NAME} ${C_TEST_LIBS} GTest::gtest GTest::gmock)
        # Tests that read files of the source tree find it here, not through __FILE__, which a
        # compiler cache may have made relative to some build folder.
        target_compile_definitions(${C_NAME}_tests PRIVATE VAMU_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
        vamu_warnings(${C_NAME}_tests)
        vamu_precompile(${C_NAME}_tests test ${VAMU_TEST_PCH_HEADERS})
        gtest_discover_tests(${C_NAME}_tests DISCOVERY_TIMEOUT 60
                             PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endif()
endfunction()
