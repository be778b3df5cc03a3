# The record of what an install put in place, kept in the build tree, one per
# destination (DESTDIR and prefix): each file with its SHA-256, each symbolic
# link with its target. The install refuses to overwrite a file it has no
# record of; the uninstall removes only recorded files that are still as the
# install left them.
#
# A record is text, a tab between the fields of a line:
#   destdir  DESTDIR
#   prefix   PREFIX
#   file     SHA256  PATH      (PATH without DESTDIR)
#   link     TARGET  PATH

# DESTDIR and the prefix as the record names them: no trailing slash.
function(bmove_install_destination destdir_var prefix_var prefix)
  set(destdir "$ENV{DESTDIR}")
  foreach(path_var destdir prefix)
    if(NOT "${${path_var}}" STREQUAL "")
      cmake_path(NORMAL_PATH ${path_var})
      string(REGEX REPLACE "(.)/$" "\\1" ${path_var} "${${path_var}}")
    endif()
  endforeach()
  set(${destdir_var} "${destdir}" PARENT_SCOPE)
  set(${prefix_var} "${prefix}" PARENT_SCOPE)
endfunction()

function(bmove_install_record_file records destdir prefix out_var)
  string(SHA256 key "${destdir}\n${prefix}")
  string(SUBSTRING "${key}" 0 16 key)
  set(${out_var} "${records}/${key}.txt" PARENT_SCOPE)
endfunction()

# How PATH is now: "file\tSHA256" or "link\tTARGET", empty when it is not there.
function(bmove_install_state path out_var)
  set(state "")
  if(IS_SYMLINK "${path}")
    file(READ_SYMLINK "${path}" target)
    set(state "link\t${target}")
  elseif(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
    file(SHA256 "${path}" hash)
    set(state "file\t${hash}")
  endif()
  set(${out_var} "${state}" PARENT_SCOPE)
endfunction()

# The recorded paths into PATHS_VAR and, for each, STATE_<path> in the
# caller's scope.
function(bmove_read_install_record record paths_var)
  set(paths "")
  if(EXISTS "${record}")
    file(STRINGS "${record}" lines)
    foreach(line IN LISTS lines)
      if(line MATCHES "^(file|link)\t([^\t]*)\t(.*)$")
        list(APPEND paths "${CMAKE_MATCH_3}")
        set("STATE_${CMAKE_MATCH_3}" "${CMAKE_MATCH_1}\t${CMAKE_MATCH_2}" PARENT_SCOPE)
      endif()
    endforeach()
  endif()
  set(${paths_var} "${paths}" PARENT_SCOPE)
endfunction()

# The destinations the records in RECORDS name, as make arguments, one per
# line, into OUT_VAR.
function(bmove_recorded_destinations records out_var)
  set(destinations "")
  file(GLOB record_files "${records}/*.txt")
  foreach(record IN LISTS record_files)
    file(STRINGS "${record}" lines REGEX "^(destdir|prefix)\t")
    set(destdir "")
    set(prefix "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^(destdir|prefix)\t(.*)$")
        set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
      endif()
    endforeach()
    set(destination "PREFIX=${prefix}")
    if(NOT destdir STREQUAL "")
      string(APPEND destination " DESTDIR=${destdir}")
    endif()
    string(APPEND destinations "\n  ${destination}")
  endforeach()
  set(${out_var} "${destinations}" PARENT_SCOPE)
endfunction()

# Run first by the install: the install is tried into a scratch folder
# (BINARY_DIR/install-check), and each file it would write is checked at the
# destination. One that is there already must be as an earlier install from
# this build left it; otherwise nothing is installed.
function(bmove_check_install_destination binary_dir records)
  if("$ENV{BMOVE_INSTALL_CHECK}")
    return()
  endif()
  bmove_install_destination(destdir prefix "${CMAKE_INSTALL_PREFIX}")
  set(check "${binary_dir}/install-check")
  file(REMOVE_RECURSE "${check}")
  set(manifest "${binary_dir}/install_manifest.txt")
  set(only_component "")
  set(config "")
  if(CMAKE_INSTALL_CONFIG_NAME)
    set(config --config "${CMAKE_INSTALL_CONFIG_NAME}")
  endif()
  if(CMAKE_INSTALL_COMPONENT)
    set(only_component --component "${CMAKE_INSTALL_COMPONENT}")
    set(manifest "${binary_dir}/install_manifest_${CMAKE_INSTALL_COMPONENT}.txt")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${check}" BMOVE_INSTALL_CHECK=1
            ${CMAKE_COMMAND} --install "${binary_dir}" --prefix "${CMAKE_INSTALL_PREFIX}"
            ${config} ${only_component}
    RESULT_VARIABLE failed OUTPUT_QUIET)
  if(failed)
    message(FATAL_ERROR "The install could not be tried out in ${check}")
  endif()
  file(STRINGS "${manifest}" to_install)
  file(REMOVE_RECURSE "${check}")

  bmove_install_record_file("${records}" "${destdir}" "${prefix}" record)
  bmove_read_install_record("${record}" recorded)
  set(foreign "")
  foreach(path IN LISTS to_install)
    bmove_install_state("${destdir}${path}" state)
    if(state STREQUAL "")
      continue()
    endif()
    list(FIND recorded "${path}" index)
    if(index EQUAL -1 OR NOT state STREQUAL "${STATE_${path}}")
      string(APPEND foreign "\n  ${destdir}${path}")
    endif()
  endforeach()
  if(foreign)
    message(NOTICE "Not installing: these files are there already, and no install from this "
      "build left them as they are:${foreign}\nRemove them first, or uninstall them with what installed "
      "them (apt-get remove, if a package did).")
    message(FATAL_ERROR "Nothing was installed.")
  endif()
endfunction()

# Run last by the install: records what it installed (CMAKE_INSTALL_MANIFEST_FILES)
# beside what earlier installs to the same destination recorded.
function(bmove_record_install records)
  if("$ENV{BMOVE_INSTALL_CHECK}")
    return()
  endif()
  bmove_install_destination(destdir prefix "${CMAKE_INSTALL_PREFIX}")
  bmove_install_record_file("${records}" "${destdir}" "${prefix}" record)
  bmove_read_install_record("${record}" earlier)
  set(text "destdir\t${destdir}\nprefix\t${prefix}\n")
  # What earlier installs (of other components) put there stays as recorded.
  foreach(path IN LISTS earlier)
    if(NOT path IN_LIST CMAKE_INSTALL_MANIFEST_FILES)
      string(APPEND text "${STATE_${path}}\t${path}\n")
    endif()
  endforeach()
  foreach(path IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    bmove_install_state("${destdir}${path}" state)
    if(NOT state STREQUAL "")
      string(APPEND text "${state}\t${path}\n")
    endif()
  endforeach()
  file(MAKE_DIRECTORY "${records}")
  file(WRITE "${record}" "${text}")
endfunction()
