# The application as a desktop user installs it: `cmake --install` lays out the program, its help
# pages, a desktop entry, AppStream metadata and the icon in the hicolor theme, all named by the
# application id; `cpack -G DEB` (or the `package` target) wraps the same files in a .deb.
#
# Everything the application installs is in the component "quonvera"; the .deb holds only that
# component, so quonvera-service and the library files of a fetched whisper.cpp stay out of it.

include(GNUInstallDirs)

set(QUONVERA_APPLICATION_ID "org.quonvera.Quonvera")
set(QUONVERA_HOMEPAGE "https://quonvera.com" CACHE STRING "The project's web page (package and AppStream metadata)")
set(QUONVERA_PACKAGE_MAINTAINER "Quonvera developers <packages@quonvera.com>" CACHE STRING
    "Maintainer field of the .deb")

# The icon: one SVG, drawn to PNGs of the usual theme sizes by rsvg-convert (librsvg, the renderer
# the desktops themselves use for SVG icons).
find_program(QUONVERA_RSVG_CONVERT rsvg-convert)
if(NOT QUONVERA_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert (Debian package librsvg2-bin) draws the application icons: "
                      "run scripts/install-deps.sh")
endif()
set(QUONVERA_ICON_SVG ${PROJECT_SOURCE_DIR}/data/icons/${QUONVERA_APPLICATION_ID}.svg)
set(QUONVERA_ICON_THEME_DIR ${PROJECT_BINARY_DIR}/icons/hicolor)
set(QUONVERA_ICON_PNGS "")
foreach(size 16 22 24 32 48 64 128 256 512)
  set(png ${QUONVERA_ICON_THEME_DIR}/${size}x${size}/apps/${QUONVERA_APPLICATION_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUONVERA_ICON_THEME_DIR}/${size}x${size}/apps
    COMMAND ${QUONVERA_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${QUONVERA_ICON_SVG}
    DEPENDS ${QUONVERA_ICON_SVG} COMMENT "Drawing the ${size} px application icon" VERBATIM)
  list(APPEND QUONVERA_ICON_PNGS ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT quonvera)
endforeach()
add_custom_target(quonvera_icons ALL DEPENDS ${QUONVERA_ICON_PNGS})
install(FILES ${QUONVERA_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT quonvera)

# The release date in the metadata is the date of the source tree's last commit (the same date
# for every build of one commit), or today when the tree is not a git checkout.
set(QUONVERA_RELEASE_DATE "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%cs WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE QUONVERA_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT QUONVERA_RELEASE_DATE MATCHES "^[0-9]+-[0-9]+-[0-9]+$")
  string(TIMESTAMP QUONVERA_RELEASE_DATE "%Y-%m-%d" UTC)
endif()
configure_file(${PROJECT_SOURCE_DIR}/data/desktop/${QUONVERA_APPLICATION_ID}.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/data/${QUONVERA_APPLICATION_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/data/${QUONVERA_APPLICATION_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT quonvera)
# Launched by Exec, not by D-Bus activation: a second launch already hands over to the running
# one through the single-instance name, and a program started by the bus would inherit the bus's
# activation environment, which many X11 sessions leave without DISPLAY or the sound server.
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/${QUONVERA_APPLICATION_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT quonvera)

# The .deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quonvera)
set(CPACK_PACKAGE_VENDOR "Quonvera")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QUONVERA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hold-to-talk dictation for the Linux desktop")
set(CPACK_PACKAGE_DESCRIPTION [=[
Hold a hotkey anywhere on the desktop, speak, and let go: Quonvera types
what you said at the text cursor of the application in front. Speech is
transcribed by a local Whisper model or by the Quonvera cloud service, and
transcripts are kept in a history.

Quonvera needs an X11 session and a PulseAudio or PipeWire sound server.]=])
set(CPACK_PACKAGE_HOMEPAGE_URL ${QUONVERA_HOMEPAGE})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL quonvera)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_NAME quonvera)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUONVERA_HOMEPAGE})
# The linked libraries come from dpkg-shlibdeps; these are used at run time without being linked:
# xdg-open opens the help page and downloads, the SVG image plugin draws the tray icons and symbols.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, libqt6svg6")
# Typing into accessible text fields needs the accessibility bus; recordings need a sound server.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "at-spi2-core, pulseaudio | pipewire-pulse")
include(CPack)
