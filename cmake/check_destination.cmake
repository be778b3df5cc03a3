# Run first by every install, and by the uninstall: refuses, in one line
# that names it, a prefix (CMAKE_INSTALL_PREFIX) or DESTDIR that CMake would
# not install to as written, whose files its install manifest (a file name
# a line, from a ';'-separated list) could not list, or that bmove.pc could
# not hand on to the shell through pkg-config; and, for the install, a
# folder at one of the places (bmove_places, below the prefix) where a file
# goes.
if(NOT DEFINED bmove_action)
  set(bmove_action installing)
endif()
foreach(name PREFIX DESTDIR)
  set(path "${CMAKE_INSTALL_PREFIX}")
  if(name STREQUAL DESTDIR)
    set(path "$ENV{DESTDIR}")
  endif()
  set(why "")
  if(name STREQUAL PREFIX AND path STREQUAL "")
    set(why "is empty")
  elseif(path MATCHES "\\\\")
    set(why "holds a backslash, which CMake takes for a '/'")
  elseif(name STREQUAL PREFIX AND path MATCHES "[\n;]")
    set(why "holds a newline or a ';', which would split its line of the install manifest")
  elseif(name STREQUAL PREFIX AND path MATCHES "[$()]")
    set(why "holds a '$', '(' or ')', which pkg-config would hand on to the shell from bmove.pc unescaped")
  endif()
  if(why)
    string(REPLACE "\n" "\\n" path "${path}")
    message(NOTICE "bmove: not ${bmove_action}: ${name} \"${path}\" ${why}")
    message(FATAL_ERROR)
  endif()
endforeach()
foreach(place IN LISTS bmove_places)
  set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${place}")
  cmake_path(ABSOLUTE_PATH path NORMALIZE)
  if(IS_DIRECTORY "${path}")
    message(NOTICE "bmove: not installing: ${path} is a folder, where a file goes")
    message(FATAL_ERROR)
  endif()
endforeach()
