# Installers are written by zrlpack, the same tool product teams use: the build
# makes zrlpack (for this machine and for Windows), the installer stub and the
# generic uninstaller, gathers them in ${ZRL_DIST_DIR}, and packs every installer
# with that zrlpack.
#
# zrl_add_installer(<target>
#     SCRIPTS <dir>      folder with global_var.lua, instscript.lua, uninstscript.lua
#     SKIN <dir>         the skin folder
#     PAYLOAD <dir>      the payload folder
#     | PAYLOAD_ARCHIVE <file>  a 7z archive carried as it is
#     [PROJECT <dir>]    the zrlpack project giving name, version, publisher
#                        (default: the carried product's, resources/)
#     [OUTPUT_NAME <name>]
#     [STAT_DISPATCH_HOST <host[:port]>]  statistics dispatch host
#     [PAYLOAD_DEPENDS <file>...]  a payload folder made by the build: the files
#                        (stamps) whose rules stage it
#     [TEXT_CHUNKS])     carry the scripts as Lua source instead of bytecode
#                        (lets tests carry a chunk that does not load)
# The executable lands in the current binary folder; <target> is a custom target.
function(zrl_add_installer target)
  cmake_parse_arguments(ARG "TEXT_CHUNKS" "SCRIPTS;SKIN;PAYLOAD;PAYLOAD_ARCHIVE;PROJECT;OUTPUT_NAME;STAT_DISPATCH_HOST"
                        "PAYLOAD_DEPENDS" ${ARGN})
  if(NOT ARG_PROJECT)
    set(ARG_PROJECT "${ZRL_SOURCE_ROOT}/resources")
  endif()
  if(NOT ARG_OUTPUT_NAME)
    set(ARG_OUTPUT_NAME "${target}")
  endif()
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${ARG_OUTPUT_NAME}.exe")

  set(args build "${ARG_PROJECT}" -o "${output}" --stub-dir "${ZRL_DIST_DIR}/stub"
           --recipe "${ARG_SCRIPTS}" --skin "${ARG_SKIN}" --icon "${ZRL_ICON_FILE}")
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS "${ARG_SCRIPTS}/*" "${ARG_SKIN}/*")
  list(APPEND inputs "${ARG_PROJECT}/zrlpack.json" "${ZRL_DIST_STAMP}" "${ZRL_ICON_FILE}")
  if(ARG_PAYLOAD_ARCHIVE)
    list(APPEND args --payload-archive "${ARG_PAYLOAD_ARCHIVE}")
    list(APPEND inputs "${ARG_PAYLOAD_ARCHIVE}")
  else()
    list(APPEND args --payload "${ARG_PAYLOAD}")
    if(ARG_PAYLOAD_DEPENDS)
      list(APPEND inputs ${ARG_PAYLOAD_DEPENDS})
    else()
      file(GLOB_RECURSE payload_files CONFIGURE_DEPENDS "${ARG_PAYLOAD}/*")
      list(APPEND inputs ${payload_files})
    endif()
  endif()
  if(ARG_STAT_DISPATCH_HOST)
    list(APPEND args --stat-host "${ARG_STAT_DISPATCH_HOST}")
  endif()
  if(ARG_TEXT_CHUNKS)
    list(APPEND args --source-chunks)
  endif()

  add_custom_command(OUTPUT "${output}"
    COMMAND "${ZRL_DIST_DIR}/zrlpack" ${args}
    DEPENDS ${inputs}
    COMMENT "zrlpack ${ARG_OUTPUT_NAME}.exe" VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${output}")
  set_target_properties(${target} PROPERTIES ZRL_EXECUTABLE "${output}")
endfunction()
