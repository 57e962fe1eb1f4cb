# The Cortex-M33 build, included by the top CMakeLists.txt when the toolchain is cmake/arm-none-eabi.cmake:
# the interpreter core with its compiler and its built-in modules (those that need no board device), the
# pool allocator, and the bare-metal port of this folder that runs them on QEMU's mps2-an505.
option(ONDREL_WERROR "Treat warnings as errors" OFF)
# Built for size, as firmware is.
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE MinSizeRel)
endif()
# Sections per function and object, so the link keeps only what is reached and the sizes are the firmware's.
add_compile_options(-Wall -Wextra -fno-strict-aliasing -ffunction-sections -fdata-sections -g)
if(ONDREL_WERROR)
  add_compile_options(-Werror)
endif()
set(ondrel_no_exceptions $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>)

include(cmake/ondrel.cmake)
include(cmake/moduledefs.cmake)
ondrel_include_root(core py supervisor/shared/translate)

add_library(ondrel_core STATIC)
target_include_directories(ondrel_core PUBLIC ${ONDREL_INCLUDE_ROOTS}/core)
target_compile_options(ondrel_core PRIVATE ${ondrel_no_exceptions})
add_subdirectory(py)
# Message expansion belongs to the core (it decodes the compressed messages).
target_sources(ondrel_core PRIVATE ${CMAKE_SOURCE_DIR}/supervisor/shared/translate/translate.cpp)
add_subdirectory(lib/tlsf)
add_subdirectory(ports/m33-qemu)

# The firmware above the core (the FAT engine, the filesystem glue, the runtime with the board's native
# modules), built for the M33 only to be measured by bench/m33_footprint.py: the QEMU image does not link
# it, as it needs the board's port and RTOS.
ondrel_include_root(fs extmod)
ondrel_include_root(timeutils shared/timeutils)
ondrel_include_root(runtime supervisor shared shared-bindings shared-module
  common-hal=ports/zephyr-ondrel/common-hal board_identity.h=ports/zephyr-ondrel/board_identity.h)
add_subdirectory(lib/fatfs)
add_library(ondrel_fs STATIC)
target_include_directories(ondrel_fs PUBLIC ${ONDREL_INCLUDE_ROOTS}/fs PRIVATE ${ONDREL_INCLUDE_ROOTS}/timeutils)
target_compile_options(ondrel_fs PRIVATE ${ondrel_no_exceptions})
target_link_libraries(ondrel_fs PUBLIC ondrel_core ondrel_fatfs)
add_library(ondrel_runtime STATIC)
target_include_directories(ondrel_runtime PUBLIC ${ONDREL_INCLUDE_ROOTS}/runtime)
target_compile_options(ondrel_runtime PRIVATE ${ondrel_no_exceptions})
target_link_libraries(ondrel_runtime PUBLIC ondrel_fs ondrel_core)
foreach(dir extmod supervisor shared shared-bindings shared-module)
  add_subdirectory(${dir})
endforeach()
ondrel_firmware_sources(main.cpp)
# Modules over a system library (zlib, mbedTLS) are left out: their library is not built for the M33 here.
get_property(system_library_modules GLOBAL PROPERTY ONDREL_SYSTEM_LIBRARY_MODULES)
if(system_library_modules)
  list(JOIN system_library_modules "|" alternatives)
  get_target_property(runtime_sources ondrel_runtime SOURCES)
  list(FILTER runtime_sources EXCLUDE REGEX "/shared-(bindings|module)/(${alternatives})/")
  set_target_properties(ondrel_runtime PROPERTIES SOURCES "${runtime_sources}")
endif()
ondrel_layer_sources(ondrel_core m33_core_sources)
ondrel_layer_sources(ondrel_fs m33_fs_sources)
ondrel_layer_sources(ondrel_runtime m33_runtime_sources)
ondrel_module_table(OUTPUT ${ONDREL_INCLUDE_ROOTS}/runtime/genhdr/moduledefs.generated.h
  SOURCES ${m33_core_sources} ${m33_fs_sources} ${m33_runtime_sources} FOR ondrel_runtime)
