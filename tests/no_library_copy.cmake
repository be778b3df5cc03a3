# Fails when the library needs memcpy or memmove from elsewhere.
execute_process(COMMAND ${NM} --undefined-only ${LIBRARY}
  OUTPUT_VARIABLE undefined RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
if(undefined MATCHES "[ \t]U (memcpy|memmove)[@\n]")
  message(FATAL_ERROR "${LIBRARY} calls memcpy or memmove:\n${undefined}")
endif()
message(STATUS "no call to memcpy or memmove in ${LIBRARY}")
