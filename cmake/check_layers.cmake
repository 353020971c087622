# The layers test: each room (top-level folder) of the tree uses only the rooms below it.
#   os/       the ground floor: nothing else of the project;
#   format/   only os/;
#   encoder/  only format/ and os/;
#   media/    no program: nothing of toolkit/, player/, wave/, screen/, message/, web/;
#   toolkit/  nothing of player/, wave/, screen/, message/, web/;
#   tests/ and bench/ reach each other only through support/, and support/ reaches neither;
#   and none of os/, format/, encoder/, media/ or toolkit/ reaches tests/, bench/ or support/.
# Targets defined in the top folder or under cmake/ (sorvel_version, sorvel_title, ...) and files
# of the build tree are in no room. Reads the facts that cmake/target_graph.cmake writes at
# configure time and fails, naming each fault, when a target defined in a room
#   links, directly or through other targets, a target defined where it must not reach, or a
#   target that compiles a source from there;
#   compiles a source from there, or includes a header from there (followed through the headers
#   of its own room);
# or when a script or build file there names a path where it must not reach, outside comments
# (". ../tests/e2e/harness.sh", "$BUILD/tests/e2e/sorvel-marker").
# Usage: cmake -DROOT=SOURCE_TREE -DGRAPH=FACTS -P check_layers.cmake
cmake_minimum_required(VERSION 3.16)
if(NOT ROOT OR NOT GRAPH)
  message(FATAL_ERROR "usage: cmake -DROOT=SOURCE_TREE -DGRAPH=FACTS -P check_layers.cmake")
endif()
get_filename_component(ROOT ${ROOT} ABSOLUTE)

# The rooms, and for each the rooms it must not reach. player/, wave/, screen/, message/ and web/
# are rooms that others must not reach, with no rule of their own.
set(rooms os format encoder media toolkit player wave screen message web tests bench support)
set(forbidden_os      format encoder media toolkit player wave screen message web tests bench support)
set(forbidden_format  encoder media toolkit player wave screen message web tests bench support)
set(forbidden_encoder media toolkit player wave screen message web tests bench support)
set(forbidden_media   toolkit player wave screen message web tests bench support)
set(forbidden_toolkit player wave screen message web tests bench support)
set(forbidden_tests   bench)
set(forbidden_bench   tests)
set(forbidden_support tests bench)
string(JOIN "|" room_names ${rooms})

# The room of the tree (os, format, ..., or none) that holds PATH, relative to ROOT.
function(layer_of path out)
  set(layer "")
  if(path MATCHES "^(${room_names})(/|$)")
    set(layer ${CMAKE_MATCH_1})
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# The headers that the file at PATH includes with quotes, as paths relative to ROOT: looked for
# as the compiler looks, beside the including file, then from the top of the tree.
function(includes_of path out)
  get_filename_component(dir ${path} DIRECTORY)
  file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  set(headers "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" header "${line}")
    set(found ${dir}/${header})
    if(NOT EXISTS ${found})
      set(found ${ROOT}/${header})
    endif()
    get_filename_component(found ${found} ABSOLUTE)
    file(RELATIVE_PATH found ${ROOT} ${found})
    list(APPEND headers ${found})
  endforeach()
  set(${out} "${headers}" PARENT_SCOPE)
endfunction()

# Target names may hold characters that variable names cannot.
function(key_of name out)
  string(MD5 key "${name}")
  set(${out} "t${key}" PARENT_SCOPE)
endfunction()

