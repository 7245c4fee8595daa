# Install rules and the two Debian packages.
#
# The executables and the WinIo library share one private folder, because the program loads
# that library only from the folder of its own (resolved) executable; /usr/bin holds links to
# them. The marker file beside them tells the programs that they are installed, so that the
# settings file lives in the user's configuration folder and not beside them.
#
# Components: "cli" becomes package zelmor (the command-line tool, the virtual printer, the
# WinIo library, the marker, their man pages and completion), "gui" package zelmor-gui (the
# window program, its desktop entry, icons and metainfo; it depends on zelmor for the shared
# folder).

set(ZELMOR_INSTALL_PRIVATEDIR "lib/zelmor" CACHE STRING
    "Folder of the executables and the WinIo library, under the install prefix")
set(ZELMOR_APP_ID "org.zelmor.Maintenance")

set(_zelmor_dist ${PROJECT_SOURCE_DIR}/dist)

# Folders made by the install get 0755 whatever the builder's umask; files have their modes
# from the rules below. Without this a builder with umask 077 packages 0700 folders.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The release date, from the Debian changelog's last entry, dates the man pages, so that two
# builds of one tree make the same bytes.
file(STRINGS ${_zelmor_dist}/changelog.Debian.in _zelmor_signoff REGEX "^ -- " LIMIT_COUNT 1)
if(NOT _zelmor_signoff MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "dist/changelog.Debian.in: no dated sign-off line")
endif()
set(ZELMOR_RELEASE_DATE "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}")
set(_zelmor_gen ${PROJECT_BINARY_DIR}/dist)
file(MAKE_DIRECTORY ${_zelmor_gen}/links ${_zelmor_gen}/man)

# --- programs, library, marker
install(TARGETS zelmor zelmor-printer-sim
    RUNTIME DESTINATION ${ZELMOR_INSTALL_PRIVATEDIR} COMPONENT cli)
install(TARGETS WinIo
    LIBRARY DESTINATION ${ZELMOR_INSTALL_PRIVATEDIR} COMPONENT cli)
install(FILES ${_zelmor_dist}/zelmor-installed
    DESTINATION ${ZELMOR_INSTALL_PRIVATEDIR} COMPONENT cli)
install(TARGETS ZelmorMaintenance
    RUNTIME DESTINATION ${ZELMOR_INSTALL_PRIVATEDIR} COMPONENT gui)

# --- links in bin, relative so that an unpacked tree points into itself
file(RELATIVE_PATH _zelmor_bin_to_private
    /${CMAKE_INSTALL_BINDIR} /${ZELMOR_INSTALL_PRIVATEDIR})
foreach(_pair "zelmor:zelmor:cli" "zelmor-printer-sim:zelmor-printer-sim:cli"
              "zelmor-maintenance:ZelmorMaintenance:gui")
    string(REPLACE ":" ";" _parts ${_pair})
    list(GET _parts 0 _link)
    list(GET _parts 1 _target)
    list(GET _parts 2 _component)
    file(CREATE_LINK ${_zelmor_bin_to_private}/${_target} ${_zelmor_gen}/links/${_link} SYMBOLIC)
    install(FILES ${_zelmor_gen}/links/${_link}
        DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${_component})
endforeach()

