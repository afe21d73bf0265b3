# Finds libspng and provides it as the imported target SPNG::SPNG.
#
# Through pkg-config (module spng) where the system has it, as Debian's libspng-dev does;
# otherwise by its header and library, as a build of libspng's own installs them: the static
# libspng_static (which needs SPNG_STATIC defined by its users, and zlib) or the shared spng.
# Sets SPNG_FOUND and SPNG_VERSION.
include(FindPackageHandleStandardArgs)

find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(PC_SPNG QUIET IMPORTED_TARGET spng)
endif()

if(PC_SPNG_FOUND)
  set(SPNG_VERSION ${PC_SPNG_VERSION})
  set(SPNG_LIBRARY PkgConfig::PC_SPNG)
  find_package_handle_standard_args(SPNG REQUIRED_VARS SPNG_LIBRARY VERSION_VAR SPNG_VERSION)
  if(SPNG_FOUND AND NOT TARGET SPNG::SPNG)
    add_library(SPNG::SPNG ALIAS PkgConfig::PC_SPNG)
  endif()
  return()
endif()

find_path(SPNG_INCLUDE_DIR spng.h)
find_library(SPNG_LIBRARY NAMES spng_static spng)
if(SPNG_INCLUDE_DIR AND EXISTS ${SPNG_INCLUDE_DIR}/spng.h)
  file(STRINGS ${SPNG_INCLUDE_DIR}/spng.h version_lines REGEX "#define SPNG_VERSION_[A-Z]+ +[0-9]+")
  foreach(part MAJOR MINOR PATCH)
    string(REGEX MATCH "SPNG_VERSION_${part} +([0-9]+)" ignored "${version_lines}")
    list(APPEND version_parts ${CMAKE_MATCH_1})
  endforeach()
  list(JOIN version_parts . SPNG_VERSION)
  unset(version_lines)
  unset(version_parts)
endif()

find_package_handle_standard_args(SPNG
  REQUIRED_VARS SPNG_LIBRARY SPNG_INCLUDE_DIR
  VERSION_VAR SPNG_VERSION
  REASON_FAILURE_MESSAGE "for the windows preset, scripts/install-deps builds it")
mark_as_advanced(SPNG_INCLUDE_DIR SPNG_LIBRARY)

if(SPNG_FOUND AND NOT TARGET SPNG::SPNG)
  add_library(SPNG::SPNG UNKNOWN IMPORTED)
  set_target_properties(SPNG::SPNG PROPERTIES
    IMPORTED_LOCATION ${SPNG_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${SPNG_INCLUDE_DIR})
  get_filename_component(library_name ${SPNG_LIBRARY} NAME_WE)
  if(library_name MATCHES "spng_static$")
    find_package(ZLIB REQUIRED)
    set_target_properties(SPNG::SPNG PROPERTIES
      INTERFACE_COMPILE_DEFINITIONS SPNG_STATIC
      INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
  endif()
  unset(library_name)
endif()
