# Cross build of the 32-bit Windows plug-in with Debian's mingw-w64 i686 toolchain, in its
# posix thread model (the encoder adapter uses std::mutex).
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VRL_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VRL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VRL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VRL_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${VRL_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VRL_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Floating point on SSE2, as on the native x86-64 target, so that the encoder and the
# plug-in's own arithmetic round the same way there and here (x87's wider intermediates
# change LAME's choices in the last bits). Every Windows that runs today has SSE2.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# Libraries and headers come from the toolchain's root only; programs from the machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VRL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
