# zrlpack for this machine (the build packs every installer with it) and for
# Windows, the installer stub, the generic uninstaller, the project template and
# the product teams' documents, gathered in the release folder ${ZRL_DIST_DIR}.
include(ExternalProject)

set(ZRL_DIST_DIR "${CMAKE_BINARY_DIR}/dist" CACHE INTERNAL "")
set(ZRL_DIST_STAMP "${CMAKE_BINARY_DIR}/dist.stamp" CACHE INTERNAL "")
set(ZRL_ZRLPACK_HOST_DIR "${CMAKE_BINARY_DIR}/zrlpack-host" CACHE INTERNAL "")

# The build machine's zrlpack, a native build with its own unit tests.
ExternalProject_Add(zrlpack_host
  SOURCE_DIR "${CMAKE_SOURCE_DIR}/zrlpack"
  BINARY_DIR "${ZRL_ZRLPACK_HOST_DIR}"
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS "-DZRL_DEPS_FILE=${ZRL_DEPS_FILE}" -DCMAKE_BUILD_TYPE=Release
  BUILD_ALWAYS TRUE
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS "${ZRL_ZRLPACK_HOST_DIR}/zrlpack" "${ZRL_ZRLPACK_HOST_DIR}/zrlpack_tests")

# zrlpack.exe, from the same sources.
add_subdirectory(zrlpack "${CMAKE_BINARY_DIR}/zrlpack-windows")

# The installer stub: the installer's code with the resources every installer
# carries; zrlpack adds the product's.
set(stub_gen "${CMAKE_BINARY_DIR}/zrlsetup-stub.res")
configure_file("${CMAKE_SOURCE_DIR}/zrlsetup/zrlinstaller/zrlinstaller_stub.rc.in" "${stub_gen}/stub.rc" @ONLY)
set_source_files_properties("${stub_gen}/stub.rc" PROPERTIES
  OBJECT_DEPENDS "${ZRL_ICON_FILE};${CMAKE_SOURCE_DIR}/resources/manifest/elevated.manifest;${ZRL_PQSTAT_DIGEST}")
add_executable(zrlsetup_stub WIN32 "${stub_gen}/stub.rc")
target_link_libraries(zrlsetup_stub PRIVATE zrlinstaller_core)
add_dependencies(zrlsetup_stub zrl_icon pqstat_digest)
# Sections page-aligned in the file: Wine then maps the resource section from
# the file, as Windows does, instead of reading it into private memory.
target_link_options(zrlsetup_stub PRIVATE -municode -Wl,--large-address-aware -Wl,--file-alignment,0x1000)
set_target_properties(zrlsetup_stub PROPERTIES OUTPUT_NAME zrlsetup-stub)

# The release folder. It depends on the native zrlpack by file only: the
# external project runs on every build, and its output keeps its time stamp
# unless it was relinked, so nothing is packed again for nothing.
set(template_src "${CMAKE_SOURCE_DIR}/zrlpack/template")
file(GLOB_RECURSE template_files CONFIGURE_DEPENDS "${template_src}/*" "${CMAKE_SOURCE_DIR}/resources/skin/*")
set(dist_docs "${CMAKE_SOURCE_DIR}/docs/zrlpack.md" "${CMAKE_SOURCE_DIR}/docs/recipe-api.md" "${CMAKE_SOURCE_DIR}/docs/deploy.md")
add_custom_command(OUTPUT "${ZRL_DIST_STAMP}"
  COMMAND "${CMAKE_COMMAND}" -E rm -rf "${ZRL_DIST_DIR}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${ZRL_DIST_DIR}/stub" "${ZRL_DIST_DIR}/docs"
  COMMAND "${CMAKE_COMMAND}" -E copy "${ZRL_ZRLPACK_HOST_DIR}/zrlpack" $<TARGET_FILE:zrlpack> "${ZRL_DIST_DIR}"
  COMMAND "${CMAKE_COMMAND}" -E copy $<TARGET_FILE:zrlsetup_stub> $<TARGET_FILE:zrluninstall_generic> "${ZRL_DIST_DIR}/stub"
  COMMAND "${CMAKE_COMMAND}" -E copy_directory "${template_src}" "${ZRL_DIST_DIR}/template"
  COMMAND "${CMAKE_COMMAND}" -E copy_directory "${CMAKE_SOURCE_DIR}/resources/skin" "${ZRL_DIST_DIR}/template/skin"
  COMMAND "${CMAKE_COMMAND}" -E copy "${ZRL_ICON_FILE}" "${ZRL_DIST_DIR}/template/icon.ico"
  COMMAND "${CMAKE_COMMAND}" -E copy ${dist_docs} "${ZRL_DIST_DIR}/docs"
  COMMAND "${CMAKE_COMMAND}" -E tar czf "${CMAKE_BINARY_DIR}/zrlsetup-dist.tar.gz" dist
  COMMAND "${CMAKE_COMMAND}" -E touch "${ZRL_DIST_STAMP}"
  DEPENDS "${ZRL_ZRLPACK_HOST_DIR}/zrlpack" zrlpack zrlsetup_stub zrluninstall_generic zrl_icon
          "${ZRL_ICON_FILE}" ${template_files} ${dist_docs}
  WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
  COMMENT "release folder ${ZRL_DIST_DIR}" VERBATIM)
add_custom_target(dist ALL DEPENDS "${ZRL_DIST_STAMP}")
