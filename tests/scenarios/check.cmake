# Runs one scenario and compares what it prints with NAME.out beside it, byte for byte.
# A scenario whose expected exit status is not 0 says so in NAME.status.
string(REGEX REPLACE "\\.sim$" "" base "${SCENARIO}")
execute_process(COMMAND ${SIM} ${SCENARIO} OUTPUT_VARIABLE actual ERROR_VARIABLE errors
                RESULT_VARIABLE status)
set(expected_status 0)
if(EXISTS ${base}.status)
  file(READ ${base}.status expected_status)
  string(STRIP "${expected_status}" expected_status)
endif()
if(NOT status STREQUAL expected_status)
  message(FATAL_ERROR "exit status ${status}, expected ${expected_status}\n${errors}")
endif()
file(READ ${base}.out expected)
if(NOT actual STREQUAL expected)
  file(WRITE ${base}.actual "${actual}")
  execute_process(COMMAND diff -u ${base}.out ${base}.actual)
  message(FATAL_ERROR "output differs from ${base}.out (see ${base}.actual)")
endif()
