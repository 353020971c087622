# libpng and libsoxr for the Windows cross build: Debian's source packages (fetched with
# apt-get source by cmake/debian_source.sh), each built once as a static library by its own CMake
# with this build's toolchain, and installed into the build tree (third_party/install), where a
# rebuild finds them done. libpng links Debian's zlib for mingw (libz-mingw-w64-dev).
# Targets: sorvel_png, sorvel_soxr.
include(ExternalProject)

set(sorvel_third ${PROJECT_BINARY_DIR}/third_party)
set(sorvel_third_install ${sorvel_third}/install)
set(sorvel_zlib ${CMAKE_FIND_ROOT_PATH}/lib/libz.a)
if(NOT EXISTS ${sorvel_zlib})
  message(FATAL_ERROR "${sorvel_zlib} is missing (Debian: libz-mingw-w64-dev; "
    "sh scripts/install-deps.sh windows installs it)")
endif()
# The options every library is configured with: the same compilers, static, release. The libraries
# are configured in folders of their own, so a toolchain file named relative to the tree is made
# absolute first.
get_filename_component(sorvel_toolchain ${CMAKE_TOOLCHAIN_FILE} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
set(sorvel_third_args
  -G ${CMAKE_GENERATOR}
  -DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
  -DCMAKE_TOOLCHAIN_FILE=${sorvel_toolchain}
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX=${sorvel_third_install}
  -DCMAKE_INSTALL_LIBDIR=lib
  -DBUILD_SHARED_LIBS=OFF)
# Neither library's configuration runs a program it compiled (no try_run), so nothing needs an
# answer from the cache that a cross build cannot find out.

ExternalProject_Add(sorvel_png_build
  PREFIX ${sorvel_third}/png
  SOURCE_DIR ${sorvel_third}/png/source
  DOWNLOAD_COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/debian_source.sh libpng1.6
    ${sorvel_third}/png/source
  UPDATE_COMMAND ""
  CMAKE_ARGS ${sorvel_third_args}
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
    -DZLIB_LIBRARY=${sorvel_zlib} -DZLIB_INCLUDE_DIR=${CMAKE_FIND_ROOT_PATH}/include
    -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON
  BUILD_BYPRODUCTS ${sorvel_third_install}/lib/libpng16.a
  LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)

# soxr without OpenMP (a static program would carry its runtime and threads), without its
# libsamplerate-like interface and its tests.
ExternalProject_Add(sorvel_soxr_build
  PREFIX ${sorvel_third}/soxr
  SOURCE_DIR ${sorvel_third}/soxr/source
  DOWNLOAD_COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/debian_source.sh libsoxr
    ${sorvel_third}/soxr/source
  UPDATE_COMMAND ""
  CMAKE_ARGS ${sorvel_third_args}
    -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
    -DWITH_DEV_TRACE=OFF
  BUILD_BYPRODUCTS ${sorvel_third_install}/lib/libsoxr.a
  LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)

# The include folder is made now: an imported target may not name a folder that does not exist.
file(MAKE_DIRECTORY ${sorvel_third_install}/include)
add_library(sorvel_zlib STATIC IMPORTED)
set_target_properties(sorvel_zlib PROPERTIES IMPORTED_LOCATION ${sorvel_zlib})
add_library(sorvel_png STATIC IMPORTED)
set_target_properties(sorvel_png PROPERTIES IMPORTED_LOCATION ${sorvel_third_install}/lib/libpng16.a
  INTERFACE_INCLUDE_DIRECTORIES ${sorvel_third_install}/include
  INTERFACE_LINK_LIBRARIES sorvel_zlib)
add_dependencies(sorvel_png sorvel_png_build)
add_library(sorvel_soxr STATIC IMPORTED)
set_target_properties(sorvel_soxr PROPERTIES IMPORTED_LOCATION ${sorvel_third_install}/lib/libsoxr.a
  INTERFACE_INCLUDE_DIRECTORIES ${sorvel_third_install}/include)
add_dependencies(sorvel_soxr sorvel_soxr_build)
