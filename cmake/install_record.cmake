# The record of what installs from this build put in place, kept in the
# build tree (install-record.txt), for the uninstall. The list of files is
# CMake's own (the install manifest); the record adds what the uninstall
# needs to leave alone what is not its to remove: each file's SHA-256, each
# symbolic link's target, and each folder the install created.
#
# A line per thing, a tab between the fields; PATH is absolute, below the
# prefix, without DESTDIR:
#   DESTDIR  PREFIX  file  SHA256  PATH
#   DESTDIR  PREFIX  link  TARGET  PATH
#   DESTDIR  PREFIX  dir   -       PATH
# A path may have more than one line: an install records what it will write
# before it writes it, beside what was there from earlier, so that an install
# that stops halfway leaves a record the uninstall (or a retry) can go by.
cmake_policy(VERSION 3.22...3.25)

# CMake keeps lists of paths; a path with ';' or an unmatched '[' would run
# into its neighbour. FATAL_ERROR when PATH is one.
function(bmove_require_listable_path what path)
  set(rest "${path}")
  set(before "")
  while(NOT rest STREQUAL before)
    set(before "${rest}")
    string(REGEX REPLACE "\\[[^][]*\\]" "" rest "${rest}")
  endwhile()
  if(rest MATCHES "[;[]")
    message(NOTICE "bmove: ${what} \"${path}\" has a ';' or an unmatched '[', which CMake cannot keep in a list")
    message(FATAL_ERROR)
  endif()
endfunction()

# DESTDIR (from the environment) and PREFIX as the record names them:
# absolute, normal, no trailing slash (but "/").
function(bmove_install_destination destdir_var prefix_var prefix)
  set(destdir "$ENV{DESTDIR}")
  foreach(path_var destdir prefix)
    if(NOT "${${path_var}}" STREQUAL "")
      string(TOUPPER ${path_var} name)
      bmove_require_listable_path(${name} "${${path_var}}")
      cmake_path(ABSOLUTE_PATH ${path_var} NORMALIZE)
      string(REGEX REPLACE "(.)/$" "\\1" ${path_var} "${${path_var}}")
    endif()
  endforeach()
  set(${destdir_var} "${destdir}" PARENT_SCOPE)
  set(${prefix_var} "${prefix}" PARENT_SCOPE)
endfunction()

# How PATH is now: "file\tSHA256", "link\tTARGET", "dir\t-", or empty when
# nothing is there.
function(bmove_install_state path out_var)
  set(state "")
  if(IS_SYMLINK "${path}")
    file(READ_SYMLINK "${path}" target)
    set(state "link\t${target}")
  elseif(IS_DIRECTORY "${path}")
    set(state "dir\t-")
  elseif(EXISTS "${path}")
    file(SHA256 "${path}" hash)
    set(state "file\t${hash}")
  endif()
  set(${out_var} "${state}" PARENT_SCOPE)
endfunction()

# Whether PATH (without DESTDIR) lies below PREFIX as written, with no "."
# or ".." and no empty name in it: the only paths a record may name.
function(bmove_path_below_prefix path prefix out_var)
  set(below FALSE)
  set(normal "${path}")
  cmake_path(NORMAL_PATH normal)
  if(prefix STREQUAL "/")
    set(prefix "")
  endif()
  string(LENGTH "${prefix}/" length)
  string(SUBSTRING "${path}" 0 ${length} start)
  if(normal STREQUAL path AND start STREQUAL "${prefix}/" AND NOT path MATCHES "/$")
    set(below TRUE)
  endif()
  set(${out_var} ${below} PARENT_SCOPE)
endfunction()

