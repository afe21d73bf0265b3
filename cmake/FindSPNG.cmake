# Finds libspng and provides it as the imported target SPNG::SPNG.
#
# Through pkg-config (module spng) where the system has it, as Debian's libspng-dev does;
# otherwise through the CMake package that libspng's own build installs (its static library, whose
# target carries SPNG_STATIC and zlib). Sets SPNG_FOUND and SPNG_VERSION.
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

# Otherwise libspng's own CMake package, as its build installs it (scripts/install-deps does, for
# the windows preset): its target carries SPNG_STATIC and zlib. libspng 0.7.4's SPNGConfig.cmake
# calls find_dependency without including the module that defines it.
include(CMakeFindDependencyMacro)
find_package(SPNG CONFIG QUIET)
find_package_handle_standard_args(SPNG CONFIG_MODE
  REASON_FAILURE_MESSAGE "for the windows preset, scripts/install-deps builds it")
if(SPNG_FOUND AND NOT TARGET SPNG::SPNG)
  add_library(SPNG::SPNG ALIAS spng::spng_static)
endif()
