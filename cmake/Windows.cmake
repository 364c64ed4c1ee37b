# The 32-bit Windows target, included by the top-level CMakeLists.txt when cross-building
# with cmake/toolchain-mingw-i686.cmake (scripts/build-windows): the plug-in vrlMPEG.flt
# as a PE32 DLL with its export table from src/frame/vrlMPEG.def (internal name from its
# LIBRARY line, names at their ordinals, decorated stdcall names behind them) and its two
# dialog resources generated from the dialog templates, its version resource, and the
# Win32 test host. The release package is made from it by scripts/package-windows.

# LAME and libmpg123 as static i686 libraries, built once into a cache folder by
# scripts/build-codecs-mingw (from Debian's source packages, LAME with our patches).
set(VRL_MINGW_CODECS_PREFIX "" CACHE PATH "Install prefix of the i686 codec build (scripts/build-codecs-mingw)")
include(${CMAKE_CURRENT_LIST_DIR}/CodecCache.cmake)
vrl_codec_prefix(VRL_MINGW_CODECS_PREFIX build-codecs-mingw scripts/setup-windows
  lib/libmp3lame.a lib/libmp3lame-avx2.a lib/libmpg123.a include/lame/lame.h include/mpg123.h)

add_library(vrl::lame INTERFACE IMPORTED)
set_target_properties(vrl::lame PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${VRL_MINGW_CODECS_PREFIX}/include"
  INTERFACE_LINK_LIBRARIES "${VRL_MINGW_CODECS_PREFIX}/lib/libmp3lame.a;${VRL_MINGW_CODECS_PREFIX}/lib/libmp3lame-avx2.a")
add_library(vrl::mpg123 INTERFACE IMPORTED)
set_target_properties(vrl::mpg123 PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${VRL_MINGW_CODECS_PREFIX}/include"
  # libmpg123's Windows file-name handling calls into SHLWAPI, a system DLL.
  INTERFACE_LINK_LIBRARIES "${VRL_MINGW_CODECS_PREFIX}/lib/libmpg123.a;shlwapi")

# The plug-in's sources: every logic file, and the Win32 platform layer.
file(GLOB_RECURSE VRL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
list(FILTER VRL_SOURCES EXCLUDE REGEX "/src/platform/(posix|win32)/")
file(GLOB_RECURSE VRL_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/win32/*.cpp)

# The dialog resources are written from the same template data that the native dialog
# runtime uses, by a small generator built for the build machine.
find_program(VRL_HOST_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(VRL_RC_GENERATOR ${CMAKE_BINARY_DIR}/host-tools/make_dialog_rc)
set(VRL_RC_GENERATOR_SOURCES
  ${CMAKE_SOURCE_DIR}/tools/make_dialog_rc.cpp ${CMAKE_SOURCE_DIR}/src/dialog/dialog_templates.cpp)
add_custom_command(OUTPUT ${VRL_RC_GENERATOR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host-tools
  COMMAND ${VRL_HOST_CXX} -std=c++17 -Wall -Wextra -O1 -I${CMAKE_SOURCE_DIR}/src
          ${VRL_RC_GENERATOR_SOURCES} -o ${VRL_RC_GENERATOR}
  DEPENDS ${VRL_RC_GENERATOR_SOURCES} ${CMAKE_SOURCE_DIR}/src/dialog/dialog_templates.h
          ${CMAKE_SOURCE_DIR}/src/platform/dialogs.h ${CMAKE_SOURCE_DIR}/src/platform/win32.h
  COMMENT "Building the dialog resource generator for the build machine")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/vrlMPEG.rc
  COMMAND ${VRL_RC_GENERATOR} ${CMAKE_BINARY_DIR}/vrlMPEG.rc
  DEPENDS ${VRL_RC_GENERATOR}
  COMMENT "Writing the dialog resources 101 and 103")

# Everything the DLL needs is linked in: libgcc, libstdc++ and winpthread statically, so
# only Windows' own DLLs are imported.
set(VRL_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)

# The version resource, from the project VERSION (cmake/Version.cmake).
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.rc.in ${VRL_GENERATED_DIR}/vrlMPEG-version.rc @ONLY)

add_library(vrlMPEG SHARED ${VRL_SOURCES} ${VRL_PLATFORM_SOURCES}
  ${CMAKE_BINARY_DIR}/vrlMPEG.rc ${VRL_GENERATED_DIR}/vrlMPEG-version.rc
  ${CMAKE_SOURCE_DIR}/src/frame/vrlMPEG.def)
target_include_directories(vrlMPEG PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vrlMPEG PRIVATE vrl::lame vrl::mpg123 user32 kernel32)
target_link_options(vrlMPEG PRIVATE ${VRL_STATIC_RUNTIME} -Wl,--no-undefined)
set_target_properties(vrlMPEG PROPERTIES PREFIX "" OUTPUT_NAME "vrlMPEG" SUFFIX ".flt")

# What scripts/package-windows needs to know of this build: the version and the codec
# build whose notices go into the package.
file(WRITE ${CMAKE_BINARY_DIR}/package-info.txt
  "version=${PROJECT_VERSION}\ncodecs=${VRL_MINGW_CODECS_PREFIX}\n")

if(VRL_BUILD_TESTS)
  include(${CMAKE_SOURCE_DIR}/cmake/WindowsTests.cmake)
endif()
