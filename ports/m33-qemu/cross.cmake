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