set(targets "")
set(files "")
file(STRINGS ${GRAPH} facts)
foreach(fact IN LISTS facts)
  if(fact MATCHES "^target ([^ ]+) ?(.*)$")
    key_of(${CMAKE_MATCH_1} k)
    list(APPEND targets ${CMAKE_MATCH_1})
    set(folder_${k} "${CMAKE_MATCH_2}")
  elseif(fact MATCHES "^source ([^ ]+) (.+)$")
    key_of(${CMAKE_MATCH_1} k)
    list(APPEND sources_${k} "${CMAKE_MATCH_2}")
  elseif(fact MATCHES "^link ([^ ]+) (.+)$")
    key_of(${CMAKE_MATCH_1} k)
    list(APPEND links_${k} "${CMAKE_MATCH_2}")
  elseif(fact MATCHES "^file (.+)$")
    list(APPEND files "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(faults "")
set(checked 0)

foreach(t IN LISTS targets)
  key_of(${t} k)
  layer_of("${folder_${k}}" layer)
  if(NOT DEFINED forbidden_${layer})
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  set(where "${t} in ${folder_${k}}/")

  # Its sources, and every target it reaches through its links with theirs.
  set(queue ${t})
  set(seen ${t})
  while(queue)
    list(POP_FRONT queue u)
    key_of(${u} uk)
    if(NOT DEFINED folder_${uk})
      continue() # a system library or an imported target
    endif()
    layer_of("${folder_${uk}}" ulayer)
    if(ulayer IN_LIST forbidden_${layer})
      string(APPEND faults "\n  ${where} links ${u} from ${folder_${uk}}/")
    endif()
    foreach(s IN LISTS sources_${uk})
      layer_of("${s}" slayer)
      if(slayer IN_LIST forbidden_${layer})
        if(u STREQUAL t)
          string(APPEND faults "\n  ${where} compiles ${s}")
        else()
          string(APPEND faults "\n  ${where} links ${u}, which compiles ${s}")
        endif()
      endif()
    endforeach()
    foreach(next IN LISTS links_${uk})
      if(NOT next IN_LIST seen)
        list(APPEND seen ${next})
        list(APPEND queue ${next})
      endif()
    endforeach()
  endwhile()

  # The quoted includes of its sources, and of the headers of its own room that they include.
  set(queue ${sources_${k}})
  set(seen ${queue})
  while(queue)
    list(POP_FRONT queue s)
    set(path ${ROOT}/${s})
    if(IS_ABSOLUTE "${s}")
      set(path ${s})
    endif()
    if(NOT EXISTS ${path} OR IS_DIRECTORY ${path})
      continue()
    endif()
    includes_of(${path} headers)
    foreach(found IN LISTS headers)
      layer_of("${found}" hlayer)
      if(hlayer IN_LIST forbidden_${layer})
        string(APPEND faults "\n  ${where}: ${s} includes ${found}")
      elseif(hlayer STREQUAL layer AND NOT found IN_LIST seen)
        list(APPEND seen ${found})
        list(APPEND queue ${found})
      endif()
    endforeach()
  endwhile()
endforeach()

# The product's rooms hold files that this build does not compile (the other platform's layer):
# the quoted includes of every source and header there, whether built or not.
foreach(room os format encoder media toolkit)
  file(GLOB_RECURSE found_sources RELATIVE ${ROOT} ${ROOT}/${room}/*.cpp ${ROOT}/${room}/*.h)
  foreach(s IN LISTS found_sources)
    includes_of(${ROOT}/${s} headers)
    foreach(found IN LISTS headers)
      layer_of("${found}" hlayer)
      if(hlayer IN_LIST forbidden_${room})
        string(APPEND faults "\n  ${s} includes ${found}")
      endif()
    endforeach()
  endforeach()
endforeach()

# Scripts and build files: a path that begins with a forbidden folder, on a line that is not a
# comment.
foreach(f IN LISTS files)
  layer_of("${f}" layer)
  if(NOT DEFINED forbidden_${layer} OR NOT EXISTS ${ROOT}/${f})
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  foreach(other IN LISTS forbidden_${layer})
    set(names "(^|[^A-Za-z0-9_.-])${other}/")
    file(STRINGS ${ROOT}/${f} lines REGEX "${names}")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*(#|//)" AND NOT line MATCHES "^[ \t]*#[ \t]*include")
        continue()
      endif()
      if(line MATCHES "${names}")
        string(STRIP "${line}" line)
        string(APPEND faults "\n  ${f} names ${other}/: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "rooms of the tree reach where they must not:${faults}")
endif()
set(ruled "")
foreach(room IN LISTS rooms)
  if(DEFINED forbidden_${room})
    list(APPEND ruled ${room}/)
  endif()
endforeach()
string(JOIN ", " ruled ${ruled})
message(STATUS "layers: ${checked} targets and files in ${ruled} checked")
