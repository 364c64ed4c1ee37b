# The Win32 test host: a GoogleTest program (cross-built from Debian's GoogleTest
# sources) that loads vrlMPEG.flt with LoadLibrary and drives it as a host does. It runs
# under Wine (scripts/test-windows), so it is not registered with ctest here.
set(VRL_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian's libgtest-dev)")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${VRL_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

file(GLOB VRL_WINDOWS_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/windows/*.cpp)
# Beside the host's own tests: the portable memory-block tests run against the Win32
# memory and file calls compiled in, and the dialog templates the resources must match.
add_executable(test_windows ${VRL_WINDOWS_TEST_SOURCES}
  ${CMAKE_SOURCE_DIR}/tests/platform/memory_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/mp3_frames.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/memory_handles.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/win32/memory.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/win32/files.cpp
  ${CMAKE_SOURCE_DIR}/src/dialog/dialog_templates.cpp)
target_include_directories(test_windows PRIVATE
  ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/windows)
target_link_libraries(test_windows PRIVATE gtest_main gtest vrl::version user32 gdi32 kernel32 version)
target_link_options(test_windows PRIVATE ${VRL_STATIC_RUNTIME})
add_dependencies(test_windows vrlMPEG)
