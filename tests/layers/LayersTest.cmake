# Runs the layers check (cmake/ZelmorLayers.cmake) on small trees of one file each and expects
# it to refuse exactly the includes that cross a layer.
#   cmake -DSOURCE=<project> -DWORK=<scratch folder> -P LayersTest.cmake
cmake_minimum_required(VERSION 3.25)

# file | include line | "refused" or "taken"
set(cases
    "link/Clock.h|#include <QString>|refused"
    "link/Clock.h|#include <QtCore/QString>|refused"
    "customize/SettingsModel.cpp|#include \"pages/customize/CustomizePage.h\"|refused"
    "firmware/FirmwareImage.cpp|  #  include \"app/MainDialog.h\"|refused"
    "romtools/RomRecord.h|#include \"platform/ui/MessageBox.h\"|refused"
    "platform/comm/DeviceLock.cpp|#include \"link/Link.h\"|refused"
    "platform/profile/IniText.cpp|#include \"../../link/Link.h\"|refused"
    "cli/CommandLine.cpp|#include <QCoreApplication>|refused"
    "cli/CommandLine.cpp|#include \"app/MainDialog.h\"|refused"
    "cli/CommandLine.cpp|#include \"pages/firmware/FirmwarePage.h\"|refused"
    "sim/PrinterEngine.cpp|#include \"tests/support/PtyPair.h\"|refused"
    "link/Link.cpp|#include \"platform/comm/CommDriver.h\"|taken"
    "link/Link.cpp|#include <queue>|taken"
    "link/Link.cpp|#include \"LinkSteps.h\"|taken"
    "cli/CommandLine.cpp|#include \"customize/SettingsFile.h\"|taken"
    "pages/customize/CustomizePage.cpp|#include <QWidget>|taken"
    "app/MainDialog.cpp|#include \"pages/firmware/FirmwarePage.h\"|taken"
)

set(failures "")
set(number 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 file)
    list(GET fields 1 line)
    list(GET fields 2 expected)
    math(EXPR number "${number} + 1")
    set(tree "${WORK}/case${number}")
    file(REMOVE_RECURSE "${tree}")
    file(WRITE "${tree}/${file}" "#pragma once\n${line}\n")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -DZELMOR_LAYERS_ROOT=${tree} -P ${SOURCE}/cmake/ZelmorLayers.cmake
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(status EQUAL 0)
        set(outcome taken)
    elseif(output MATCHES "an include crosses the layers")
        set(outcome refused)
    else()
        set(outcome "failed otherwise: ${output}")
    endif()
    if(NOT outcome STREQUAL expected)
        list(APPEND failures "${file} with '${line}': ${outcome}, expected ${expected}")
    endif()
endforeach()

# The project as it stands keeps its layers.
execute_process(
    COMMAND ${CMAKE_COMMAND} -DZELMOR_LAYERS_ROOT=${SOURCE} -P ${SOURCE}/cmake/ZelmorLayers.cmake
    RESULT_VARIABLE status ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    list(APPEND failures "the project itself: ${output}")
endif()

if(failures)
    list(JOIN failures "\n" shown)
    message(FATAL_ERROR "${shown}")
endif()
