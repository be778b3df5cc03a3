# Run at install time: says whether programs linked to the shared library
# will find it in LIBDIR, and what to do when they will not.

# The folders the dynamic loader searches without being told: its built-in
# ones, and those /etc/ld.so.conf lists, which it knows through its cache.
function(bmove_loader_dirs multiarch builtin_var configured_var)
  set(builtin /lib /usr/lib /lib64 /usr/lib64)
  if(multiarch)
    list(APPEND builtin /lib/${multiarch} /usr/lib/${multiarch})
  endif()
  set(configured "")
  file(GLOB conf_files /etc/ld.so.conf /etc/ld.so.conf.d/*.conf)
  foreach(conf IN LISTS conf_files)
    file(STRINGS "${conf}" lines REGEX "^[ \t]*/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "[ \t]*#.*" "" line "${line}")
      string(STRIP "${line}" line)
      list(APPEND configured "${line}")
    endforeach()
  endforeach()
  set(${builtin_var} ${builtin} PARENT_SCOPE)
  set(${configured_var} ${configured} PARENT_SCOPE)
endfunction()

function(bmove_loader_note libdir multiarch)
  bmove_loader_dirs("${multiarch}" builtin configured)
  list(FIND builtin "${libdir}" builtin_index)
  list(FIND configured "${libdir}" configured_index)
  if(builtin_index GREATER -1)
    return()
  endif()
  if(configured_index GREATER -1)
    find_program(LDCONFIG ldconfig PATHS /sbin /usr/sbin)
    if(LDCONFIG)
      execute_process(COMMAND ${LDCONFIG} -p OUTPUT_VARIABLE cache ERROR_QUIET)
      string(FIND "${cache}" "${libdir}/libbmove.so.1\n" known)
      if(NOT known EQUAL -1)
        return()
      endif()
    endif()
    message(STATUS "Note: ${libdir} is one of the dynamic loader's folders, but its cache "
      "does not know libbmove.so.1 yet: run 'ldconfig' as root before starting programs "
      "linked to the shared library.")
    return()
  endif()
  message(STATUS "Note: the dynamic loader does not search ${libdir}: programs linked to "
    "the shared library need -Wl,-rpath,${libdir} or LD_LIBRARY_PATH=${libdir} "
    "(bmove-demo finds it by itself).")
endfunction()
