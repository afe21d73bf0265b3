# Cross-compiles for 64-bit Windows with Debian's mingw-w64 and runs what it builds under wine.
#
# The -posix thread model is the one whose C++ library has std::thread. Everything is linked
# statically (the C++ runtime, winpthreads, zlib), so the programs need only the system's own
# DLLs. Libraries built for Windows elsewhere (GoogleTest, libspng, the format libraries and Qt,
# by scripts/install-deps) are found by adding their prefixes to CMAKE_FIND_ROOT_PATH, as the
# windows preset does.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

list(APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the Windows libraries' files under those prefixes alone; it would otherwise
# offer the build machine's own Linux libraries. The environment is the whole process's, and
# CMake reads this file again for each check it compiles, so those checks get the prefixes too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CMAKE_FIND_ROOT_PATH)
set(windows_pkg_config_folders "")
foreach(root IN LISTS CMAKE_FIND_ROOT_PATH)
  list(APPEND windows_pkg_config_folders ${root}/lib/pkgconfig)
endforeach()
string(REPLACE ";" ":" windows_pkg_config_folders "${windows_pkg_config_folders}")
set(ENV{PKG_CONFIG_LIBDIR} "${windows_pkg_config_folders}")

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(ZLIB_USE_STATIC_LIBS ON)

# Tests, their discovery and build steps that run a built program go through wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
