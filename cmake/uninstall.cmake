# Removes what the last install from a build put under its prefix: the
# files CMake's install manifest lists, each only below the prefix (within
# DESTDIR, when given) and reached through no symbolic link to a folder,
# with the folders below the prefix that their removal leaves empty.
# BUILD_DIR (build), PREFIX and DESTDIR come from the environment, as the
# install took them:
#
#   BUILD_DIR=build PREFIX=/usr/local cmake -P cmake/uninstall.cmake
cmake_minimum_required(VERSION 3.22...3.25)

set(CMAKE_INSTALL_PREFIX "$ENV{PREFIX}")
set(bmove_action uninstalling)
include(${CMAKE_CURRENT_LIST_DIR}/check_destination.cmake)

set(build "$ENV{BUILD_DIR}")
if(build STREQUAL "")
  set(build build)
endif()
set(manifest "${build}/install_manifest.txt")
if(NOT EXISTS "${manifest}")
  message(NOTICE "bmove: nothing to uninstall: ${manifest} is missing (no install from this build)")
  message(FATAL_ERROR)
endif()

# As the install takes them: the prefix absolute from here, DESTDIR written
# before it.
set(root "${CMAKE_INSTALL_PREFIX}")
cmake_path(ABSOLUTE_PATH root)
set(root "$ENV{DESTDIR}${root}")
cmake_path(ABSOLUTE_PATH root NORMALIZE)
string(REGEX REPLACE "/$" "" root "${root}")

# A line at a time, read as bytes: no name is taken apart at a ';' or '['.
file(READ "${manifest}" manifest_text)
string(APPEND manifest_text "\n")
find_program(BMOVE_RMDIR rmdir)
set(below 0)
set(left "")
while(NOT manifest_text STREQUAL "")
  string(FIND "${manifest_text}" "\n" end)
  string(SUBSTRING "${manifest_text}" 0 ${end} line)
  math(EXPR end "${end} + 1")
  string(SUBSTRING "${manifest_text}" ${end} -1 manifest_text)
  if(line STREQUAL "")
    continue()
  endif()
  set(file "$ENV{DESTDIR}${line}")
  cmake_path(ABSOLUTE_PATH file NORMALIZE)
  string(FIND "${file}" "${root}/" start)
  if(NOT start EQUAL 0)
    string(APPEND left "bmove: left ${file}: not below ${root}\n")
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
  elseif(IS_SYMLINK "${file}" OR (EXISTS "${file}" AND NOT IS_DIRECTORY "${file}"))
    message(STATUS "Removing: ${file}")
    file(REMOVE "${file}")
    # Then the folders it leaves empty, up to the prefix: rmdir takes only
    # an empty one, and no symbolic link.
    cmake_path(GET file PARENT_PATH dir)
    while(BMOVE_RMDIR AND NOT dir STREQUAL root AND NOT dir STREQUAL "/")
      execute_process(COMMAND "${BMOVE_RMDIR}" -- "${dir}" RESULT_VARIABLE not_empty ERROR_QUIET)
      if(not_empty)
        break()
      endif()
      cmake_path(GET dir PARENT_PATH dir)
    endwhile()
  endif()
endwhile()
if(below EQUAL 0)
  message(NOTICE "bmove: nothing to uninstall: ${manifest} lists no file below ${root}")
  message(FATAL_ERROR)
endif()
# What it would not remove is named, and the uninstall fails.
if(NOT left STREQUAL "")
  string(REGEX REPLACE "\n$" "" left "${left}")
  message(NOTICE "${left}")
  message(FATAL_ERROR)
endif()
