# Fails when any of LIBRARIES needs memcpy, memmove or memset from elsewhere.
foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND ${NM} --undefined-only ${library}
    OUTPUT_VARIABLE undefined RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${library}")
  endif()
  if(undefined MATCHES "[ \t]U (__)?(memcpy|memmove|memset)(_chk)?[@\n]")
    message(FATAL_ERROR "${library} calls ${CMAKE_MATCH_2}:\n${undefined}")
  endif()
  message(STATUS "no call to memcpy, memmove or memset in ${library}")
endforeach()