# The folder on the way from DESTDIR+TOP to DESTDIR+PATH (PATH below TOP,
# both without DESTDIR) that is a symbolic link, into OUT_VAR; empty when
# there is none.
function(bmove_symlinked_folder destdir top path out_var)
  set(link "")
  set(dir "${top}")
  if(NOT path STREQUAL top)
    cmake_path(GET path PARENT_PATH dir)
  endif()
  while(NOT dir STREQUAL top AND NOT dir STREQUAL "/")
    if(IS_SYMLINK "${destdir}${dir}")
      set(link "${destdir}${dir}")
    endif()
    cmake_path(GET dir PARENT_PATH dir)
  endwhile()
  set(${out_var} "${link}" PARENT_SCOPE)
endfunction()

# Reads the record for DESTDIR and PREFIX: into the caller's PATHS_VAR the
# paths of its files and links, DIRS_VAR its folders, and for each path
# STATES_<path> the states it may be in; OTHERS_VAR gets the other
# destinations' lines and DESTINATIONS_VAR those destinations, as make
# arguments.
function(bmove_read_record record destdir prefix paths_var dirs_var others_var destinations_var)
  set(paths "")
  set(dirs "")
  set(others "")
  set(destinations "")
  if(EXISTS "${record}")
    file(STRINGS "${record}" lines)
  else()
    set(lines "")
  endif()
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([^\t]*)\t([^\t]*)\t(file|link|dir)\t([^\t]*)\t([^\t]+)$")
      continue()
    endif()
    # (An empty match leaves its CMAKE_MATCH_<n> undefined.)
    set(line_destdir "${CMAKE_MATCH_1}")
    set(line_prefix "${CMAKE_MATCH_2}")
    set(kind "${CMAKE_MATCH_3}")
    set(state "${CMAKE_MATCH_3}\t${CMAKE_MATCH_4}")
    set(path "${CMAKE_MATCH_5}")
    if(NOT line_destdir STREQUAL destdir OR NOT line_prefix STREQUAL prefix)
      string(APPEND others "${line}\n")
      set(destination "PREFIX=${line_prefix}")
      if(NOT line_destdir STREQUAL "")
        string(APPEND destination " DESTDIR=${line_destdir}")
      endif()
      list(APPEND destinations "${destination}")
    elseif(kind STREQUAL "dir")
      list(APPEND dirs "${path}")
    else()
      if(NOT DEFINED "STATES_${path}")
        list(APPEND paths "${path}")
      endif()
      list(APPEND "STATES_${path}" "${state}")
      set("STATES_${path}" "${STATES_${path}}" PARENT_SCOPE)
    endif()
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  list(REMOVE_DUPLICATES destinations)
  set(${paths_var} "${paths}" PARENT_SCOPE)
  set(${dirs_var} "${dirs}" PARENT_SCOPE)
  set(${others_var} "${others}" PARENT_SCOPE)
  set(${destinations_var} "${destinations}" PARENT_SCOPE)
endfunction()

# Writes the record: OTHERS (the other destinations' lines) as they were,
# then for DESTDIR and PREFIX each path with the states STATES_<path> in the
# caller's scope, and each folder. With nothing to record for any
# destination the record goes.
function(bmove_write_record record destdir prefix paths dirs others)
  set(text "${others}")
  foreach(path IN LISTS paths)
    list(REMOVE_DUPLICATES "STATES_${path}")
    foreach(state IN LISTS "STATES_${path}")
      string(APPEND text "${destdir}\t${prefix}\t${state}\t${path}\n")
    endforeach()
  endforeach()
  foreach(dir IN LISTS dirs)
    string(APPEND text "${destdir}\t${prefix}\tdir\t-\t${dir}\n")
  endforeach()
  if(text STREQUAL "")
    file(REMOVE "${record}")
  else()
    file(WRITE "${record}.new" "${text}")
    file(RENAME "${record}.new" "${record}")
  endif()
endfunction()

