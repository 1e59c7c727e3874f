# Run by cpack before it installs into its staging folder: a Debian package
# puts the game's binary in /usr/games.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(ENV{DW_PACKAGE_LAYOUT} deb)
endif()
