# Writes the installer's WiX source from cmake/sorvel.wxs.in: one component for each file that the
# cross build installs (everything in the zip), so that a program installed there is in the .msi
# too. Run by the sorvel-msi target (cmake/package.cmake) as
#   cmake -DSTAGE=DIR -DIN=sorvel.wxs.in -DOUT=FILE -DICON=FILE -DVERSION=X.Y -P msi.cmake
# wixl takes the files by paths relative to the folder of OUT, which must hold STAGE and ICON.
get_filename_component(out_dir ${OUT} DIRECTORY)
file(RELATIVE_PATH stage ${out_dir} ${STAGE})
file(RELATIVE_PATH sorvel_msi_icon ${out_dir} ${ICON})
file(GLOB names RELATIVE ${STAGE} ${STAGE}/*)
list(SORT names)
set(sorvel_msi_files "")
set(sorvel_msi_component_refs "")
foreach(name ${names})
  if(IS_DIRECTORY ${STAGE}/${name})
    message(FATAL_ERROR "msi.cmake: ${STAGE}/${name} is a folder; only files are packed")
  endif()
  # WiX identifiers: letters, digits, underscores and dots.
  string(REGEX REPLACE "[^A-Za-z0-9_.]" "_" id "${name}")
  string(APPEND sorvel_msi_files
    "          <Component Id=\"c_${id}\" Guid=\"*\" Win64=\"yes\">\n"
    "            <File Id=\"${id}\" Name=\"${name}\" Source=\"${stage}/${name}\" KeyPath=\"yes\"/>\n"
    "          </Component>\n")
  string(APPEND sorvel_msi_component_refs "      <ComponentRef Id=\"c_${id}\"/>\n")
endforeach()
set(PROJECT_VERSION ${VERSION})
set(sorvel_msi_version ${VERSION}.0)
configure_file(${IN} ${OUT} @ONLY)
