# What a desktop install holds besides the programs: the version header, the manual pages (from
# scdoc sources, at build time), the demo stream (made by sorvel-demogen at build time), the
# desktop entries (the player's for the file type, and the visible "Sorvel demo"), the file type,
# the icon, the copyright and the changelog. Installed where Debian's conventions put them, under
# GNUInstallDirs.

# The one version (project() in CMakeLists.txt) for C++: link sorvel_version, include
# "sorvel_version.h".
set(sorvel_generated ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/cmake/sorvel_version.h.in ${sorvel_generated}/sorvel_version.h
  @ONLY)
add_library(sorvel_version INTERFACE)
target_include_directories(sorvel_version INTERFACE ${sorvel_generated})
# The window title (SORVEL_TITLE in CMakeLists.txt) for the player: link sorvel_title, include
# "player_title.h".
configure_file(${PROJECT_SOURCE_DIR}/cmake/player_title.h.in ${sorvel_generated}/player_title.h
  @ONLY)
add_library(sorvel_title INTERFACE)
target_include_directories(sorvel_title INTERFACE ${sorvel_generated})

# The changelog's newest entry must be this version.
file(STRINGS ${PROJECT_SOURCE_DIR}/data/changelog sorvel_changelog_top LIMIT_COUNT 1)
if(NOT sorvel_changelog_top MATCHES "^sorvel \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "data/changelog starts with '${sorvel_changelog_top}': add an entry for "
    "version ${PROJECT_VERSION}")
endif()

# The demo stream, generated, never kept in the tree: share/sorvel/demo.sorvel, and beside the
# program in the Windows zip and installer. A cross build runs the host's sorvel-demogen (make
# windows builds it first); the browser build ships its own copy (make web). The sanitizer builds
# (make unit-asan, make soak) are never installed and skip it.
set(sorvel_demo ${sorvel_generated}/demo.sorvel)
if(SORVEL_SANITIZE)
  set(sorvel_demogen "")
elseif(WIN32)
  set(SORVEL_HOST_DEMOGEN ${PROJECT_SOURCE_DIR}/build/sorvel-demogen CACHE FILEPATH
    "The host's sorvel-demogen, which makes the Windows packages' demo stream")
  set(sorvel_demogen ${SORVEL_HOST_DEMOGEN})
elseif(NOT CMAKE_CROSSCOMPILING)
  set(sorvel_demogen sorvel-demogen) # the target, built here
endif()
if(sorvel_demogen)
  add_custom_command(OUTPUT ${sorvel_demo}
    COMMAND ${sorvel_demogen} ${sorvel_demo}
    DEPENDS ${sorvel_demogen} COMMENT "The demo stream" VERBATIM)
  add_custom_target(sorvel-demo ALL DEPENDS ${sorvel_demo})
  if(WIN32)
    install(FILES ${sorvel_demo} DESTINATION .)
  else()
    install(FILES ${sorvel_demo} DESTINATION ${CMAKE_INSTALL_DATADIR}/sorvel)
  endif()
endif()

if(WIN32)
  return()
endif()

find_program(SORVEL_SCDOC scdoc)
find_program(SORVEL_RSVG rsvg-convert)
if(NOT SORVEL_SCDOC OR NOT SORVEL_RSVG)
  message(FATAL_ERROR "scdoc and rsvg-convert make the manual pages and the icons "
    "(Debian: scdoc librsvg2-bin; make deps installs them)")
endif()

# Manual pages: version and window title filled in, then scdoc, then gzip -9n (no name, no time: the same bytes
# every build). scdoc writes a file of its own first, so that a page it refuses fails the build.
set(sorvel_man_pages sorvel-player sorvel-encode sorvel-export sorvel-thumbnail sorvel-demogen)
set(sorvel_man_files)
foreach(page ${sorvel_man_pages})
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.1.scd ${sorvel_generated}/${page}.1.scd @ONLY)
  add_custom_command(OUTPUT ${sorvel_generated}/man/${page}.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${sorvel_generated}/man
    COMMAND sh -c "\"$0\" <\"$1\" >\"$2.roff\" && gzip -9n <\"$2.roff\" >\"$2\" && rm \"$2.roff\""
      ${SORVEL_SCDOC}
      ${sorvel_generated}/${page}.1.scd ${sorvel_generated}/man/${page}.1.gz
    DEPENDS ${sorvel_generated}/${page}.1.scd
    COMMENT "Manual page ${page}(1)" VERBATIM)
  list(APPEND sorvel_man_files ${sorvel_generated}/man/${page}.1.gz)
