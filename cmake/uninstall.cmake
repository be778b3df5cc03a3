# Removes what the last install from a build put under its prefix: each
# file its checksum list names (cmake/checksums.cmake), while it holds the
# bytes the install put there, only below the prefix (within DESTDIR, when
# given) and reached through no symbolic link to a folder, with the folders
# below the prefix that their removal leaves empty. Any other file of that
# name, a user's or another version's, is left and named, and the
# uninstall fails. BUILD_DIR (build), PREFIX and DESTDIR come from the
# environment, as the install took them:
#
#   BUILD_DIR=build PREFIX=/usr/local cmake -P cmake/uninstall.cmake
cmake_minimum_required(VERSION 3.22...3.25)

set(CMAKE_INSTALL_PREFIX "$ENV{PREFIX}")
set(bmove_action uninstalling)
include(${CMAKE_CURRENT_LIST_DIR}/check_destination.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/checksums.cmake)

set(build "$ENV{BUILD_DIR}")
if(build STREQUAL "")
  set(build build)
endif()
set(list "${build}/install_checksums.txt")
if(NOT EXISTS "${list}")
  message(NOTICE "bmove: nothing to uninstall: ${list} is missing (no install from this build)")
  message(FATAL_ERROR)
endif()

# As the install takes them: the prefix absolute from here, DESTDIR written
# before it.
set(root "${CMAKE_INSTALL_PREFIX}")
cmake_path(ABSOLUTE_PATH root)
set(root "$ENV{DESTDIR}${root}")
cmake_path(ABSOLUTE_PATH root NORMALIZE)
string(REGEX REPLACE "/$" "" root "${root}")

file(READ "${list}" sums)
find_program(BMOVE_RMDIR rmdir)
set(below 0)
set(removed 0)
set(outside "")
set(left "")
while(NOT sums STREQUAL "")
  bmove_next_line(sums line)
  if(line STREQUAL "")
    continue()
  endif()
  string(SUBSTRING "${line}" 0 64 sum)
  string(SUBSTRING "${line}" 66 -1 file)
  string(REPLACE "\\n" "\n" file "${file}")
  cmake_path(ABSOLUTE_PATH file NORMALIZE)
  string(FIND "${file}" "${root}/" start)
  if(NOT start EQUAL 0)
    string(APPEND outside "bmove: left ${file}: not below ${root}\n")
    continue()
  endif()
  math(EXPR below "${below} + 1")
  # Each folder between the prefix and the file.
  set(link "")
  cmake_path(GET file PARENT_PATH dir)
  while(NOT dir STREQUAL root AND NOT dir STREQUAL "/")
    if(IS_SYMLINK "${dir}")
      set(link "${dir}")
    endif()
    cmake_path(GET dir PARENT_PATH dir)
  endwhile()
  if(NOT link STREQUAL "")
    string(APPEND left "bmove: left ${file}: ${link} is a symbolic link\n")
    continue()
  elseif(NOT EXISTS "${file}" AND NOT IS_SYMLINK "${file}")
    continue()
  endif()
  set(now "")
  if(IS_SYMLINK "${file}" OR NOT IS_DIRECTORY "${file}")
    bmove_checksum("${file}" now)
  endif()
  if(NOT now STREQUAL sum)
    string(APPEND left "bmove: left ${file}: not the file this build installed there\n")
    continue()
  endif()
  message(STATUS "Removing: ${file}")
  file(REMOVE "${file}")
  math(EXPR removed "${removed} + 1")
  # Then the folders it leaves empty, up to the prefix: rmdir takes only an
  # empty one, and no symbolic link.
  cmake_path(GET file PARENT_PATH dir)
  while(BMOVE_RMDIR AND NOT dir STREQUAL root AND NOT dir STREQUAL "/")
    execute_process(COMMAND "${BMOVE_RMDIR}" -- "${dir}" RESULT_VARIABLE not_empty ERROR_QUIET)
    if(not_empty)
      break()
    endif()
    cmake_path(GET dir PARENT_PATH dir)
  endwhile()
endwhile()
# An install elsewhere (another PREFIX or DESTDIR) in one line; what it
# would not remove is named, and the uninstall fails.
if(below EQUAL 0)
  message(NOTICE "bmove: nothing to uninstall: ${list} names no file below ${root}")
  message(FATAL_ERROR)
endif()
string(APPEND left "${outside}")
if(NOT left STREQUAL "")
  string(REGEX REPLACE "\n$" "" left "${left}")
  message(NOTICE "${left}")
  message(FATAL_ERROR)
endif()
# Uninstalled before: the state asked for holds, as when dpkg is asked to
# remove a package that is not installed.
if(removed EQUAL 0)
  message(NOTICE "bmove: nothing left to uninstall: none of the files ${list} names is there")
endif()
