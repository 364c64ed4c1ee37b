# The one version number of vrlMPEG is the top CMakeLists.txt's project VERSION
# (MAJOR.MINOR.PATCH). From it CMake writes vrl/version.h for vrlhost (target
# vrl::version) and, on the Windows target, the DLL's version resource (cmake/Windows.cmake).
if(NOT PROJECT_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "project VERSION must be MAJOR.MINOR.PATCH, not '${PROJECT_VERSION}'")
endif()

# The names the version resource and the release package carry: company and product as
# the plug-in's self-description gives them (LongName and ShortName).
set(VRL_COMPANY_NAME "VRL Audio Labs")
set(VRL_PRODUCT_NAME "MPEG 3 (VRL)")
set(VRL_COPYRIGHT "Copyright (C) 2026 VRL Audio Labs")

set(VRL_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${VRL_GENERATED_DIR}/vrl/version.h @ONLY)
add_library(vrlversion INTERFACE)
target_include_directories(vrlversion INTERFACE ${VRL_GENERATED_DIR})
add_library(vrl::version ALIAS vrlversion)
