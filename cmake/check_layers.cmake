# cmake -DSRC=<src folder> -P check_layers.cmake
# Fails when a source file includes a header of a layer it must not reach.
cmake_policy(SET CMP0007 NEW)
if(NOT SRC)
  message(FATAL_ERROR "SRC not set")
endif()

# <folder under src>|<folders under it left out, comma separated>|<forbidden include prefixes>
# The composition root knows every layer; only the executables sit above it.
# Menus reach popups only through their interfaces (interfaces/ui/popups/).
set(rules
  "platform||core/,race/,services/,server_client/,server_api/,multiplayer/,ui/,interfaces/,composition/,app/"
  "interfaces||core/,race/,services/,server_client/,server_api/,multiplayer/,ui/,composition/,app/"
  "server_client||core/,race/,services/,server_api/,multiplayer/,ui/,interfaces/,composition/,app/"
  "core||race/,services/,server_api/,multiplayer/,ui/,composition/,app/"
  "server_api||race/,services/,multiplayer/,ui/,composition/,app/"
  "services||race/,multiplayer/,ui/,composition/,app/"
  "race||multiplayer/,ui/menus/,ui/popups/,composition/,app/"
  "multiplayer||ui/,composition/,app/"
  "ui||composition/,app/"
  "ui/menus||ui/popups/"
  "composition||app/"
)

set(faults 0)
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 layer)
  list(GET parts 1 skipped)
  list(GET parts 2 forbidden)
  string(REPLACE "," ";" skipped "${skipped}")
  string(REPLACE "," ";" forbidden "${forbidden}")
  file(GLOB_RECURSE files "${SRC}/${layer}/*.h" "${SRC}/${layer}/*.hpp" "${SRC}/${layer}/*.cpp")
  foreach(f IN LISTS files)
    file(RELATIVE_PATH rel "${SRC}" "${f}")
    set(skip FALSE)
    foreach(s IN LISTS skipped)
      if(s AND rel MATCHES "^${s}/")
        set(skip TRUE)
      endif()
    endforeach()
    if(skip)
      continue()
    endif()
    file(STRINGS "${f}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      foreach(prefix IN LISTS forbidden)
        string(FIND "${header}" "${prefix}" at)
        if(at EQUAL 0)
          message(SEND_ERROR "${rel}: includes \"${header}\", above the ${layer} layer")
          math(EXPR faults "${faults} + 1")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

# Only the render and input layers of the platform speak to the window, the
# graphics driver and the fonts.
set(graphics_headers "SDL" "SDL2/" "epoxy/" "GL/" "GLES" "EGL/")
file(GLOB_RECURSE all_files "${SRC}/*.h" "${SRC}/*.hpp" "${SRC}/*.cpp")
foreach(f IN LISTS all_files)
  file(RELATIVE_PATH rel "${SRC}" "${f}")
  if(rel MATCHES "^platform/(render|input)/")
    continue()
  endif()
  file(STRINGS "${f}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>.*" "\\1" header "${line}")
    foreach(prefix IN LISTS graphics_headers)
      string(FIND "${header}" "${prefix}" at)
      if(at EQUAL 0)
        message(SEND_ERROR "${rel}: includes <${header}>; only platform/render and platform/input reach the window and the GPU")
        math(EXPR faults "${faults} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) reach a layer they must not")
endif()
message(STATUS "layers clean")
