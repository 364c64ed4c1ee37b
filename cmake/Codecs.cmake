# The two codec libraries, as imported targets vrl::lame and vrl::mpg123.
#
# LAME: Debian's libmp3lame ignores the padding type it is asked for, so we build LAME
# from Debian's source package with a patch of ours (scripts/build-lame) into a cache
# folder and link it statically. VRL_LAME_PREFIX points at that install; without it the
# system's libmp3lame is used.
set(VRL_LAME_PREFIX "" CACHE PATH "Install prefix of the patched LAME build (scripts/build-lame)")

add_library(vrl::lame INTERFACE IMPORTED)
if(VRL_LAME_PREFIX)
  set_target_properties(vrl::lame PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${VRL_LAME_PREFIX}/include"
    INTERFACE_LINK_LIBRARIES "${VRL_LAME_PREFIX}/lib/libmp3lame.a;m")
else()
  find_library(VRL_SYSTEM_LAME mp3lame REQUIRED)
  find_path(VRL_SYSTEM_LAME_INCLUDE lame/lame.h REQUIRED)
  set_target_properties(vrl::lame PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${VRL_SYSTEM_LAME_INCLUDE}"
    INTERFACE_LINK_LIBRARIES "${VRL_SYSTEM_LAME};m")
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
add_library(vrl::mpg123 ALIAS PkgConfig::MPG123)