# --- man pages, compressed as Debian keeps them (no name or time in the gzip header)
find_program(ZELMOR_GZIP gzip REQUIRED)
foreach(_pair "zelmor:cli" "zelmor-printer-sim:cli" "zelmor-maintenance:gui")
    string(REPLACE ":" ";" _parts ${_pair})
    list(GET _parts 0 _page)
    list(GET _parts 1 _component)
    set(_source ${_zelmor_gen}/man/${_page}.1)
    configure_file(${_zelmor_dist}/man/${_page}.1.in ${_source} @ONLY)
    set(_packed ${_zelmor_gen}/man/${_page}.1.gz)
    add_custom_command(OUTPUT ${_packed}
        COMMAND ${ZELMOR_GZIP} -9nc ${_source} > ${_packed}
        DEPENDS ${_source} VERBATIM)
    list(APPEND _zelmor_man_outputs ${_packed})
    install(FILES ${_packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${_component})
endforeach()

# --- shell completion
install(FILES ${_zelmor_dist}/completion/zelmor
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT cli)

# --- desktop entry, metainfo, icons in the hicolor sizes made from the program's own icon
install(FILES ${_zelmor_dist}/${ZELMOR_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT gui)
configure_file(${_zelmor_dist}/${ZELMOR_APP_ID}.metainfo.xml.in
    ${_zelmor_gen}/${ZELMOR_APP_ID}.metainfo.xml @ONLY)
install(FILES ${_zelmor_gen}/${ZELMOR_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT gui)
set(ZELMOR_ICON_SIZES 16 22 24 32 48 64 128 256)
foreach(_size IN LISTS ZELMOR_ICON_SIZES)
    list(APPEND _zelmor_icons ${_zelmor_gen}/icons/${_size}/${ZELMOR_APP_ID}.png)
    install(FILES ${_zelmor_gen}/icons/${_size}/${ZELMOR_APP_ID}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps
        COMPONENT gui)
endforeach()
add_custom_command(OUTPUT ${_zelmor_icons}
    COMMAND zelmor-icon-export ${_zelmor_gen}/icons ${ZELMOR_APP_ID} ${ZELMOR_ICON_SIZES}
    DEPENDS zelmor-icon-export VERBATIM)
add_custom_target(zelmor_dist ALL DEPENDS ${_zelmor_man_outputs} ${_zelmor_icons})

# --- the documents Debian asks for in every package
configure_file(${_zelmor_dist}/changelog.Debian.in ${_zelmor_gen}/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${_zelmor_gen}/changelog.Debian.gz
    COMMAND ${ZELMOR_GZIP} -9nc ${_zelmor_gen}/changelog.Debian > ${_zelmor_gen}/changelog.Debian.gz
    DEPENDS ${_zelmor_gen}/changelog.Debian VERBATIM)
add_custom_target(zelmor_changelog ALL DEPENDS ${_zelmor_gen}/changelog.Debian.gz)
foreach(_pair "zelmor:cli" "zelmor-gui:gui")
    string(REPLACE ":" ";" _parts ${_pair})
    list(GET _parts 0 _package)
    list(GET _parts 1 _component)
    install(FILES ${_zelmor_dist}/copyright ${_zelmor_gen}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_package} COMPONENT ${_component})
endforeach()
# The debian changelog points to the project's own; the README says how to use the programs.
add_custom_command(OUTPUT ${_zelmor_gen}/changelog.gz
    COMMAND ${ZELMOR_GZIP} -9nc ${PROJECT_SOURCE_DIR}/CHANGELOG.md > ${_zelmor_gen}/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md VERBATIM)
add_custom_target(zelmor_upstream_changelog ALL DEPENDS ${_zelmor_gen}/changelog.gz)
install(FILES ${_zelmor_gen}/changelog.gz ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zelmor COMPONENT cli)

# --- packages: cpack -G DEB (scripts/package)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelmor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ZelmorMaintenance developers")
set(CPACK_PACKAGE_CONTACT "ZelmorMaintenance developers <maintainers@zelmor.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# CPack strips the programs itself while it moves their symbols into the -dbgsym packages
# (CPACK_DEBIAN_DEBUGINFO_PACKAGE below); stripping them first would leave no symbols to keep.
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli gui)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_SOURCE zelmor)
# The stripped symbols go into zelmor-dbgsym and zelmor-gui-dbgsym (.ddeb), as Debian keeps them.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME zelmor)
# The first line is the synopsis; CPack indents the others and turns the blank line into " .".
set(CPACK_COMPONENT_CLI_DESCRIPTION
"maintenance tool for a thermal receipt printer (command line)
Reads, edits and stores the settings of a thermal receipt and label printer
over a serial or parallel line, loads its firmware with an XMODEM-style block
protocol, and converts and checksums ROM images (S-record, Intel HEX, binary).

This package holds the command-line tool zelmor, the virtual printer
zelmor-printer-sim for trying the tool without hardware, and the library that
drives the parallel port through ppdev.")

set(CPACK_DEBIAN_GUI_PACKAGE_NAME zelmor-gui)
set(CPACK_DEBIAN_GUI_PACKAGE_SECTION electronics)
# The window's Japanese texts need the font; Qt's platform plugins are loaded at run time,
# where the library dependencies cannot see them.
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS
    "zelmor (= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}), fonts-ipafont-gothic | fonts-noto-cjk | fonts-vlgothic, qt6-qpa-plugins")
# Without Qt's own translations the Japanese window's file dialogs speak English.
set(CPACK_DEBIAN_GUI_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_COMPONENT_GUI_DESCRIPTION
"maintenance tool for a thermal receipt printer (window)
Reads, edits and stores the settings of a thermal receipt and label printer
over a serial or parallel line, and loads its firmware with an XMODEM-style
block protocol, with progress and a stop button.

This package holds the window program zelmor-maintenance, in Japanese or
English, with its desktop menu entry.")

include(CPack)
