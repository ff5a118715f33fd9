# The layering check (scripts/check_layering.py): the libraries include only
# downwards. It runs in every build (a violation fails `ninja`) and as the ctest
# entry build.layering. The include roots it resolves with are the targets' own.
set(ZRL_LAYERING_ROOTS "${CMAKE_BINARY_DIR}/layering-roots.txt")
set(ZRL_LAYERING_COMMAND python3 "${CMAKE_SOURCE_DIR}/scripts/check_layering.py"
    --source "${CMAKE_SOURCE_DIR}" --roots "${ZRL_LAYERING_ROOTS}")

# One line per library folder: the folder, a tab, the include directories of its targets.
set(roots_text "")
foreach(entry "base:zrlbase" "jvpublic:jvbase,jvhttp" "ui:zrlui"
              "zrlsetup/utility/base:zrlprocesstools" "zrlsetup/utility/zrlscriptengine:zrlscriptengine")
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 folder)
  list(GET entry 1 targets)
  string(REPLACE "," ";" targets "${targets}")
  set(dirs "")
  foreach(target ${targets})
    list(APPEND dirs "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  endforeach()
  list(JOIN dirs ";" dirs)
  string(APPEND roots_text "${folder}\t${dirs}\n")
endforeach()
file(GENERATE OUTPUT "${ZRL_LAYERING_ROOTS}" CONTENT "${roots_text}")

file(GLOB_RECURSE layered_sources CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/base/*.h" "${CMAKE_SOURCE_DIR}/base/*.cpp"
  "${CMAKE_SOURCE_DIR}/jvpublic/*.h" "${CMAKE_SOURCE_DIR}/jvpublic/*.cpp"
  "${CMAKE_SOURCE_DIR}/ui/*.h" "${CMAKE_SOURCE_DIR}/ui/*.cpp"
  "${CMAKE_SOURCE_DIR}/zrlsetup/utility/*.h" "${CMAKE_SOURCE_DIR}/zrlsetup/utility/*.cpp")
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/layering.stamp"
  COMMAND ${ZRL_LAYERING_COMMAND}
  COMMAND "${CMAKE_COMMAND}" -E touch "${CMAKE_BINARY_DIR}/layering.stamp"
  DEPENDS "${CMAKE_SOURCE_DIR}/scripts/check_layering.py" "${ZRL_LAYERING_ROOTS}" ${layered_sources}
  COMMENT "layering check" VERBATIM)
add_custom_target(layering_check ALL DEPENDS "${CMAKE_BINARY_DIR}/layering.stamp")
