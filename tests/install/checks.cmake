# What the install and subproject checks share: running a command and
# looking at what lies in a folder.

# Runs the command ARGN, or stops with what it printed; OUT receives its
# standard output.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# The names of the entries in DIR, sorted, against the expected list.
function(expect_entries dir)
  file(GLOB entries RELATIVE ${dir} ${dir}/*)
  list(SORT entries)
  set(expected ${ARGN})
  list(SORT expected)
  if(NOT "${entries}" STREQUAL "${expected}")
    message(FATAL_ERROR "${dir} holds '${entries}', expected '${expected}'")
  endif()
endfunction()
