include(GoogleTest)

# The test header precompiled once for each kind of test program (with Qt Widgets and Test, or
# without Qt) and reused by every test of that kind: precompiled per program it took a quarter
# of a build's compile time. A reusing target must be compiled like its donor (same options
# and the macros the header reads), so a donor takes the options and libraries that set them.
# Qt Test defines where QFINDTESTDATA looks as each program's own folders; no test uses it, and
# those macros, differing per folder, would keep the programs from sharing the header.
set(ZELMOR_TEST_PCH_OPTIONS -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)

function(_zelmor_test_pch_donor kind)
    set(donor zelmor_test_pch_${kind})
    if(TARGET ${donor})
        return()
    endif()
    add_library(${donor} OBJECT ${PROJECT_SOURCE_DIR}/tests/support/PchDonor.cpp)
    target_link_libraries(${donor} PRIVATE zelmor_options GTest::gmock ${ARGN})
    target_include_directories(${donor} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(${donor} PRIVATE ${ZELMOR_TEST_PCH_OPTIONS})
    if(ZELMOR_TEST_WARNING_OPTIONS)
        target_compile_options(${donor} PRIVATE ${ZELMOR_TEST_WARNING_OPTIONS})
    endif()
    target_precompile_headers(${donor} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/TestPch.h)
endfunction()

# zelmor_add_test(<name> SOURCES ... LIBS ... [LABELS ...] [CORE] [COST <seconds>]
#                 [TIMEOUT <seconds>])
# CORE marks a test that needs no Qt; only those are built in the ThreadSanitizer build,
# and the ones labelled "tsan" run there. COST, the seconds of the program's longest test, makes
# ctest start its tests first: a clean tree has no times of an earlier run, and a long test
# started late in the run would run on alone at its end. TIMEOUT, a limit of each test's own,
# makes a test that waits for ever fail soon, not at the run's limit.
function(zelmor_add_test name)
    cmake_parse_arguments(ARG "CORE;NO_GMOCK_MAIN" "COST;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    if(ZELMOR_CORE_ONLY AND NOT ARG_CORE)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE zelmor_options ${ARG_LIBS} GTest::gmock)
    if(NOT ARG_NO_GMOCK_MAIN)
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    if(ZELMOR_TEST_WARNING_OPTIONS)
        target_compile_options(${name} PRIVATE ${ZELMOR_TEST_WARNING_OPTIONS})
    endif()
    target_compile_options(${name} PRIVATE ${ZELMOR_TEST_PCH_OPTIONS})
    if("zelmor_qt_test_main" IN_LIST ARG_LIBS OR "Qt6::Test" IN_LIST ARG_LIBS)
        _zelmor_test_pch_donor(qt Qt6::Widgets Qt6::Test)
        target_precompile_headers(${name} REUSE_FROM zelmor_test_pch_qt)
    else()
        _zelmor_test_pch_donor(core)
        target_precompile_headers(${name} REUSE_FROM zelmor_test_pch_core)
    endif()
    set(properties ENVIRONMENT "ZELMOR_BUILD_DIR=${PROJECT_BINARY_DIR}")
    if(ARG_LABELS)
        list(APPEND properties LABELS "${ARG_LABELS}")
    endif()
    if(ARG_COST)
        list(APPEND properties COST ${ARG_COST})
    endif()
    if(ARG_TIMEOUT)
        list(APPEND properties TIMEOUT ${ARG_TIMEOUT})
    endif()
    if("tsan" IN_LIST ARG_LABELS)
        set_property(GLOBAL APPEND PROPERTY ZELMOR_TSAN_TESTS ${name})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()

# zelmor_tsan_tests builds what the ThreadSanitizer section runs and nothing more; call it after
# every test is added.
function(zelmor_add_tsan_target)
    get_property(tests GLOBAL PROPERTY ZELMOR_TSAN_TESTS)
    add_custom_target(zelmor_tsan_tests)
    if(tests)
        add_dependencies(zelmor_tsan_tests ${tests})
    endif()
endfunction()
