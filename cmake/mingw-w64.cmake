# Cross-compiles for 64-bit Windows with Debian's mingw-w64. The posix
# thread model gives the C++ standard library its std::thread.
# Libraries built for Windows are looked for in the mingw sysroot and in
# DW_CROSS_PREFIX (from the command line or the environment).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DW_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DW_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DW_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DW_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${DW_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${DW_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_STRIP ${DW_MINGW_TRIPLE}-strip CACHE FILEPATH "")

if(NOT DW_CROSS_PREFIX AND DEFINED ENV{DW_CROSS_PREFIX})
  set(DW_CROSS_PREFIX $ENV{DW_CROSS_PREFIX})
endif()
# try_compile projects read this file again: hand the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DW_CROSS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${DW_MINGW_TRIPLE} ${DW_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
