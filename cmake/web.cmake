# The game as a page: build-web/site/ holds index.html, the script, the
# WebAssembly, the preloaded pack and the icon, and is the whole site.
set(DW_WEB_RES "" CACHE PATH "The asset pack made by the native generator (its res/ folder)")
if(NOT DW_WEB_RES OR NOT EXISTS ${DW_WEB_RES}/splash.png)
  message(FATAL_ERROR "Set DW_WEB_RES to the res/ folder of a native build")
endif()
set(DW_SITE_DIR ${PROJECT_BINARY_DIR}/site CACHE PATH "Where the site is written")

# Measured for the download: -Oz, the WebAssembly's own exceptions rather than
# the script's, whole-program optimisation of the game, and the small
# allocator take the code from 880 KB to 555 KB gzip-compressed.
set(DW_WEB_FLAGS -Oz -fwasm-exceptions -flto)
target_compile_options(spritesheet PRIVATE ${DW_WEB_FLAGS})
target_compile_options(dwcore PRIVATE ${DW_WEB_FLAGS})

add_executable(drizzlewick src/web/web_main.cpp)
target_compile_options(drizzlewick PRIVATE ${DW_WARNINGS} ${DW_WEB_FLAGS})
target_link_libraries(drizzlewick PRIVATE dwcore)
target_compile_definitions(drizzlewick PRIVATE DW_VERSION="${PROJECT_VERSION}")
set_target_properties(drizzlewick PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${DW_SITE_DIR})
target_link_options(drizzlewick PRIVATE ${DW_WEB_FLAGS}
  --no-entry -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sASSERTIONS=0 -sMALLOC=emmalloc
  # The optimiser's passes again until the code stops shrinking: 2 KB less
  # to download for a few seconds of linking.
  -sBINARYEN_EXTRA_PASSES=--converge
  -sEXPORTED_RUNTIME_METHODS=[FS,UTF8ToString,stringToUTF8]
  "SHELL:--js-library ${PROJECT_SOURCE_DIR}/src/web/library.js"
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=[dw_sdl_audio_needs]
  "SHELL:--preload-file ${DW_WEB_RES}@/res")
set_property(TARGET drizzlewick APPEND PROPERTY LINK_DEPENDS ${DW_WEB_RES}/splash.png
  ${PROJECT_SOURCE_DIR}/src/web/library.js)

# The page around the canvas, and the game's own icon beside it.
set(DW_PAGE_FILES index.html page.js fit.js keys.js touch.js away.js screen.js sound.js runs.js board.js
  manifest.webmanifest)
set(DW_PAGE_OUTPUTS ${DW_PAGE_FILES})
list(TRANSFORM DW_PAGE_OUTPUTS PREPEND ${DW_SITE_DIR}/)
list(APPEND DW_PAGE_OUTPUTS ${DW_SITE_DIR}/icon.png)
# The icons an installed page shows, drawn by the native generator (its icons/web/).
set(DW_WEB_ICONS "" CACHE PATH "The browser icons made by the native generator (its icons/web/ folder)")
if(NOT DW_WEB_ICONS OR NOT EXISTS ${DW_WEB_ICONS}/icon-512.png)
  message(FATAL_ERROR "Set DW_WEB_ICONS to the icons/web/ folder of a native build")
endif()
list(TRANSFORM DW_PAGE_FILES PREPEND ${PROJECT_SOURCE_DIR}/src/web/ OUTPUT_VARIABLE dw_page_sources)
list(APPEND DW_PAGE_OUTPUTS ${DW_SITE_DIR}/icon-192.png ${DW_SITE_DIR}/icon-512.png)
add_custom_command(OUTPUT ${DW_PAGE_OUTPUTS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DW_SITE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${dw_page_sources} ${DW_SITE_DIR}/
  COMMAND ${CMAKE_COMMAND} -E copy ${DW_WEB_RES}/dwicon.png ${DW_SITE_DIR}/icon.png
  COMMAND ${CMAKE_COMMAND} -E copy ${DW_WEB_ICONS}/icon-192.png ${DW_WEB_ICONS}/icon-512.png ${DW_SITE_DIR}/
  DEPENDS ${dw_page_sources} ${DW_WEB_RES}/dwicon.png ${DW_WEB_ICONS}/icon-192.png ${DW_WEB_ICONS}/icon-512.png
  VERBATIM)
add_custom_target(dwsite ALL DEPENDS ${DW_PAGE_OUTPUTS})

# Last, once every other file of the site is there: the loader, told the
# sizes of what it brings, and the offline worker, told each file's hash and
# the build's, made from them all.
add_custom_command(OUTPUT ${DW_SITE_DIR}/sw.js ${DW_SITE_DIR}/loading.js
  COMMAND ${CMAKE_COMMAND} -DSITE=${DW_SITE_DIR} -DSOURCES=${PROJECT_SOURCE_DIR}/src/web
          -P ${PROJECT_SOURCE_DIR}/cmake/web_site.cmake
  DEPENDS drizzlewick $<TARGET_FILE:drizzlewick> ${DW_PAGE_OUTPUTS} ${PROJECT_SOURCE_DIR}/cmake/web_site.cmake
          ${PROJECT_SOURCE_DIR}/src/web/sw.js ${PROJECT_SOURCE_DIR}/src/web/loading.js
  VERBATIM)
add_custom_target(dwoffline ALL DEPENDS ${DW_SITE_DIR}/sw.js ${DW_SITE_DIR}/loading.js)
