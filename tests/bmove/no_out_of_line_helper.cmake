# Fails when any of LIBRARIES defines a function beside bmove's entry points:
# every helper of the copy must be inlined into the variant that uses it, so
# that it is built for that variant's instruction set, at any optimisation
# level. The entry points are bmove, its resolver, the first call that binds
# it and the hidden functions the tests ask about the chosen variant, the
# version (bmove_version), each variant's entry function (variant_entry<ROW>,
# the row 0ul, or 0ull on 64-bit Windows, and the cold part the compiler may
# split off one), and the upward copy of
# overlapping ranges of each (variant_overlap<ROW>, and copy_overlap of the
# single-target build), kept out of line on purpose and built for that
# entry's instruction set, with the cold stub that calls it,
# copy_overlap_cold<&...> (its distance is an unsigned long or, on 32-bit
# targets, an unsigned int; on 64-bit Windows an unsigned long long). On
# 32-bit x86 the compiler adds its own thunks that position-independent code
# reads the program counter through.

# The overlap copy's parameters; clang names the stub's template argument
# with them (&(f(...))), GCC by its name alone (&f), or as a template with
# them and its type (&(void* f<0ul>(...))).
set(overlap_parameters
  "\\(unsigned char\\*, unsigned char const\\*, unsigned int, unsigned (int|long|long long)\\)")
set(overlap_copy "bmove_detail::(copy_overlap|variant_overlap<[0-9]+u?l*>)")
set(entry_points
  "bmove"
  "bmove_resolve"
  "\\(anonymous namespace\\)::(first_call|bind_variant)\\(.*\\)"
  "bmove_variant_name"
  "bmove_movsb_threshold"
  "\\(anonymous namespace\\)::chosen_variant\\(\\)"
  "bmove_version"
  "void\\* bmove_detail::variant_entry<[0-9]+u?l*>\\(void\\*, void const\\*, unsigned int\\)"
  "(void\\* )?${overlap_copy}${overlap_parameters}"
  "void\\* bmove_detail::copy_overlap_cold<&\\(?(void\\* )?${overlap_copy}(${overlap_parameters}\\))?>${overlap_parameters}"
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
    string(REGEX REPLACE "( \\[clone \\.cold\\]|\\.cold)$" "" name "${CMAKE_MATCH_1}")
    # The names of sections, which PE objects list among their symbols.
    if(name MATCHES "^\\.")
      continue()
    endif()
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
      string(APPEND helpers "  ${name}\n")
    endif()
  endforeach()
  if(helpers)
    message(FATAL_ERROR "${library} has helpers out of line:\n${helpers}")
  endif()
  message(STATUS "no helper out of line in ${library}")
endforeach()
