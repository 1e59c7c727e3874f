# The Windows build: the exe's resources and the folder a player unzips.
# `cmake --install BUILD --prefix DIR --strip` lays that folder out in DIR.
enable_language(RC)

# A double-click opens no console; the runtime libraries of the compiler go
# into the exe, so only the SDL libraries sit beside it.
set_target_properties(dwgame PROPERTIES WIN32_EXECUTABLE ON OUTPUT_NAME drizzlewick)

# The icon, drawn by the generator like the desktop icons on Linux.
set(DW_ICON_SIZES 16 32 48 64 128 256)
set(DW_ICON_PATHS)
foreach(size ${DW_ICON_SIZES})
  list(APPEND DW_ICON_PATHS ${PROJECT_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/drizzlewick.png)
endforeach()
set(DW_ICO ${PROJECT_BINARY_DIR}/windows/drizzlewick.ico)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(
  OUTPUT ${DW_ICON_PATHS} ${DW_ICO}
  COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=dummy $<TARGET_FILE:dwassetgen> --icons ${PROJECT_BINARY_DIR}/icons
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/windows/png2ico.py ${DW_ICO} ${DW_ICON_PATHS}
  DEPENDS dwassetgen $<TARGET_FILE:dwassetgen> ${PROJECT_SOURCE_DIR}/packaging/windows/png2ico.py
  COMMENT "Drawing the game's icon"
  VERBATIM)

# The version in the resource has four numbers; missing ones are 0.
set(DW_VERSION_MINOR 0)
set(DW_VERSION_PATCH 0)
if(PROJECT_VERSION_MINOR)
  set(DW_VERSION_MINOR ${PROJECT_VERSION_MINOR})
endif()
if(PROJECT_VERSION_PATCH)
  set(DW_VERSION_PATCH ${PROJECT_VERSION_PATCH})
endif()
configure_file(packaging/windows/drizzlewick.rc.in ${PROJECT_BINARY_DIR}/windows/drizzlewick.rc @ONLY)
target_sources(dwgame PRIVATE ${PROJECT_BINARY_DIR}/windows/drizzlewick.rc)
set_source_files_properties(${PROJECT_BINARY_DIR}/windows/drizzlewick.rc PROPERTIES OBJECT_DEPENDS ${DW_ICO})

# The manifest: UTF-8 narrow calls and per-monitor DPI awareness. The tests
# get it too, so they run as the game does.
set(DW_MANIFEST ${PROJECT_BINARY_DIR}/windows/drizzlewick.manifest)
configure_file(packaging/windows/drizzlewick.manifest.in ${DW_MANIFEST} @ONLY)
configure_file(packaging/windows/manifest.rc.in ${PROJECT_BINARY_DIR}/windows/manifest.rc @ONLY)
target_sources(dwgame PRIVATE ${PROJECT_BINARY_DIR}/windows/manifest.rc)
set(dw_manifest_users dwgame)
if(TARGET dwtests)
  target_sources(dwtests PRIVATE ${PROJECT_BINARY_DIR}/windows/manifest.rc)
  list(APPEND dw_manifest_users dwtests)
endif()
set_source_files_properties(${PROJECT_BINARY_DIR}/windows/manifest.rc TARGET_DIRECTORY ${dw_manifest_users}
                            PROPERTIES OBJECT_DEPENDS ${DW_MANIFEST})

# Plain text for Notepad: Windows line ends.
configure_file(packaging/windows/README.txt.in ${PROJECT_BINARY_DIR}/windows/README.txt @ONLY NEWLINE_STYLE CRLF)
file(READ LICENSE DW_LICENSE_TEXT)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/windows/LICENSE.txt CONTENT "${DW_LICENSE_TEXT}" NEWLINE_STYLE CRLF)
file(READ ${DW_DEFAULT_FONT_LICENCE} DW_FONT_LICENCE_TEXT)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/windows/default-font-copyright.txt CONTENT "${DW_FONT_LICENCE_TEXT}"
     NEWLINE_STYLE CRLF)

# One flat folder: the exe, its libraries, res\ and the texts.
install(TARGETS dwgame RUNTIME DESTINATION .)
set(DW_DLLS)
foreach(lib SDL2::SDL2 SDL2_image::SDL2_image SDL2_mixer::SDL2_mixer SDL2_ttf::SDL2_ttf)
  list(APPEND DW_DLLS $<TARGET_FILE:${lib}>)
endforeach()
install(FILES ${DW_DLLS} DESTINATION .)
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(dll \"$<JOIN:${DW_DLLS},\" \">\")
      get_filename_component(name \"\${dll}\" NAME)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${name}\")
    endforeach()
  endif()")
install(FILES ${DW_PACK_PATHS} DESTINATION res)
install(FILES ${PROJECT_BINARY_DIR}/windows/README.txt ${PROJECT_BINARY_DIR}/windows/LICENSE.txt
              ${PROJECT_BINARY_DIR}/windows/default-font-copyright.txt DESTINATION .)
