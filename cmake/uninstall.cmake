# Takes away what installs from this build put under PREFIX (below DESTDIR,
# from the environment, when they were staged), as the record RECORD lists
# it: files and links that are still as an install left them, below the
# prefix, reached through no symbolic link, and claimed by no Debian package
# since; then the folders those installs created (in the prefix, and when
# staged in DESTDIR), once they are empty.
# Anything else is left, saying why. With no record of that destination it
# says so in one line and touches nothing.
#
#   cmake -DRECORD=build/install-record.txt -DPREFIX=/usr/local -P cmake/uninstall.cmake
cmake_minimum_required(VERSION 3.22...3.25)
include(${CMAKE_CURRENT_LIST_DIR}/install_record.cmake)

bmove_install_destination(destdir prefix "${PREFIX}")
bmove_read_record("${RECORD}" "${destdir}" "${prefix}" paths dirs others destinations)
if(NOT paths AND NOT dirs)
  set(asked "PREFIX=${prefix}")
  if(NOT destdir STREQUAL "")
    string(APPEND asked " DESTDIR=${destdir}")
  endif()
  if(destinations)
    list(JOIN destinations " and " known)
    set(known "; it installed to ${known}")
  else()
    set(known "")
  endif()
  message(NOTICE "bmove: nothing to uninstall: this build has no record of an install to ${asked}${known}")
  # The exit status; `make uninstall` shows the line above alone.
  message(FATAL_ERROR)
endif()

# Files a Debian package has claimed since are the package's.
set(packaged "")
find_program(BMOVE_DPKG_QUERY dpkg-query)
if(destdir STREQUAL "" AND BMOVE_DPKG_QUERY)
  execute_process(COMMAND "${BMOVE_DPKG_QUERY}" -S ${paths} OUTPUT_VARIABLE owners ERROR_QUIET)
  string(REGEX MATCHALL "[^\n]+" owners "${owners}")
  foreach(line IN LISTS owners)
    if(line MATCHES "^([^:]+(:[a-z0-9]+)?): (/.*)$" AND CMAKE_MATCH_3 IN_LIST paths)
      set("PACKAGE_${CMAKE_MATCH_3}" "${CMAKE_MATCH_1}")
      list(APPEND packaged "${CMAKE_MATCH_3}")
    endif()
  endforeach()
endif()

foreach(path IN LISTS paths)
  set(file "${destdir}${path}")
  bmove_path_below_prefix("${path}" "${prefix}" below)
  if(NOT below)
    message(NOTICE "bmove: left ${file}: the record names it, but it is not below ${prefix}")
    continue()
  endif()
  bmove_symlinked_folder("${destdir}" "${prefix}" "${path}" link)
  if(link)
    message(NOTICE "bmove: left ${file}: ${link} is a symbolic link")
    continue()
  endif()
  bmove_install_state("${file}" state)
  if(state STREQUAL "")
    continue()
  elseif(path IN_LIST packaged)
    message(NOTICE "bmove: left ${file}: the package ${PACKAGE_${path}} has it now")
  elseif(NOT state IN_LIST "STATES_${path}")
    message(NOTICE "bmove: left ${file}: it has changed since it was installed")
  else()
    file(REMOVE "${file}")
    message(STATUS "Removed ${file}")
  endif()
endforeach()

# The folders, each after those inside it; rmdir takes only an empty one.
find_program(BMOVE_RMDIR rmdir)
list(SORT dirs ORDER DESCENDING)
foreach(dir IN LISTS dirs)
  # A folder in the prefix, or when staged one that holds it.
  set(top "${prefix}")
  bmove_path_below_prefix("${dir}" "${prefix}" below)
  bmove_path_below_prefix("${prefix}" "${dir}" holds_prefix)
  if(NOT destdir STREQUAL "" AND holds_prefix)
    set(top "/")
  elseif(NOT below AND NOT dir STREQUAL prefix)
    message(NOTICE "bmove: left ${destdir}${dir}/: the record names it, but it is not in ${prefix}")
    continue()
  endif()
  bmove_symlinked_folder("${destdir}" "${top}" "${dir}" link)
  if(BMOVE_RMDIR AND NOT link AND IS_DIRECTORY "${destdir}${dir}" AND NOT IS_SYMLINK "${destdir}${dir}")
    execute_process(COMMAND "${BMOVE_RMDIR}" -- "${destdir}${dir}" RESULT_VARIABLE not_empty ERROR_QUIET)
    if(NOT not_empty)
      message(STATUS "Removed ${destdir}${dir}/")
    endif()
  endif()
endforeach()

bmove_write_record("${RECORD}" "${destdir}" "${prefix}" "" "" "${others}")
