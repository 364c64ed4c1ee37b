# The two codec libraries, as imported targets vrl::lame and vrl::mpg123.
#
# LAME: Debian's libmp3lame ignores the padding type it is asked for and has no way to
# mix two bitrates into a non-standard average, so we build LAME from Debian's source
# package with a patch of ours (patches/lame/, scripts/build-lame) into a cache folder
# outside the tree and link it statically. scripts/build passes that folder as
# VRL_LAME_PREFIX; a configure run without it builds (or finds) the cache itself.
set(VRL_LAME_PREFIX "" CACHE PATH "Install prefix of the patched LAME build (scripts/build-lame)")

if(NOT VRL_LAME_PREFIX)
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/build-lame
    OUTPUT_VARIABLE lame_prefix OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE lame_result)
  if(NOT lame_result EQUAL 0 OR NOT lame_prefix)
    message(FATAL_ERROR "scripts/build-lame failed; run scripts/setup first")
  endif()
  set(VRL_LAME_PREFIX "${lame_prefix}" CACHE PATH "" FORCE)
endif()
if(NOT EXISTS "${VRL_LAME_PREFIX}/lib/libmp3lame.a" OR NOT EXISTS "${VRL_LAME_PREFIX}/include/lame/lame.h")
  message(FATAL_ERROR "VRL_LAME_PREFIX=${VRL_LAME_PREFIX} holds no LAME build")
endif()

add_library(vrl::lame INTERFACE IMPORTED)
set_target_properties(vrl::lame PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${VRL_LAME_PREFIX}/include"
  INTERFACE_LINK_LIBRARIES "${VRL_LAME_PREFIX}/lib/libmp3lame.a;m")

find_package(PkgConfig REQUIRED)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
add_library(vrl::mpg123 ALIAS PkgConfig::MPG123)
