# The Windows installer's two steps, run by the sorvel-msi target (cmake/package.cmake).
#
# 1. The WiX source from cmake/sorvel.wxs.in: one component for each file that the cross build
#    installs (everything in the zip), so that a program installed there is in the .msi too, and
#    the files' size in KB for the uninstall entry's EstimatedSize.
#      cmake -DSTAGE=DIR -DIN=sorvel.wxs.in -DOUT=FILE -DICON=FILE -DVERSION=X.Y -P msi.cmake
#    wixl takes the files by paths relative to the folder of OUT, which must hold STAGE and ICON.
#
# 2. The user interface, which wixl does not write: the tables in UI/*.idt.in (the licence text
#    made RTF from LICENCE) are imported into the .msi and the statements of UI/additions.sql run
#    on it, by msibuild.
#      cmake -DMSI=FILE -DUI=cmake/msi-ui -DLICENCE=data/copyright -DMSIBUILD=msibuild
#        -DWORK=DIR -P msi.cmake

# msi_rtf(TEXT OUT): plain text as an RTF document in the dialogs' font. Lines of a paragraph are
# joined, so that the control wraps them; a blank line ends a paragraph.
function(msi_rtf text out)
  if(text MATCHES "[^\n -~]")
    message(FATAL_ERROR "msi.cmake: the licence text has a character other than printable ASCII")
  endif()
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "{" "\\{" text "${text}")
  string(REPLACE "}" "\\}" text "${text}")
  string(STRIP "${text}" text)
  string(REGEX REPLACE "\n\n+" "\\\\par\\\\par " text "${text}")
  string(REPLACE "\n" " " text "${text}")
  set(${out} "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Tahoma;}}\\f0\\fs16 ${text}\\par}"
    PARENT_SCOPE)
endfunction()

if(DEFINED MSI)
  file(READ ${LICENCE} licence)
  msi_rtf("${licence}" sorvel_msi_licence_rtf)
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK})
  file(GLOB tables ${UI}/*.idt.in)
  foreach(table ${tables})
    get_filename_component(name ${table} NAME)
    string(REGEX REPLACE "\\.in$" "" name ${name})
    # The head comment goes; the rows keep their tabs (and any semicolon).
    file(READ ${table} text)
    string(REGEX REPLACE "^(#[^\n]*\n)+" "" text "${text}")
    string(CONFIGURE "${text}" text @ONLY)
    file(WRITE ${WORK}/${name} "${text}")
    # msibuild imports a table file by its name in the current folder.
    execute_process(COMMAND ${MSIBUILD} ${MSI} -i ${name} WORKING_DIRECTORY ${WORK}
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "msi.cmake: msibuild could not import ${name}")
    endif()
  endforeach()
  file(STRINGS ${UI}/additions.sql statements)
  list(FILTER statements EXCLUDE REGEX "^#")
  foreach(statement ${statements})
    execute_process(COMMAND ${MSIBUILD} ${MSI} -q ${statement} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "msi.cmake: msibuild failed on ${statement}")
    endif()
  endforeach()
  return()
endif()

get_filename_component(out_dir ${OUT} DIRECTORY)
file(RELATIVE_PATH stage ${out_dir} ${STAGE})
file(RELATIVE_PATH sorvel_msi_icon ${out_dir} ${ICON})
file(GLOB names RELATIVE ${STAGE} ${STAGE}/*)
list(SORT names)
set(sorvel_msi_files "")
set(sorvel_msi_component_refs "")
set(bytes 0)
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
  file(SIZE ${STAGE}/${name} size)
  math(EXPR bytes "${bytes} + ${size}")
endforeach()
# Kilobytes, rounded up, as Programs and Features reads EstimatedSize.
math(EXPR sorvel_msi_size_kb "(${bytes} + 1023) / 1024")
set(PROJECT_VERSION ${VERSION})
set(sorvel_msi_version ${VERSION}.0)
configure_file(${IN} ${OUT} @ONLY)
