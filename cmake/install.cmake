# Installing the game like any other desktop game, and packaging it as a .deb.
include(GNUInstallDirs)

set(DW_APP_ID "io.github.drizzlewick.Drizzlewick" CACHE STRING "AppStream id and desktop file name")
set(DW_HOMEPAGE "https://github.com/drizzlewick/drizzlewick" CACHE STRING "Home page named in the metadata")
set(DW_SCREENSHOT_URL "https://raw.githubusercontent.com/drizzlewick/drizzlewick/main/docs"
    CACHE STRING "Where the metadata's screenshots (docs/*.png) are published")
set(DW_MAINTAINER "Drizzlewick developers <drizzlewick@example.org>" CACHE STRING "Package maintainer")

# The desktop icons, drawn by the generator next to the asset pack, and the
# browser build's larger ones (icons/web/, not installed).
set(DW_ICON_PATHS)
foreach(size 16 32 48 64 128 256)
  list(APPEND DW_ICON_PATHS ${PROJECT_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/drizzlewick.png)
endforeach()
add_custom_command(
  OUTPUT ${DW_ICON_PATHS} ${PROJECT_BINARY_DIR}/icons/web/icon-192.png ${PROJECT_BINARY_DIR}/icons/web/icon-512.png
  COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=dummy $<TARGET_FILE:dwassetgen> --icons ${PROJECT_BINARY_DIR}/icons
  DEPENDS dwassetgen
  COMMENT "Drawing the desktop icons"
  VERBATIM)
add_custom_target(dwicons ALL DEPENDS ${DW_ICON_PATHS})

set(DW_PKG ${PROJECT_BINARY_DIR}/packaging)
configure_file(packaging/drizzlewick.desktop.in ${DW_PKG}/${DW_APP_ID}.desktop @ONLY)
configure_file(packaging/metainfo.xml.in ${DW_PKG}/${DW_APP_ID}.metainfo.xml @ONLY)
configure_file(packaging/copyright ${DW_PKG}/copyright @ONLY)
configure_file(packaging/changelog ${DW_PKG}/changelog @ONLY)
# Manual pages and changelogs are installed compressed, without a time stamp.
add_custom_command(
  OUTPUT ${DW_PKG}/drizzlewick.6.gz ${DW_PKG}/changelog.gz
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/drizzlewick.6 > ${DW_PKG}/drizzlewick.6.gz
  COMMAND gzip -9nc ${DW_PKG}/changelog > ${DW_PKG}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/drizzlewick.6 ${DW_PKG}/changelog
  VERBATIM)
add_custom_target(dwdocs ALL DEPENDS ${DW_PKG}/drizzlewick.6.gz ${DW_PKG}/changelog.gz)

# The build keeps calling the game dwgame; installed, it takes the game's name.
# A Debian package keeps its games in /usr/games; the data is found from there
# just the same (../share/drizzlewick).
install(PROGRAMS $<TARGET_FILE:dwgame> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME drizzlewick)
install(CODE "
  set(dw_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${dw_bin}/drizzlewick\")
  endif()
  if(\"\$ENV{DW_PACKAGE_LAYOUT}\" STREQUAL \"deb\")
    file(MAKE_DIRECTORY \"\${dw_bin}/../games\")
    file(RENAME \"\${dw_bin}/drizzlewick\" \"\${dw_bin}/../games/drizzlewick\")
    file(GLOB dw_left \"\${dw_bin}/*\")
    if(NOT dw_left)
      file(REMOVE_RECURSE \"\${dw_bin}\")
    endif()
  endif()")
install(FILES ${DW_PACK_PATHS} DESTINATION ${CMAKE_INSTALL_DATADIR}/drizzlewick/res)
install(DIRECTORY ${PROJECT_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${DW_PKG}/${DW_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${DW_PKG}/${DW_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${DW_PKG}/drizzlewick.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${DW_PKG}/copyright ${DW_PKG}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/drizzlewick)

# cpack -G DEB
set(CPACK_PACKAGE_NAME drizzlewick)
set(CPACK_PACKAGE_VENDOR "The Drizzlewick developers")
set(CPACK_PACKAGE_CONTACT "${DW_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "walk through the rain and burst the drops with umbrellas")
set(CPACK_PACKAGE_DESCRIPTION
    "Drizzlewick is a small arcade game: you walk a character through the rain\n\
while drops fall straight, zigzagging or swaying, and open an umbrella to\n\
burst them before they soak you. Umbrellas are few, so catch the ones that\n\
fall from the sky. Plays with the keyboard or a gamepad.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DW_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${DW_HOMEPAGE}")
# The libraries come from the binary itself; the font is read through
# fontconfig at run time, so no library names it. The game runs on its
# built-in font without any installed one, so the fonts are only recommended.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fontconfig")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation | fonts-dejavu-core")
# Read by cpack itself, so only the package moves the binary.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack-layout.cmake)
include(CPack)
