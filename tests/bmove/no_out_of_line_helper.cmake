# Fails when any of LIBRARIES defines a function beside bmove's entry points:
# every helper of the copy must be inlined into the variant that uses it, so
# that it is built for that variant's instruction set, at any optimisation
# level. The entry points are bmove, the code that binds it to a variant
# (dispatch.cpp: its resolver, its constructor, the first call), the hidden
# functions the tests ask about the chosen variant, the version, each
# variant's entry functions (entry_ROW, entry_ROW_movsb, and the cold part the
# compiler may split off one; on AArch64 rest_ROW, what the entry's short
# copy leaves), and the upward copy of overlapping ranges of
# each (overlap_ROW, and copy_overlap of the single-target build), kept out of
# line on purpose and built for that entry's instruction set, with the cold
# stub that calls it (copy_overlap_cold). On 32-bit x86 the compiler adds its
# own thunks that position-independent code reads the program counter
# through.
#
# Each function is known by its qualified name alone, without its return
# type, template arguments and parameters, whose spelling differs between
# compilers and targets.
set(entry_points
  "bmove"
  "bmove_resolve"
  "bmove_variant_name"
  "bmove_movsb_threshold"
  "bmove_version"
  "{anonymous}::(first_call|bind_variant|bound_entry|choose_at_load|variant_at)"
  "bmove_detail::(entry|overlap|rest)_[a-z0-9_]+"
  "bmove_detail::copy_overlap(_cold)?"
  "__x86\\.get_pc_thunk\\.[a-z]+")

foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND ${NM} --defined-only --demangle ${library}
    OUTPUT_VARIABLE defined RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${library}")
  endif()
  string(REPLACE "\n" ";" lines "${defined}")
  set(helpers "")
  foreach(line IN LISTS lines)
    # Functions only: text (T, t), weak (W, w) and indirect (i) symbols.
    if(NOT line MATCHES "^[0-9a-f]+ [TtWwi] (.+)$")
      continue()
    endif()
    string(REGEX REPLACE "( \\[clone \\.cold\\]|\\.cold)$" "" symbol "${CMAKE_MATCH_1}")
    # The names of sections, which PE objects list among their symbols.
    if(symbol MATCHES "^\\.")
      continue()
    endif()
    string(REPLACE "(anonymous namespace)" "{anonymous}" name "${symbol}")
    string(REGEX REPLACE "[<(].*" "" name "${name}")
    string(REGEX REPLACE ".* " "" name "${name}")
    # One pattern at a time: a regular expression of CMake's holds only
    # nine groups.
    set(allowed OFF)
    foreach(entry_point IN LISTS entry_points)
      if(name MATCHES "^(${entry_point})$")
        set(allowed ON)
        break()
      endif()
    endforeach()
    if(NOT allowed)
      string(APPEND helpers "  ${symbol}\n")
    endif()
  endforeach()
  if(helpers)
    message(FATAL_ERROR "${library} has helpers out of line:\n${helpers}")
  endif()
  message(STATUS "no helper out of line in ${library}")
endforeach()
