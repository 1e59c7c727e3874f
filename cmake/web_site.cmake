# Run as a script (cmake -DSITE=... -DSOURCES=... -P) once the rest of the
# site is built: writes SITE/loading.js with the sizes and SHA-256 of the
# WebAssembly and the pack, then SITE/sw.js with the SHA-256 of every other
# file of the site and the build's name, a hash of them all and of the worker
# itself. A test runs it again on a changed copy of a site to make a second
# build.
foreach(var SITE SOURCES)
  if(NOT ${var})
    message(FATAL_ERROR "web_site.cmake needs -D${var}=...")
  endif()
endforeach()

file(SIZE ${SITE}/drizzlewick.wasm DW_WASM_SIZE)
file(SIZE ${SITE}/drizzlewick.data DW_DATA_SIZE)
file(SHA256 ${SITE}/drizzlewick.wasm DW_WASM_SHA256)
file(SHA256 ${SITE}/drizzlewick.data DW_DATA_SHA256)
configure_file(${SOURCES}/loading.js ${SITE}/loading.js @ONLY)

file(GLOB names RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM names sw.js)
list(SORT names)
file(SHA256 ${SOURCES}/sw.js worker)
set(all "sw.js ${worker}\n")
set(entries)
foreach(name IN LISTS names)
  if(IS_DIRECTORY ${SITE}/${name})
    continue()
  endif()
  file(SHA256 ${SITE}/${name} sha)
  string(APPEND all "${name} ${sha}\n")
  list(APPEND entries "  '${name}': '${sha}',")
endforeach()
string(SHA256 build "${all}")
string(SUBSTRING ${build} 0 16 DW_BUILD)
list(JOIN entries "\n" DW_FILES)
configure_file(${SOURCES}/sw.js ${SITE}/sw.js @ONLY)
message(STATUS "the site's build: ${DW_BUILD}")
