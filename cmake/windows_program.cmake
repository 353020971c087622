# The Windows programs' resources, built into each .exe by mingw's windres: the icon (made from
# data/sorvel-player.svg with rsvg-convert and icotool), the version information from
# project(VERSION) and the manifest (per-monitor DPI awareness, Windows 7 to 11, run as the
# invoker). A program is given them by one line:
#   sorvel_windows_program(TARGET "What it is")
# and goes into the zip and the .msi by its install(TARGETS) line: both hold what the cross build
# installs.
if(NOT WIN32)
  return()
endif()
enable_language(RC)

find_program(SORVEL_RSVG rsvg-convert)
find_program(SORVEL_ICOTOOL icotool)
if(NOT SORVEL_RSVG OR NOT SORVEL_ICOTOOL)
  message(FATAL_ERROR "rsvg-convert and icotool make the Windows icon "
    "(Debian: librsvg2-bin icoutils; scripts/install-deps.sh test installs them)")
endif()

# The icon: the sizes Windows shows, the largest kept as PNG inside the .ico.
set(sorvel_windows_icon ${PROJECT_BINARY_DIR}/generated/sorvel-player.ico)
set(sorvel_svg ${PROJECT_SOURCE_DIR}/data/sorvel-player.svg)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sorvel_svg})
set(sorvel_ico_args)
foreach(size 16 20 24 32 40 48 64 256)
  set(png ${PROJECT_BINARY_DIR}/generated/ico/${size}.png)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/generated/ico)
  execute_process(COMMAND ${SORVEL_RSVG} -w ${size} -h ${size} -o ${png} ${sorvel_svg}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "rsvg-convert failed on ${sorvel_svg}")
  endif()
  if(size EQUAL 256)
    list(APPEND sorvel_ico_args -r)
  endif()
  list(APPEND sorvel_ico_args ${png})
endforeach()
execute_process(COMMAND ${SORVEL_ICOTOOL} -c -o ${sorvel_windows_icon} ${sorvel_ico_args}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "icotool could not make ${sorvel_windows_icon}")
endif()

function(sorvel_windows_program target description)
  set(name ${target})
  set(dir ${PROJECT_BINARY_DIR}/generated/${target})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows_program.manifest.in ${dir}/program.manifest
    @ONLY)
  set(manifest ${dir}/program.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows_program.rc.in ${dir}/program.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/program.rc)
  set_source_files_properties(${dir}/program.rc PROPERTIES
    OBJECT_DEPENDS "${sorvel_windows_icon};${manifest}")
  add_dependencies(sorvel-msi ${target}) # the installer packs what is installed
endfunction()
