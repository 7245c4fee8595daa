include(GoogleTest)

# zelmor_add_test(<name> SOURCES ... LIBS ... [LABELS ...] [CORE])
# CORE marks a test that needs no Qt; only those are built in the ThreadSanitizer build,
# and the ones labelled "tsan" run there.
function(zelmor_add_test name)
    cmake_parse_arguments(ARG "CORE;NO_GMOCK_MAIN" "" "SOURCES;LIBS;LABELS" ${ARGN})
    if(ZELMOR_CORE_ONLY AND NOT ARG_CORE)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE zelmor_options ${ARG_LIBS} GTest::gmock)
    if(NOT ARG_NO_GMOCK_MAIN)
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS "${ARG_LABELS}"
                   ENVIRONMENT "ZELMOR_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()