# Run first by an install: tries it out in a scratch folder (which makes
# CMake write its manifest of what it will install), then checks each of
# those files at the destination. One that is there already must be as an
# install from this build left it, and reached through no symbolic link
# below the prefix; otherwise nothing is installed. Then it records what it
# will write, and the folders it will create, before writing any of it.
function(bmove_install_begin binary_dir record)
  if("$ENV{BMOVE_INSTALL_CHECK}")
    return()
  endif()
  bmove_install_destination(destdir prefix "${CMAKE_INSTALL_PREFIX}")
  set(check "${binary_dir}/install-check")
  file(REMOVE_RECURSE "${check}")
  set(manifest "${binary_dir}/install_manifest.txt")
  set(options "")
  if(CMAKE_INSTALL_CONFIG_NAME)
    list(APPEND options --config "${CMAKE_INSTALL_CONFIG_NAME}")
  endif()
  if(CMAKE_INSTALL_COMPONENT)
    list(APPEND options --component "${CMAKE_INSTALL_COMPONENT}")
    set(manifest "${binary_dir}/install_manifest_${CMAKE_INSTALL_COMPONENT}.txt")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${check}" BMOVE_INSTALL_CHECK=1
            "${CMAKE_COMMAND}" --install "${binary_dir}" --prefix "${prefix}" ${options}
    RESULT_VARIABLE failed OUTPUT_QUIET)
  if(failed)
    message(FATAL_ERROR "bmove: the install could not be tried out in ${check}")
  endif()
  file(STRINGS "${manifest}" planned)

  bmove_read_record("${record}" "${destdir}" "${prefix}" paths dirs others unused)
  set(refused "")
  set(new_dirs "")
  foreach(path IN LISTS planned)
    bmove_symlinked_folder("${destdir}" "${prefix}" "${path}" link)
    bmove_install_state("${destdir}${path}" state)
    if(link)
      string(APPEND refused "\n  ${destdir}${path} (${link} is a symbolic link)")
    elseif(NOT state STREQUAL "" AND NOT state IN_LIST "STATES_${path}")
      string(APPEND refused "\n  ${destdir}${path}")
    endif()
    # The folders on its way that are not there yet: up to the prefix, or
    # when staged up to DESTDIR.
    cmake_path(GET path PARENT_PATH dir)
    while(NOT dir STREQUAL "/" AND NOT EXISTS "${destdir}${dir}" AND NOT IS_SYMLINK "${destdir}${dir}")
      list(APPEND new_dirs "${dir}")
      if(dir STREQUAL prefix AND destdir STREQUAL "")
        break()
      endif()
      cmake_path(GET dir PARENT_PATH dir)
    endwhile()
    bmove_install_state("${check}${path}" planned_state)
    if(NOT DEFINED "STATES_${path}")
      list(APPEND paths "${path}")
    endif()
    list(APPEND "STATES_${path}" "${planned_state}")
  endforeach()
  file(REMOVE_RECURSE "${check}")
  if(refused)
    message(NOTICE "bmove: not installing: these are there already, and no install from this build "
      "left them as they are:${refused}\nNothing was installed. Remove them first, or uninstall them "
      "with what installed them (apt-get remove, if a package did).")
    message(FATAL_ERROR)
  endif()
  list(APPEND dirs ${new_dirs})
  list(REMOVE_DUPLICATES dirs)
  bmove_write_record("${record}" "${destdir}" "${prefix}" "${paths}" "${dirs}" "${others}")
endfunction()

# Run last by an install: each file it wrote is recorded as it is now.
function(bmove_install_end record)
  if("$ENV{BMOVE_INSTALL_CHECK}")
    return()
  endif()
  bmove_install_destination(destdir prefix "${CMAKE_INSTALL_PREFIX}")
  bmove_read_record("${record}" "${destdir}" "${prefix}" paths dirs others unused)
  foreach(path IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    # Relative under a relative `cmake --install --prefix`.
    if(NOT IS_ABSOLUTE "${path}")
      cmake_path(ABSOLUTE_PATH path NORMALIZE)
    endif()
    bmove_install_state("${destdir}${path}" "STATES_${path}")
    if(NOT path IN_LIST paths)
      list(APPEND paths "${path}")
    endif()
  endforeach()
  bmove_write_record("${record}" "${destdir}" "${prefix}" "${paths}" "${dirs}" "${others}")
endfunction()
