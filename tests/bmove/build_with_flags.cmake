# Builds the project again in WORK, from SOURCE with the generator GENERATOR
# in the build type TYPE (Release unless given), with the compiler CXX (its
# archiver AR and RANLIB) or the toolchain file TOOLCHAIN where given, adding
# FLAGS to every compile: builds TARGETS, and runs RUN (a program in WORK and
# its arguments) where it is given; with INLINED, checks that no helper of the
# copy is left out of line in the static archive. The shared library is
# linked with no library and no symbol left undefined (src/bmove), so a
# library that needs anything under those flags fails to build.

cmake_minimum_required(VERSION 3.22)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed with FLAGS '${FLAGS}':\n${out}")
  endif()
endfunction()

if(NOT TYPE)
  set(TYPE Release)
endif()
set(options "")
foreach(setting CXX:CMAKE_CXX_COMPILER AR:CMAKE_AR RANLIB:CMAKE_RANLIB TOOLCHAIN:CMAKE_TOOLCHAIN_FILE)
  string(REPLACE ":" ";" setting ${setting})
  list(GET setting 0 given)
  list(GET setting 1 variable)
  if(${given})
    list(APPEND options "-D${variable}=${${given}}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
run("configuring" "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}" -G "${GENERATOR}" ${options}
  -DCMAKE_BUILD_TYPE=${TYPE} -DBMOVE_TESTS=OFF -DBMOVE_INSTALL=OFF -DBMOVE_WERROR=ON "-DCMAKE_CXX_FLAGS=${FLAGS}")
run("building ${TARGETS}" "${CMAKE_COMMAND}" --build "${WORK}" --target ${TARGETS})
if(RUN)
  list(POP_FRONT RUN program)
  run("running ${program}" "${WORK}/${program}" ${RUN})
endif()
message(STATUS "built ${TARGETS} with FLAGS '${FLAGS}'")
if(INLINED)
  # With the build's own nm, which knows its architecture's objects.
  file(STRINGS "${WORK}/CMakeCache.txt" nm REGEX "^CMAKE_NM:FILEPATH=")
  string(REPLACE "CMAKE_NM:FILEPATH=" "" nm "${nm}")
  run("the inlining check" "${CMAKE_COMMAND}" -DNM=${nm} -DLIBRARIES=${WORK}/libbmove.a
    -P "${CMAKE_CURRENT_LIST_DIR}/no_out_of_line_helper.cmake")
endif()
