# The SDL window's icon from the icon's artwork (data/sorvel-player.svg): rsvg-convert draws it at
# 64 x 64 and a small host program turns the PNG into a header of pixels that the SDL screen
# includes as "sorvel_window_icon.h" (from sorvel_platform's generated include folder).
find_package(PNG REQUIRED)
find_program(SORVEL_RSVG rsvg-convert REQUIRED)
add_executable(sorvel-icon-pixels ${PROJECT_SOURCE_DIR}/cmake/icon_pixels.cpp)
target_link_libraries(sorvel-icon-pixels PRIVATE PNG::PNG)
set(icon_dir ${PROJECT_BINARY_DIR}/generated/window_icon)
add_custom_command(OUTPUT ${icon_dir}/sorvel_window_icon.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}
  COMMAND ${SORVEL_RSVG} -w 64 -h 64 -o ${icon_dir}/icon.png
    ${PROJECT_SOURCE_DIR}/data/sorvel-player.svg
  COMMAND sorvel-icon-pixels ${icon_dir}/icon.png ${icon_dir}/sorvel_window_icon.h
  DEPENDS ${PROJECT_SOURCE_DIR}/data/sorvel-player.svg sorvel-icon-pixels
  COMMENT "The window's icon" VERBATIM)
target_sources(sorvel_platform PRIVATE ${icon_dir}/sorvel_window_icon.h)
target_include_directories(sorvel_platform PRIVATE ${icon_dir})
