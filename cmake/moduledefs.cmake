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

# The sources of a layer's library, as absolute paths.
function(ondrel_layer_sources target out)
  get_target_property(base ${target} SOURCE_DIR)
  get_target_property(given ${target} SOURCES)
  set(result)
  foreach(f ${given})
    cmake_path(ABSOLUTE_PATH f BASE_DIRECTORY ${base} NORMALIZE)
    list(APPEND result ${f})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The board's tables (supervisor/shared/module_table.cpp, in the runtime) come from the sources of every
# layer; the host tools' (tools/host_hal/module_table.cpp) from the core's sources alone. The source lists
# are complete only once every folder has added to them, so the rules are made at the end of the top folder.
function(ondrel_firmware_module_tables)
  if(NOT TARGET ondrel_port)  # the Cortex-M33 build has no board port and makes its own tables
    return()
  endif()
  set(firmware)
  foreach(layer ondrel_core ondrel_fs ondrel_runtime ondrel_port)
    ondrel_layer_sources(${layer} sources)
    list(APPEND firmware ${sources})
  endforeach()
  ondrel_layer_sources(ondrel_core core)
  ondrel_module_table(OUTPUT ${ONDREL_INCLUDE_ROOTS}/runtime/genhdr/moduledefs.generated.h SOURCES ${firmware}
    FOR ondrel_runtime)
  ondrel_module_table(OUTPUT ${ONDREL_INCLUDE_ROOTS}/host_hal/genhdr/moduledefs_host.generated.h
    SOURCES ${core} FOR ondrel_host_hal)
endfunction()
cmake_language(DEFER CALL ondrel_firmware_module_tables)
