# Helpers shared by the subsystem CMakeLists.

# ondrel_firmware_sources(file...): adds sources of the current folder to the firmware.
function(ondrel_firmware_sources)
  foreach(f ${ARGN})
    target_sources(ondrel_firmware PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
endfunction()
