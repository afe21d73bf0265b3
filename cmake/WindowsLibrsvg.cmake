# librsvg for Windows, which a Windows build draws SVG with wherever it is found: included where
# the picture formats are decided (icon/CMakeLists.txt), after `picture_formats` holds the formats
# that VESKARO_PICTURE_FORMATS asks for. Elsewhere, and in a png-only build, it does nothing.
#
# It is the archive that scripts/build-svg-windows makes, which scripts/install-deps windows
# unpacks into build-windows/deps/librsvg-mingw; looked for as librsvg-mingw under each folder the
# Windows libraries are found in (CMAKE_FIND_ROOT_PATH), so under build-windows/deps in the windows
# preset. Where it is found, its pkg-config files join those of the other Windows libraries, svg
# joins `picture_formats`, and VESKARO_WINDOWS_RSVG_PKGCONFIG names its pkg-config folder (the
# helper's build takes its fontconfig configuration from beside it). Where it is not, a list that
# names svg fails here; any other list builds without SVG, and says so.
if(NOT WIN32 OR VESKARO_PICTURE_FORMATS STREQUAL "png-only")
  return()
endif()

# A folder found before and gone since is looked for again, so that a build follows what
# scripts/install-deps left.
if(VESKARO_WINDOWS_RSVG_PKGCONFIG AND NOT EXISTS "${VESKARO_WINDOWS_RSVG_PKGCONFIG}/librsvg-2.0.pc")
  unset(VESKARO_WINDOWS_RSVG_PKGCONFIG CACHE)
endif()
find_path(VESKARO_WINDOWS_RSVG_PKGCONFIG librsvg-2.0.pc PATHS /librsvg-mingw/lib/pkgconfig
  NO_DEFAULT_PATH DOC "The pkg-config folder of librsvg for Windows (librsvg-mingw/lib/pkgconfig)")
if(VESKARO_WINDOWS_RSVG_PKGCONFIG)
  if(CMAKE_HOST_WIN32)
    set(ENV{PKG_CONFIG_PATH} "${VESKARO_WINDOWS_RSVG_PKGCONFIG};$ENV{PKG_CONFIG_PATH}")
  else()
    set(ENV{PKG_CONFIG_PATH} "${VESKARO_WINDOWS_RSVG_PKGCONFIG}:$ENV{PKG_CONFIG_PATH}")
  endif()
  list(APPEND picture_formats svg)
  list(REMOVE_DUPLICATES picture_formats)
elseif("svg" IN_LIST picture_formats)
  message(FATAL_ERROR "VESKARO_PICTURE_FORMATS: svg needs librsvg for Windows, not found as "
    "librsvg-mingw in ${CMAKE_FIND_ROOT_PATH}: run scripts/install-deps windows with "
    "librsvg-2.54.7-mingw-w64-static.tar.xz in ../shared/third_party or build-windows/ (made by "
    "scripts/build-svg-windows)")
else()
  message(STATUS "SVG skipped: no librsvg for Windows (librsvg-mingw in "
    "${CMAKE_FIND_ROOT_PATH}), so veskaro-svg-helper.exe is not built and the programs refuse "
    "SVG. scripts/build-svg-windows makes its archive, which scripts/install-deps windows "
    "unpacks.")
endif()
