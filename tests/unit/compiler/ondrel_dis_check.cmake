# Runs `ondrel dis FILE` in tests/dis and compares its output with FILE.dis.
execute_process(COMMAND ${ONDREL} dis ${FILE} WORKING_DIRECTORY ${DIR} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ondrel dis ${FILE} failed with ${rc}")
endif()
file(READ ${DIR}/${FILE}.dis want)
if(NOT out STREQUAL want)
  message(FATAL_ERROR "ondrel dis ${FILE} differs from ${FILE}.dis:\n${out}")
endif()
