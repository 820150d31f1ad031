# Runs PROGRAM with no arguments, standard input from INPUT where given,
# and fails unless it exits 0, writes nothing to standard error, and writes
# exactly the bytes of EXPECTED to standard output. ACTUAL is where the
# output is kept for inspection.
foreach(variable PROGRAM EXPECTED ACTUAL)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

if(NOT DEFINED INPUT)
  set(INPUT /dev/null)
endif()
execute_process(COMMAND ${PROGRAM}
  INPUT_FILE ${INPUT}
  OUTPUT_FILE ${ACTUAL}
  ERROR_VARIABLE stderr
  RESULT_VARIABLE status)

set(failures "")
if(NOT status STREQUAL "0")
  string(APPEND failures "exit status is '${status}', expected 0\n")
endif()
if(NOT stderr STREQUAL "")
  string(APPEND failures "standard error is not empty:\n${stderr}\n")
endif()

file(READ ${EXPECTED} expected_hex HEX)
file(READ ${ACTUAL} actual_hex HEX)
if(NOT actual_hex STREQUAL expected_hex)
  file(SIZE ${EXPECTED} expected_size)
  file(SIZE ${ACTUAL} actual_size)
  string(APPEND failures
    "standard output differs from ${EXPECTED}: ${actual_size} bytes, expected ${expected_size}\n"
    "expected (hex): ${expected_hex}\n"
    "actual (hex):   ${actual_hex}\n")
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
