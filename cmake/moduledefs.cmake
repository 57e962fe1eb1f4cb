# Built-in module tables, made at build time from the registration lines beside each module's code
# (HV_REGISTER_MODULE and HV_REGISTER_EXTENSIBLE_MODULE, py/objmodule.h).

find_package(Python3 REQUIRED COMPONENTS Interpreter)

# ondrel_module_table(OUTPUT <header> SOURCES <file>... [FOR <target>...]): a rule that scans the sources
# (absolute paths) for registration lines and writes <header>, the two sorted lists that a table file
# expands with HV_DEFINE_MODULE_TABLES. The rule's target is ondrel_<header name up to its first dot>; each
# FOR target (the one that compiles the table file) is built after it.
function(ondrel_module_table)
  cmake_parse_arguments(M "" "OUTPUT" "SOURCES;FOR" ${ARGN})
  get_filename_component(stem ${M_OUTPUT} NAME_WE)
  get_filename_component(dir ${M_OUTPUT} DIRECTORY)
  set(list_file ${dir}/${stem}_sources.txt)
  string(REPLACE ";" "\n" content "${M_SOURCES}")
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${content}\n")
  add_custom_command(
    OUTPUT ${M_OUTPUT}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/makemoduledefs.py --out ${M_OUTPUT} @${list_file}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/makemoduledefs.py ${CMAKE_SOURCE_DIR}/tools/makeqstrdata.py ${list_file}
      ${M_SOURCES}
    COMMENT "Generating the built-in module tables ${stem}"
    VERBATIM)
  add_custom_target(ondrel_${stem} DEPENDS ${M_OUTPUT})
  foreach(t ${M_FOR})
    add_dependencies(${t} ondrel_${stem})
  endforeach()
endfunction()

# The board's tables (supervisor/shared/module_table.cpp) come from every firmware source; the host tools'
# (tools/host_hal/module_table.cpp, genhdr/moduledefs_host.generated.h) from the core's sources alone. The
# source lists are complete only once every folder has added to them, so the rules are made at the end of
# the top folder.
function(ondrel_firmware_module_tables)
  get_target_property(base ondrel_firmware SOURCE_DIR)
  get_target_property(given ondrel_firmware SOURCES)
  set(firmware)
  set(core)
  set(core_dir ${CMAKE_SOURCE_DIR}/py)
  foreach(f ${given})
    cmake_path(ABSOLUTE_PATH f BASE_DIRECTORY ${base} NORMALIZE)
    list(APPEND firmware ${f})
    cmake_path(IS_PREFIX core_dir ${f} in_core)
    if(in_core)
      list(APPEND core ${f})
    endif()
  endforeach()
  ondrel_module_table(OUTPUT ${CMAKE_BINARY_DIR}/genhdr/moduledefs.generated.h SOURCES ${firmware}
    FOR ondrel_firmware)
  ondrel_module_table(OUTPUT ${CMAKE_BINARY_DIR}/genhdr/moduledefs_host.generated.h SOURCES ${core})
endfunction()
cmake_language(DEFER CALL ondrel_firmware_module_tables)
