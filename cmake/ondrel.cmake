# Helpers shared by the subsystem CMakeLists.

# The firmware's layers, bottom up, each a library that sees only its own include root and the roots of the
# layers it may use:
#   ondrel_core     py/ and the message expansion: the interpreter. Its outward interface is py/hal.h.
#   ondrel_fatfs    lib/fatfs: the FAT engine, self-contained.     ondrel_tlsf  lib/tlsf: the pool allocator.
#   ondrel_fs       extmod/: the virtual filesystem and FAT glue (core, FAT engine).
#   ondrel_runtime  supervisor/, shared/, shared-bindings/, shared-module/, main.cpp: the main cycle, the
#                   supervisor and the native modules (core, filesystem glue, the port's common-hal records).
#   ondrel_port     ports/zephyr-ondrel/: the only layer that sees the RTOS headers and links the RTOS.
# An include root is a folder of the build tree holding links to exactly the source folders a layer owns,
# under their usual names ("py/obj.h"), so an include of another layer's header does not compile.
set(ONDREL_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include)

# ondrel_include_root(<name> <entry>...): makes the root build/include/<name>. Each entry is a path of the
# source tree, linked under the same path, or NAME=PATH, linked as NAME.
function(ondrel_include_root name)
  set(root ${ONDREL_INCLUDE_ROOTS}/${name})
  file(MAKE_DIRECTORY ${root})
  foreach(entry ${ARGN})
    if(entry MATCHES "^([^=]+)=(.+)$")
      set(link ${CMAKE_MATCH_1})
      set(target ${CMAKE_MATCH_2})
    else()
      set(link ${entry})
      set(target ${entry})
    endif()
    get_filename_component(parent ${root}/${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${target} ${root}/${link} SYMBOLIC)
  endforeach()
endfunction()

# The library a firmware source goes to, by its path in the tree.
function(ondrel_layer_of path out)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${path})
  if(rel MATCHES "^py(/|$)" OR rel MATCHES "^supervisor/shared/translate(/|$)")
    set(${out} ondrel_core PARENT_SCOPE)
  elseif(rel MATCHES "^extmod(/|$)")
    set(${out} ondrel_fs PARENT_SCOPE)
  elseif(rel MATCHES "^ports/")
    set(${out} ondrel_port PARENT_SCOPE)
  elseif(rel MATCHES "^[^/]+$" OR rel MATCHES "^(supervisor|shared|shared-bindings|shared-module)/")
    set(${out} ondrel_runtime PARENT_SCOPE)
  else()
    message(FATAL_ERROR "${rel} belongs to no firmware layer")
  endif()
endfunction()

# ondrel_firmware_sources(file...): adds sources of the current folder, each to the library of its layer.
function(ondrel_firmware_sources)
  foreach(f ${ARGN})
    ondrel_layer_of(${CMAKE_CURRENT_SOURCE_DIR}/${f} layer)
    target_sources(${layer} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
endfunction()

# ondrel_link_runtime_library(<name>): links the 32-bit system library lib<name> (Debian's i386 package, which
# tools/setup.sh installs) into the runtime layer, whose modules call it. Programs that link the board get it
# through the runtime.
# A cross build has no such library for its processor: it records the calling module's folder name in the
# global property ONDREL_SYSTEM_LIBRARY_MODULES instead, so that it can leave the module out.
function(ondrel_link_runtime_library name)
  if(CMAKE_CROSSCOMPILING)
    get_filename_component(module ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set_property(GLOBAL APPEND PROPERTY ONDREL_SYSTEM_LIBRARY_MODULES ${module})
    return()
  endif()
  find_library(ONDREL_LIB_${name} NAMES ${name} PATHS /usr/lib/i386-linux-gnu NO_DEFAULT_PATH REQUIRED)
  target_link_libraries(ondrel_runtime PUBLIC ${ONDREL_LIB_${name}})
endfunction()
