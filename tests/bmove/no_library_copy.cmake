# Fails when any of LIBRARIES (archives or shared libraries) needs anything
# from the C library: a call to memcpy, memmove or memset (or their _chk
# forms), the stack protector's __stack_chk_fail, any other undefined symbol,
# or, for a shared library, any library it names as NEEDED (READELF, when
# given, checks that) or, for a Windows DLL, any DLL it imports from.

cmake_minimum_required(VERSION 3.22)

# The linker's own: _GLOBAL_OFFSET_TABLE_, and 64-bit POWER's .TOC. (the base
# of the table of contents, that architecture's global offset table).
set(allowed_undefined _GLOBAL_OFFSET_TABLE_ .TOC.)
# Weak references every shared object gets from the compiler's start files:
# each is left null when nothing provides it.
set(allowed_weak __cxa_finalize __gmon_start__ _ITM_registerTMCloneTable
  _ITM_deregisterTMCloneTable)

foreach(library IN LISTS LIBRARIES)
  # A Windows DLL names each DLL it takes anything from in its import table
  # (OBJDUMP reads that): it must name none.
  if(library MATCHES "\\.dll$")
    execute_process(COMMAND ${OBJDUMP} -p ${library} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${OBJDUMP} failed on ${library}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
    if(imports)
      message(FATAL_ERROR "${library} takes from other DLLs: ${imports}")
    endif()
    message(STATUS "no call to the C library in ${library}")
    continue()
  endif()
  # What a shared library needs is in its dynamic symbol table, which
  # stripping leaves.
  set(table "")
  if(library MATCHES "\\.so")
    set(table --dynamic)
  endif()
  execute_process(COMMAND ${NM} ${table} --undefined-only ${library}
    OUTPUT_VARIABLE undefined RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${library}")
  endif()
  if(undefined MATCHES "[ \t]U (__)?(memcpy|memmove|memset)(_chk)?[@\n]")
    message(FATAL_ERROR "${library} calls ${CMAKE_MATCH_2}:\n${undefined}")
  endif()
  string(REGEX MATCHALL "[ \t][A-Za-z] [^\n]+" entries "${undefined}")
  set(needed "")
  foreach(entry IN LISTS entries)
    string(REGEX MATCH "^[ \t]([A-Za-z]) ([^@]+)" unused "${entry}")
    set(kind ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    if(name IN_LIST allowed_undefined OR (kind MATCHES "^[wv]$" AND name IN_LIST allowed_weak))
      continue()
    endif()
    list(APPEND needed ${name})
  endforeach()
  if(needed)
    message(FATAL_ERROR "${library} needs ${needed} from elsewhere:\n${undefined}")
  endif()
  if(READELF AND library MATCHES "\\.so")
    execute_process(COMMAND ${READELF} --dynamic ${library}
      OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${READELF} failed on ${library}")
    endif()
    if(dynamic MATCHES "\\(NEEDED\\)[^\n]*")
      message(FATAL_ERROR "${library} names a library it needs: ${CMAKE_MATCH_0}")
    endif()
  endif()
  message(STATUS "no call to the C library in ${library}")
endforeach()
