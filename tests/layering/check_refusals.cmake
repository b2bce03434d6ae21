# cmake -DCHECK=<check_layers.cmake> -DSRC=<tree> -P check_refusals.cmake
# Runs the layer check on a small tree that breaks each rule once (beside
# includes each rule allows) and fails unless every break, and nothing else,
# is reported.
cmake_policy(SET CMP0007 NEW)
set(expected
  "platform/engine/reaches_up.h: includes \"core/main_controller.h\", above the platform layer"
  "interfaces/services/reaches_up.h: includes \"services/server_service.h\", above the interfaces layer"
  "server_client/reaches_up.h: includes \"services/i_server_service.h\", above the server_client layer"
  "core/reaches_up.h: includes \"composition/sub_container.h\", above the core layer"
  "server_api/reaches_up.h: includes \"services/garage_service.h\", above the server_api layer"
  "services/reaches_up.h: includes \"ui/menus/ui_leaderboard_top_behaviour.h\", above the services layer"
  "services/reaches_up.h: includes \"multiplayer/race_loader.h\", above the services layer"
  "race/reaches_up.h: includes \"ui/popups/disconnect_popup_caster.h\", above the race layer"
  "multiplayer/reaches_up.h: includes \"ui/menus/main_scene.h\", above the multiplayer layer"
  "ui/popups/reaches_up.h: includes \"composition/composition_root.h\", above the ui layer"
  "ui/menus/reaches_up.h: includes \"ui/popups/popup_chest_info.h\", above the ui/menus layer"
  "composition/reaches_up.h: includes \"app/journey.h\", above the composition layer"
  "ui/menus/draws_itself.h: includes <SDL.h>"
)
execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${SRC} -P ${CHECK}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
# CMake wraps long messages; compare with the line breaks folded.
string(REGEX REPLACE "[ \t\r\n]+" " " report "${out}${err}")
set(faults 0)
if(rc EQUAL 0)
  message(SEND_ERROR "the check passed a tree that breaks every rule")
  math(EXPR faults "${faults} + 1")
endif()
foreach(line IN LISTS expected)
  string(FIND "${report}" "${line}" at)
  if(at EQUAL -1)
    message(SEND_ERROR "not reported: ${line}")
    math(EXPR faults "${faults} + 1")
  endif()
endforeach()
list(LENGTH expected count)
string(FIND "${report}" " ${count} include(s) reach a layer they must not" at)
if(at EQUAL -1)
  message(SEND_ERROR "expected exactly ${count} findings; the check said: ${report}")
  math(EXPR faults "${faults} + 1")
endif()
if(faults GREATER 0)
  message(FATAL_ERROR "the layer check misses what it must refuse")
endif()
message(STATUS "every rule refuses its break")
