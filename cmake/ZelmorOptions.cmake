# Warning and sanitizer flags shared by every target of the project.
add_library(zelmor_options INTERFACE)
target_compile_options(zelmor_options INTERFACE -Wall -Wextra -Wpedantic)
# GCC 12 reports -Wrestrict inside its own inlined std::string copies once it optimises
# (operator+ and assign with short strings; GCC bug 105329, a regression of GCC 12), about code
# that copies nothing onto itself. With Debian's _FORTIFY_SOURCE the same inlined copy of
# `std::string(256, '7') + "more"` is reported by -Warray-bounds as writing past a 32-byte
# string object: the same regression, seen through the checked memcpy. Only that compiler, and
# only its optimised builds, lose the two warnings; Debug builds (the sanitizer builds among
# them) and other compilers keep them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(zelmor_options INTERFACE
        "$<$<NOT:$<CONFIG:Debug>>:-Wno-restrict;-Wno-array-bounds>")
    # The tests build long strings by operator+ (`std::string(256, '7') + "more"`), where the
    # same checked copy is also reported as overflowing the string's 16-byte local buffer.
    set(ZELMOR_TEST_WARNING_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-Wno-stringop-overflow>")
endif()
if(ZELMOR_WERROR)
    target_compile_options(zelmor_options INTERFACE -Werror)
endif()

if(ZELMOR_SANITIZE STREQUAL "address")
    set(_zelmor_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
elseif(ZELMOR_SANITIZE STREQUAL "thread")
    set(_zelmor_san -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT ZELMOR_SANITIZE STREQUAL "")
    message(FATAL_ERROR "ZELMOR_SANITIZE must be empty, address or thread")
endif()
if(ZELMOR_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "ZELMOR_FUZZ needs clang (libFuzzer): configure with CMAKE_CXX_COMPILER=clang++")
    endif()
    if(NOT ZELMOR_SANITIZE STREQUAL "")
        message(FATAL_ERROR "ZELMOR_FUZZ brings its own sanitizers: leave ZELMOR_SANITIZE empty")
    endif()
    # The libraries get the coverage hooks only; the fuzz targets add libFuzzer's main.
    set(_zelmor_san -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)
endif()
if(_zelmor_san)
    target_compile_options(zelmor_options INTERFACE ${_zelmor_san})
    target_link_options(zelmor_options INTERFACE ${_zelmor_san})
endif()

# The Qt headers most files of a Qt Widgets target include, precompiled once for that target.
function(zelmor_qt_pch target)
    target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/QtPch.h)
endfunction()
