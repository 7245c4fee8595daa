# Which folder's code may include which: the layers of docs/design.md, checked at configure
# time so that a core that reaches for Qt, a page or the tool stops the build before anything
# compiles. Every include line of every source and header is read; an include of another of the
# project's folders must be in that folder's list, and only the folders marked QT may include Qt.
#
# Run on its own (the test of this check runs it on a tree made to break it):
#   cmake -DZELMOR_LAYERS_ROOT=<tree> -P cmake/ZelmorLayers.cmake
if(CMAKE_SCRIPT_MODE_FILE)
    cmake_minimum_required(VERSION 3.25)
endif()

# A folder, then the project folders its code may include (itself always). "zelmor" is the
# generated Version.h.
set(_zelmor_layers
    "platform/text:"
    "platform/trace:"
    "platform/files:platform/text"
    "platform/profile:platform/text platform/trace platform/files"
    "platform/comm:platform/text platform/trace platform/files platform/profile"
    "link:platform/text platform/trace platform/files platform/profile platform/comm"
    "firmware:platform/text platform/trace platform/files link"
    "customize:platform/text platform/trace platform/files platform/profile link"
    "romtools:platform/text platform/trace platform/files"
    "sim:platform/text platform/trace platform/files platform/comm zelmor"
    "plugins/winio:platform/text platform/trace link sim"
    "cli:platform/text platform/trace platform/files platform/profile platform/comm link firmware customize romtools zelmor"
    "platform/ui:QT res"
    "pages:platform/text QT platform/trace platform/files platform/profile link firmware customize romtools platform/ui res"
    "app:platform/text QT platform/trace platform/files platform/profile platform/comm link firmware customize romtools platform/ui res pages zelmor"
)

# The project folder an include path names, or "" for a system or Qt header.
function(_zelmor_include_folder path out)
    set(folder "")
    foreach(entry IN LISTS _zelmor_layers)
        string(REGEX REPLACE ":.*" "" name "${entry}")
        string(LENGTH "${name}/" length)
        string(SUBSTRING "${path}" 0 ${length} head)
        if(head STREQUAL "${name}/")
            set(folder "${name}")
        endif()
    endforeach()
    # Folders that hold no code of a layer still count, so that a new one is not let through.
    if(folder STREQUAL "" AND path MATCHES "^(tests|fuzz|res|zelmor)/")
        string(REGEX REPLACE "/.*" "" folder "${path}")
    endif()
    set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# Sets OUT to one line per include that breaks the layers, under ROOT.
function(zelmor_layer_faults root out)
    set(faults "")
    foreach(entry IN LISTS _zelmor_layers)
        string(REGEX REPLACE ":.*" "" folder "${entry}")
        string(REGEX REPLACE "^[^:]*:" "" allowed "${entry}")
        separate_arguments(allowed UNIX_COMMAND "${allowed}")
        list(APPEND allowed "${folder}")
        file(GLOB_RECURSE files LIST_DIRECTORIES false
            "${root}/${folder}/*.h" "${root}/${folder}/*.cpp")
        foreach(file IN LISTS files)
            file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
            file(RELATIVE_PATH shown "${root}" "${file}")
            foreach(line IN LISTS includes)
                string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1"
                    path "${line}")
                if(path MATCHES "(^|/)\\.\\./")
                    # A path climbing out of its folder would name another layer unseen.
                    list(APPEND faults "${shown}: includes ${path} (a path out of its folder)")
                    continue()
                endif()
                if(path MATCHES "^Q[A-Za-z0-9_]*(/|$)" AND NOT "QT" IN_LIST allowed)
                    list(APPEND faults "${shown}: includes Qt (${path})")
                    continue()
                endif()
                _zelmor_include_folder("${path}" target)
                if(NOT target STREQUAL "" AND NOT target IN_LIST allowed)
                    list(APPEND faults "${shown}: includes ${path} (${folder} may not use ${target})")
                endif()
            endforeach()
        endforeach()
    endforeach()
    set(${out} "${faults}" PARENT_SCOPE)
endfunction()

function(zelmor_check_layers root)
    zelmor_layer_faults("${root}" faults)
    if(faults)
        list(JOIN faults "\n  " shown)
        message(FATAL_ERROR "Layers: an include crosses the layers (cmake/ZelmorLayers.cmake):\n"
            "  ${shown}")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND ZELMOR_LAYERS_ROOT)
    zelmor_check_layers("${ZELMOR_LAYERS_ROOT}")
endif()
