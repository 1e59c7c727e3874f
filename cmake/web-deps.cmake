# The libraries of the browser build, as scripts/cross/deps-web.sh installs
# them under one prefix: static archives named by their paths, since asking
# emcc for -lSDL2_mixer would switch on its own download of the library.
set(DW_WEB_PREFIX "" CACHE PATH "Prefix holding the libraries built by scripts/cross/deps-web.sh")
if(NOT DW_WEB_PREFIX)
  message(FATAL_ERROR "Set DW_WEB_PREFIX to the prefix scripts/cross/deps-web.sh prints")
endif()

function(dw_web_library target archive)
  set(path ${DW_WEB_PREFIX}/lib/${archive})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path} is missing; run scripts/cross/deps-web.sh")
  endif()
  add_library(${target} STATIC IMPORTED)
  # Ordinary include paths, searched before emcc's own SDL 1 headers.
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${path}
    INTERFACE_INCLUDE_DIRECTORIES "${DW_WEB_PREFIX}/include/SDL2;${DW_WEB_PREFIX}/include"
    INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()

set(CMAKE_NO_SYSTEM_FROM_IMPORTED ON)
dw_web_library(ZLIB::ZLIB libz.a)
dw_web_library(SDL2::SDL2 libSDL2.a)
dw_web_library(dw_web_freetype libfreetype.a ZLIB::ZLIB)
dw_web_library(SDL2_image::SDL2_image libSDL2_image.a SDL2::SDL2)
dw_web_library(SDL2_mixer::SDL2_mixer libSDL2_mixer.a SDL2::SDL2)
dw_web_library(SDL2_ttf::SDL2_ttf libSDL2_ttf.a SDL2::SDL2 dw_web_freetype)

# Every C++ source of the browser build reads the stand-ins for what
# emscripten's libraries lack.
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-include${PROJECT_SOURCE_DIR}/src/web/compat.h>")

# The built-in status font for a page, which downloads it: only the printable
# ASCII characters (the status lines need a few of them), with the outlines,
# hinting and metrics of those glyphs as they are, so the lines render to the
# same pixels. Debian's python3-fonttools makes the subset.
find_program(DW_PYFTSUBSET pyftsubset REQUIRED)
function(dw_web_font_subset font out_var)
  set(subset ${PROJECT_BINARY_DIR}/generated/status-font.ttf)
  execute_process(
    COMMAND ${DW_PYFTSUBSET} ${font} --output-file=${subset} --unicodes=U+0020-007E --notdef-outline
            --name-IDs=* --name-languages=* --name-legacy --layout-features=* --glyph-names
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pyftsubset ${font} failed: ${errors}")
  endif()
  set(${out_var} ${subset} PARENT_SCOPE)
endfunction()
