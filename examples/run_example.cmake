# Runs the example program on a fresh 4096-byte zero image.
execute_process(COMMAND head -c 4096 /dev/zero OUTPUT_FILE "${IMAGE}" RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "could not create ${IMAGE}")
endif()
execute_process(COMMAND "${PROGRAM}" "${IMAGE}" "${CONFIG}" 3 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "example failed with ${rc}")
endif()
