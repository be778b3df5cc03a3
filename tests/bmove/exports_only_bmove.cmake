# Fails when the shared LIBRARY exports anything but bmove.
execute_process(COMMAND ${NM} --dynamic --defined-only ${LIBRARY}
  OUTPUT_VARIABLE exported RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX REPLACE "[^\n]* [A-Za-z] " "" names "${exported}")
string(STRIP "${names}" names)
if(NOT names STREQUAL "bmove")
  message(FATAL_ERROR "${LIBRARY} exports more than bmove:\n${exported}")
endif()
message(STATUS "${LIBRARY} exports bmove alone")
