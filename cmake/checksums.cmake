# The checksum list an install writes beside CMake's install manifest
# (install_checksums.txt beside install_manifest.txt): a line for each file
# it wrote, "SHA256  PATH", the path absolute and within DESTDIR (a newline
# written "\n": no path holds a backslash), so that the uninstall removes a
# file only where this build put it and while it holds the bytes put there.
# A symbolic link's checksum is its target's name's.

# Takes the first line, up to a newline that the text must end with, off
# the text in the variable TEXT into the variable LINE: read as bytes, no
# name is taken apart at a ';' or a '['.
macro(bmove_next_line text line)
  string(FIND "${${text}}" "\n" bmove_end)
  string(SUBSTRING "${${text}}" 0 ${bmove_end} ${line})
  math(EXPR bmove_end "${bmove_end} + 1")
  string(SUBSTRING "${${text}}" ${bmove_end} -1 ${text})
endmacro()

function(bmove_checksum file sum)
  if(IS_SYMLINK "${file}")
    file(READ_SYMLINK "${file}" target)
    string(SHA256 checksum "${target}")
  else()
    file(SHA256 "${file}" checksum)
  endif()
  set(${sum} "${checksum}" PARENT_SCOPE)
endfunction()

# Run last by the install, as CMake's own end writes the manifest: the list
# of the files of CMAKE_INSTALL_MANIFEST_FILES into BUILD_DIR, named after
# the component like the manifest.
function(bmove_write_checksums build_dir)
  set(list "${build_dir}/install_checksums.txt")
  if(CMAKE_INSTALL_COMPONENT)
    set(list "${build_dir}/install_checksums_${CMAKE_INSTALL_COMPONENT}.txt")
  endif()
  string(REPLACE ";" "\n" files "${CMAKE_INSTALL_MANIFEST_FILES}\n")
  set(sums "")
  while(NOT files STREQUAL "")
    bmove_next_line(files file)
    if(NOT file STREQUAL "")
      set(file "$ENV{DESTDIR}${file}")
      cmake_path(ABSOLUTE_PATH file NORMALIZE)
      bmove_checksum("${file}" sum)
      string(REPLACE "\n" "\\n" file "${file}")
      string(APPEND sums "${sum}  ${file}\n")
    endif()
  endwhile()
  file(WRITE "${list}" "${sums}")
endfunction()
