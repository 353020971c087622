# The player as a web page (emscripten): the player runs in a Web Worker with the worker side of
# the page before it (worker.js); the page's own files are copied beside it. SORVEL_WEB_DIR gets
# the static files only.
set(SORVEL_WEB_DIR ${PROJECT_SOURCE_DIR}/build-web CACHE PATH "Where the web player's files go")
set(web_src ${CMAKE_CURRENT_LIST_DIR})
set(web_page_files index.html page.js page_sound.js page_looks.js page_fit.js)

target_link_options(sorvel-player PRIVATE
  -sENVIRONMENT=worker
  # main's loop blocks in emscripten_sleep; the sleeps are reached by direct calls only.
  -sASYNCIFY -sASYNCIFY_IGNORE_INDIRECT=1
  -sINVOKE_RUN=0 -sEXIT_RUNTIME=1
  # The stream is read lazily from the page's File or Blob.
  -sFORCE_FILESYSTEM=1 -lworkerfs.js
  # A fixed heap: nothing in the player grows with the stream. The picture painted at the
  # canvas's device size takes up to 16 MB of it (web/page_fit.js).
  -sINITIAL_MEMORY=32MB -sALLOW_MEMORY_GROWTH=0
  --pre-js ${web_src}/worker.js)
set_target_properties(sorvel-player PROPERTIES
  SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${SORVEL_WEB_DIR}
  LINK_DEPENDS ${web_src}/worker.js)

set(web_outputs)
foreach(f ${web_page_files})
  add_custom_command(OUTPUT ${SORVEL_WEB_DIR}/${f}
    COMMAND ${CMAKE_COMMAND} -E copy ${web_src}/${f} ${SORVEL_WEB_DIR}/${f}
    DEPENDS ${web_src}/${f})
  list(APPEND web_outputs ${SORVEL_WEB_DIR}/${f})
endforeach()
# The page's table of signatures, made from the player's (format/signature.cpp) by a program
# built for node and run there with the host's files. Node is called by name: the emulator that
# emcmake sets gives it an option that current versions refuse. The module is compiled at once
# from its file: this emscripten's asynchronous start fetches it by URL, which node's fetch
# refuses for a path.
find_program(SORVEL_WEB_NODE NAMES nodejs node REQUIRED)
add_executable(sorvel-page-signatures ${web_src}/page_signatures_web.cpp)
target_link_libraries(sorvel-page-signatures PRIVATE sorvel_format)
target_link_options(sorvel-page-signatures PRIVATE -sENVIRONMENT=node -sNODERAWFS=1
  -sWASM_ASYNC_COMPILATION=0)
add_custom_command(OUTPUT ${SORVEL_WEB_DIR}/page_signatures.js
  COMMAND ${SORVEL_WEB_NODE} $<TARGET_FILE:sorvel-page-signatures>
    ${SORVEL_WEB_DIR}/page_signatures.js
  DEPENDS sorvel-page-signatures VERBATIM)
list(APPEND web_outputs ${SORVEL_WEB_DIR}/page_signatures.js)
# The toolkit's guide, which the idle page links to (how to make a stream).
add_custom_command(OUTPUT ${SORVEL_WEB_DIR}/docs/toolkit.md
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/toolkit.md
    ${SORVEL_WEB_DIR}/docs/toolkit.md
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/toolkit.md)
list(APPEND web_outputs ${SORVEL_WEB_DIR}/docs/toolkit.md)
add_custom_target(sorvel-web-page ALL DEPENDS ${web_outputs})
