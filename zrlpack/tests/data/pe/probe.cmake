# Builds the probe programs the PE tests rewrite: probe.exe with resources,
# probe-bare.exe without any. Without the mingw-w64 cross compiler the paths
# stay empty and those tests are skipped.
find_program(ZRL_PROBE_GCC i686-w64-mingw32-gcc-posix)
find_program(ZRL_PROBE_WINDRES i686-w64-mingw32-windres)
set(probe_dir "${CMAKE_CURRENT_LIST_DIR}")
set(probe_out "${CMAKE_CURRENT_BINARY_DIR}/pe-probe")
set(ZRL_PE_PROBE "")
set(ZRL_PE_BARE_PROBE "")
if(ZRL_PROBE_GCC AND ZRL_PROBE_WINDRES)
  set(ZRL_PE_PROBE "${probe_out}/probe.exe")
  set(ZRL_PE_BARE_PROBE "${probe_out}/probe-bare.exe")
  set(probe_link -O2 -s -Wl,--no-insert-timestamp -limagehlp -lversion)
  add_custom_command(OUTPUT "${ZRL_PE_PROBE}" "${ZRL_PE_BARE_PROBE}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${probe_out}"
    COMMAND "${ZRL_PROBE_WINDRES}" -I "${probe_dir}" "${probe_dir}/probe.rc" -O coff -o "${probe_out}/probe.res.o"
    COMMAND "${ZRL_PROBE_GCC}" -o "${ZRL_PE_PROBE}" "${probe_dir}/probe.c" "${probe_out}/probe.res.o" ${probe_link}
    COMMAND "${ZRL_PROBE_GCC}" -o "${ZRL_PE_BARE_PROBE}" "${probe_dir}/probe.c" ${probe_link}
    DEPENDS "${probe_dir}/probe.c" "${probe_dir}/probe.rc" "${probe_dir}/probe.ico"
    COMMENT "Building the PE test probes with mingw-w64")
  add_custom_target(zrlpack_pe_probes DEPENDS "${ZRL_PE_PROBE}" "${ZRL_PE_BARE_PROBE}")
  add_dependencies(zrlpack_tests zrlpack_pe_probes)
endif()
target_compile_definitions(zrlpack_tests PRIVATE ZRLPACK_PE_PROBE="${ZRL_PE_PROBE}"
  ZRLPACK_PE_BARE_PROBE="${ZRL_PE_BARE_PROBE}" ZRLPACK_PE_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/pe-work")