endforeach()

# Icons: the SVG as it is, and PNGs of the sizes desktops look for first; the same pictures are
# the file type's icon (application-x-sorvel, named in data/sorvel.xml), so that file managers
# show a stream with the player's picture.
set(sorvel_icon ${PROJECT_SOURCE_DIR}/data/sorvel-player.svg)
set(sorvel_icon_sizes 16 24 32 48 64 128 256)
set(sorvel_icon_files)
foreach(size ${sorvel_icon_sizes})
  set(png ${sorvel_generated}/icons/${size}/sorvel-player.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${sorvel_generated}/icons/${size}
    COMMAND ${SORVEL_RSVG} -w ${size} -h ${size} -o ${png} ${sorvel_icon}
    DEPENDS ${sorvel_icon}
    COMMENT "Icon ${size}x${size}" VERBATIM)
  list(APPEND sorvel_icon_files ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/mimetypes
    RENAME application-x-sorvel.png)
endforeach()

add_custom_command(OUTPUT ${sorvel_generated}/changelog.gz
  COMMAND sh -c "gzip -9n <\"$0\" >\"$1\"" ${PROJECT_SOURCE_DIR}/data/changelog
    ${sorvel_generated}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/data/changelog VERBATIM)

add_custom_target(sorvel-data ALL DEPENDS ${sorvel_man_files} ${sorvel_icon_files}
  ${sorvel_generated}/changelog.gz)

install(FILES ${sorvel_man_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES data/sorvel-player.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The demo's entry names the stream by its installed path, known only when installing (CPack
# installs under /usr, make install under its prefix). The path is one quoted argument of Exec:
# inside the quotes \ " ` $ take a backslash, % is doubled, and the value's own escaping then
# doubles every backslash.
install(CODE "set(sorvel_demo_entry_in \"${PROJECT_SOURCE_DIR}/data/sorvel-demo.desktop.in\")
  set(sorvel_demo_entry \"${sorvel_generated}/sorvel-demo.desktop\")
  set(sorvel_datadir \"${CMAKE_INSTALL_DATADIR}\")")
install(CODE [[
set(sorvel_share "${sorvel_datadir}")
if(NOT IS_ABSOLUTE "${sorvel_share}")
  set(sorvel_share "${CMAKE_INSTALL_PREFIX}/${sorvel_share}")
endif()
set(sorvel_demo_path "${sorvel_share}/sorvel/demo.sorvel")
if(sorvel_demo_path MATCHES "[\r\n]")
  message(FATAL_ERROR "The demo's path has a line break; a desktop entry cannot name it")
endif()
string(REGEX REPLACE [=[([\"`$])]=] [=[\\\1]=] sorvel_demo_arg "${sorvel_demo_path}")
string(REPLACE "%" "%%" sorvel_demo_arg "\"${sorvel_demo_arg}\"")
string(REPLACE [=[\]=] [=[\\]=] sorvel_demo_arg "${sorvel_demo_arg}")
configure_file("${sorvel_demo_entry_in}" "${sorvel_demo_entry}" @ONLY)
file(INSTALL "${sorvel_demo_entry}" DESTINATION "${sorvel_share}/applications")
]])
install(FILES data/sorvel.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${sorvel_icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${sorvel_icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes
  RENAME application-x-sorvel.svg)
install(FILES data/copyright ${sorvel_generated}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# A plain install (no DESTDIR: CPack stages the package with one) refreshes the file types and
# the desktop entries' index, as Debian's triggers do for the package, when the tools are there.
install(CODE "set(sorvel_share \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}\")")
install(CODE [[
if("$ENV{DESTDIR}" STREQUAL "")
  find_program(sorvel_update_mime update-mime-database)
  find_program(sorvel_update_desktop update-desktop-database)
  if(sorvel_update_mime)
    execute_process(COMMAND ${sorvel_update_mime} ${sorvel_share}/mime)
  endif()
  if(sorvel_update_desktop)
    execute_process(COMMAND ${sorvel_update_desktop} -q ${sorvel_share}/applications)
  endif()
endif()
]])
