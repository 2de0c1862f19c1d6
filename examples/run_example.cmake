# Runs the example program on a fresh 4096-byte zero image; it must end with status 0 and print
# the line EXPECT (both are checked here, since a pass pattern would make CTest ignore the status).
execute_process(COMMAND head -c 4096 /dev/zero OUTPUT_FILE "${IMAGE}" RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "could not create ${IMAGE}")
endif()
execute_process(COMMAND "${PROGRAM}" "${IMAGE}" "${CONFIG}" 3 RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "example failed with ${rc}")
endif()
string(FIND "${out}" "${EXPECT}" found)
if(found EQUAL -1)
  message(FATAL_ERROR "example did not print: ${EXPECT}")
endif()
