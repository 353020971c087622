# make package: CPack makes a .deb on Linux (the player, the stream tools and the install_data
# set) and a zip from the Windows cross build (the static player, the demo and a README in CRLF);
# the sorvel-msi target makes the Windows installer from the same files.
set(CPACK_PACKAGE_NAME sorvel)
set(CPACK_PACKAGE_VENDOR "the sorvel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player for streams of multicolour pictures and 8-bit sound")
set(SORVEL_MAINTAINER "sorvel developers <maintainers@users.noreply.c-seed-eecabb39.example>"
  CACHE STRING "The package's maintainer, as Name <address>")
set(CPACK_PACKAGE_CONTACT ${SORVEL_MAINTAINER})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
  GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME sorvel-${PROJECT_VERSION}-windows-x86_64)
  file(READ ${PROJECT_SOURCE_DIR}/data/windows-readme.txt sorvel_readme)
  string(CONFIGURE "${sorvel_readme}" sorvel_readme @ONLY)
  string(REPLACE "\n" "\r\n" sorvel_readme "${sorvel_readme}")
  file(WRITE ${PROJECT_BINARY_DIR}/generated/README.txt "${sorvel_readme}")
  install(FILES ${PROJECT_BINARY_DIR}/generated/README.txt DESTINATION .)
  set(SORVEL_ZIP_FILE ${PROJECT_BINARY_DIR}/${CPACK_PACKAGE_FILE_NAME}.zip)

  # The installer, beside the zip: what the cross build installs (the zip's files, stripped), with
  # the file type and the Start-menu shortcuts, made by wixl from cmake/sorvel.wxs.in; then
  # msibuild adds the dialogs that wixl cannot write (cmake/msi-ui, by msi.cmake) (make package).
  find_program(SORVEL_WIXL wixl)
  find_program(SORVEL_MSIBUILD msibuild)
  set(SORVEL_MSI_FILE ${PROJECT_BINARY_DIR}/${CPACK_PACKAGE_FILE_NAME}.msi)
  set(msi_dir ${PROJECT_BINARY_DIR}/msi)
  if(SORVEL_WIXL AND SORVEL_MSIBUILD)
    add_custom_target(sorvel-msi
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${msi_dir}
      COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${msi_dir}/stage --strip
      COMMAND ${CMAKE_COMMAND} -E copy ${sorvel_windows_icon} ${msi_dir}/sorvel.ico
      COMMAND ${CMAKE_COMMAND} -DSTAGE=${msi_dir}/stage -DIN=${PROJECT_SOURCE_DIR}/cmake/sorvel.wxs.in
        -DOUT=${msi_dir}/sorvel.wxs -DICON=${msi_dir}/sorvel.ico -DVERSION=${PROJECT_VERSION}
        -P ${PROJECT_SOURCE_DIR}/cmake/msi.cmake
      COMMAND ${SORVEL_WIXL} -a x64 -o ${msi_dir}/sorvel.msi ${msi_dir}/sorvel.wxs
      COMMAND ${CMAKE_COMMAND} -DMSI=${msi_dir}/sorvel.msi -DUI=${PROJECT_SOURCE_DIR}/cmake/msi-ui
        -DLICENCE=${PROJECT_SOURCE_DIR}/data/copyright -DMSIBUILD=${SORVEL_MSIBUILD}
        -DWORK=${msi_dir}/ui -P ${PROJECT_SOURCE_DIR}/cmake/msi.cmake
      COMMAND ${CMAKE_COMMAND} -E copy ${msi_dir}/sorvel.msi ${SORVEL_MSI_FILE}
      COMMENT "The Windows installer ${CPACK_PACKAGE_FILE_NAME}.msi" VERBATIM)
    add_dependencies(sorvel-msi sorvel-demo) # and each program (sorvel_windows_program)
  else()
    add_custom_target(sorvel-msi COMMAND ${CMAKE_COMMAND} -E echo
      "wixl or msibuild is missing (Debian: wixl and msitools;"
      "scripts/install-deps.sh test installs them)" COMMAND false)
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION video)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The summary comes first by itself; this is the long text.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "sorvel-player plays a headerless stream of frames, each a C64-style
multicolour picture (152 x 88 pixels in two colour sets, shown blended on
alternate rows) and 80 ms of 8-bit 8000 Hz sound, in a resizable window at
12.5 frames per second, looping until Escape. Files named *.sorvel open in it
from the desktop.
.
sorvel-encode makes such a stream from a video (through ffmpeg) or from PNG
pictures and a WAV file; sorvel-export turns one back into pictures and sound.")
  # Dependencies from the binaries' libraries; ffmpeg only for the encoder's video input.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE sorvel_deb_arch
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(SORVEL_DEB_FILE ${PROJECT_BINARY_DIR}/sorvel_${PROJECT_VERSION}_${sorvel_deb_arch}.deb)
endif()

include(CPack)
