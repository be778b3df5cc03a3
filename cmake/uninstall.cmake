# Takes away what an install from this build put under PREFIX (below DESTDIR,
# from the environment, when that install was staged), as its record in
# RECORDS lists it: files and links that are still as it left them and that
# no Debian package has claimed since. Anything else is left, saying why; with
# no record for that destination nothing is touched. Then bmove's own folders
# (lib/cmake/bmove, share/doc/bmove) go once they are empty.
#
#   cmake -DRECORDS=build/install-records -DPREFIX=/usr/local -P cmake/uninstall.cmake
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/install_record.cmake)

bmove_install_destination(destdir prefix "${PREFIX}")
bmove_install_record_file("${RECORDS}" "${destdir}" "${prefix}" record)
if(NOT EXISTS "${record}")
  set(asked "PREFIX=${prefix}")
  if(NOT destdir STREQUAL "")
    string(APPEND asked " DESTDIR=${destdir}")
  endif()
  bmove_recorded_destinations("${RECORDS}" recorded)
  if(recorded)
    set(known "It installed to:${recorded}\nUninstall with the PREFIX and DESTDIR of the install.")
  else()
    set(known "It has installed nothing, or its records are gone.")
  endif()
  # Unwrapped, so that the paths stay whole.
  message(NOTICE "Not uninstalling: this build has no record of an install to ${asked}.\n${known}")
  message(FATAL_ERROR "Nothing was removed.")
endif()

bmove_read_install_record("${record}" paths)

# Files a Debian package has claimed since are the package's.
set(packaged "")
find_program(DPKG_QUERY dpkg-query)
if(destdir STREQUAL "" AND DPKG_QUERY)
  execute_process(COMMAND ${DPKG_QUERY} -S ${paths} OUTPUT_VARIABLE owners ERROR_QUIET)
  string(REGEX MATCHALL "[^\n]+" owners "${owners}")
  foreach(line IN LISTS owners)
    if(line MATCHES "^([^:]+(:[a-z0-9]+)?): (/.*)$" AND CMAKE_MATCH_3 IN_LIST paths)
      set("PACKAGE_${CMAKE_MATCH_3}" "${CMAKE_MATCH_1}")
      list(APPEND packaged "${CMAKE_MATCH_3}")
    endif()
  endforeach()
endif()

set(own_dirs "")
foreach(path IN LISTS paths)
  set(file "${destdir}${path}")
  bmove_install_state("${file}" state)
  if(state STREQUAL "")
    continue()
  elseif(path IN_LIST packaged)
    message(NOTICE "Left ${file}: the package ${PACKAGE_${path}} has it now")
  elseif(NOT state STREQUAL "${STATE_${path}}")
    message(NOTICE "Left ${file}: it has changed since it was installed")
  else()
    file(REMOVE "${file}")
    message(STATUS "Removed ${file}")
  endif()
  get_filename_component(dir "${file}" DIRECTORY)
  get_filename_component(dir_name "${dir}" NAME)
  if(dir_name STREQUAL "bmove")
    list(APPEND own_dirs "${dir}")
  endif()
endforeach()
file(REMOVE "${record}")

list(REMOVE_DUPLICATES own_dirs)
foreach(dir IN LISTS own_dirs)
  file(GLOB left "${dir}/*")
  if(IS_DIRECTORY "${dir}" AND NOT left)
    file(REMOVE_RECURSE "${dir}")
    message(STATUS "Removed ${dir}/")
  endif()
endforeach()
