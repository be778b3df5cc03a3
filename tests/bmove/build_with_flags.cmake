# Builds the project again in WORK, from SOURCE with the generator GENERATOR
# and the compiler CXX (its archiver AR and RANLIB), adding FLAGS to every
# compile and link: builds TARGETS, and runs RUN (a program in WORK and its
# arguments) where it is given. The shared library is linked with no library
# and no symbol left undefined (src/bmove), so a library that needs anything
# under those flags fails to build.

cmake_minimum_required(VERSION 3.22)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed with FLAGS '${FLAGS}':\n${out}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
run("configuring" "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}" -G "${GENERATOR}"
  "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_AR=${AR}" "-DCMAKE_RANLIB=${RANLIB}"
  -DCMAKE_BUILD_TYPE=Release -DBMOVE_TESTS=OFF -DBMOVE_INSTALL=OFF -DBMOVE_WERROR=ON
  "-DCMAKE_CXX_FLAGS=${FLAGS}")
run("building ${TARGETS}" "${CMAKE_COMMAND}" --build "${WORK}" --target ${TARGETS})
if(RUN)
  list(POP_FRONT RUN program)
  run("running ${program}" "${WORK}/${program}" ${RUN})
endif()
message(STATUS "built ${TARGETS} with FLAGS '${FLAGS}'")
