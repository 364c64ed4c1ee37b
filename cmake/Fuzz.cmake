# The libFuzzer targets, included by the top-level CMakeLists.txt when VRL_FUZZ is on
# (fuzz/run-fuzzer configures build-fuzz/cmake so). Each fuzz/NAME_fuzzer.cpp becomes the
# program NAME_fuzzer, linked from the very objects the plug-in is made of (vrlobjects),
# so a source added to the plug-in reaches the fuzz targets with no edit here.

# The plug-in and the library the tests use are not made in a fuzzing build: a shared
# library under clang's AddressSanitizer would need its runtime at load time.
set_target_properties(vrlMPEG vrlcore PROPERTIES EXCLUDE_FROM_ALL ON)

file(GLOB VRL_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzzer.cpp)
foreach(source ${VRL_FUZZ_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source} $<TARGET_OBJECTS:vrlobjects>)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE vrl::lame vrl::mpg123 PkgConfig::NCURSES ${CMAKE_DL_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endforeach()

# The seams target fails workers with the save tests' own stand-in encoders and walks the
# file's frames as the tests do.
target_sources(seams_fuzzer PRIVATE ${CMAKE_SOURCE_DIR}/tests/encode/save_doubles.cpp
                                    ${CMAKE_SOURCE_DIR}/tests/support/mp3_frames.cpp)
target_include_directories(seams_fuzzer PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/encode)
