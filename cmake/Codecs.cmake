# The two codec libraries, as imported targets vrl::lame and vrl::mpg123.
#
# LAME: Debian's libmp3lame ignores the padding type it is asked for and has no way to
# mix two bitrates into a non-standard average, so we build LAME from Debian's source
# package with a patch of ours (patches/lame/, scripts/build-lame) into a cache folder
# outside the tree and link it statically. scripts/build passes that folder as
# VRL_LAME_PREFIX; a configure run without it builds (or finds) the cache itself.
set(VRL_LAME_PREFIX "" CACHE PATH "Install prefix of the patched LAME build (scripts/build-lame)")

include(${CMAKE_CURRENT_LIST_DIR}/CodecCache.cmake)
vrl_codec_prefix(VRL_LAME_PREFIX build-lame scripts/setup lib/libmp3lame.a lib/libmp3lame-avx2.a
  lib/libmp3lame-reference.a include/lame/lame.h)
# Under ThreadSanitizer LAME must be instrumented too, or a race inside it goes unseen.
if(VRL_TSAN AND NOT VRL_LAME_PREFIX MATCHES "-tsan$")
  message(FATAL_ERROR "VRL_TSAN needs LAME built with ThreadSanitizer: "
                      "-DVRL_LAME_PREFIX=$(scripts/build-lame tsan)")
endif()

# Two builds of LAME side by side (the x86-64-v3 one under prefixed names); the plug-in
# picks one at run time (src/codec/lame_builds.h).
add_library(vrl::lame INTERFACE IMPORTED)
set_target_properties(vrl::lame PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${VRL_LAME_PREFIX}/include"
  INTERFACE_LINK_LIBRARIES "${VRL_LAME_PREFIX}/lib/libmp3lame.a;${VRL_LAME_PREFIX}/lib/libmp3lame-avx2.a;m")
# LAME built as Debian builds it (-O2), under the prefix vrl_ref_: only the test that checks
# the faster builds write its bytes links it.
add_library(vrl::lame_reference INTERFACE IMPORTED)
set_target_properties(vrl::lame_reference PROPERTIES
  INTERFACE_LINK_LIBRARIES "${VRL_LAME_PREFIX}/lib/libmp3lame-reference.a;m")

find_package(PkgConfig REQUIRED)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
add_library(vrl::mpg123 ALIAS PkgConfig::MPG123)
