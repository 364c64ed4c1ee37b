# The codec libraries are built by scripts of ours into a cache folder outside the tree;
# each script prints that folder. vrl_codec_prefix fills the cache variable VAR with it,
# running SCRIPT when the variable is not set yet, and checks that FILES are there.
function(vrl_codec_prefix VAR SCRIPT SETUP_HINT)
  if(NOT ${VAR})
    execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/${SCRIPT}
      OUTPUT_VARIABLE prefix OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR NOT prefix)
      message(FATAL_ERROR "scripts/${SCRIPT} failed; run ${SETUP_HINT} first")
    endif()
    set(${VAR} "${prefix}" CACHE PATH "" FORCE)
  endif()
  foreach(file ${ARGN})
    if(NOT EXISTS "${${VAR}}/${file}")
      message(FATAL_ERROR "${VAR}=${${VAR}} lacks ${file}")
    endif()
  endforeach()
endfunction()
