# What `cmake --install` (and `make install`) puts under the prefix, in the
# folders GNUInstallDirs names (lib/<multiarch> under /usr on Debian), in
# three components: the shared library (runtime), what building against
# bmove takes (dev), and the program (demo).
#
# Every install is recorded in the build tree, per destination, for the
# uninstall; none overwrites a file that an install from this build did not
# put there (cmake/install_record.cmake).
set(BMOVE_INSTALL_RECORD ${PROJECT_BINARY_DIR}/install-record.txt)
install(CODE "
  include(\"${PROJECT_SOURCE_DIR}/cmake/install_record.cmake\")
  bmove_install_begin(\"${PROJECT_BINARY_DIR}\" \"${BMOVE_INSTALL_RECORD}\")" ALL_COMPONENTS)

# On Windows the DLL goes beside the programs, its import library with the
# static one.
install(TARGETS bmove_shared EXPORT bmoveTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(TARGETS bmove_static EXPORT bmoveTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES include/bmove.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)

# The man pages carry the version of the build.
foreach(page bmove.3 bmove-demo.1)
  configure_file(docs/${page}.in ${PROJECT_BINARY_DIR}/docs/${page} @ONLY)
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/docs/bmove.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT dev)

if(BMOVE_PROGRAMS)
  install(TARGETS bmove-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT demo)
  install(FILES ${PROJECT_BINARY_DIR}/docs/bmove-demo.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT demo)
endif()

# pkg-config: plain paths under the prefix the install goes to, which
# `cmake --install --prefix` may choose after the build, so the file is
# written then.
foreach(dir INCLUDEDIR LIBDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(BMOVE_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(BMOVE_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(BMOVE_PC_PREFIX "@BMOVE_PC_PREFIX@")
configure_file(cmake/bmove.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/bmove.pc.in @ONLY)
install(CODE "
  set(BMOVE_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/pkgconfig/bmove.pc.in\"
    \"${PROJECT_BINARY_DIR}/pkgconfig/bmove.pc\" @ONLY)" COMPONENT dev)
install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/bmove.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# The CMake package, installed and in the build tree (bmove_DIR=build).
set(BMOVE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/bmove)
install(EXPORT bmoveTargets NAMESPACE bmove:: DESTINATION ${BMOVE_CMAKE_DIR} COMPONENT dev)
export(EXPORT bmoveTargets NAMESPACE bmove:: FILE ${PROJECT_BINARY_DIR}/bmoveTargets.cmake)
include(CMakePackageConfigHelpers)
configure_package_config_file(cmake/bmoveConfig.cmake.in
  ${PROJECT_BINARY_DIR}/bmoveConfig.cmake
  INSTALL_DESTINATION ${BMOVE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/bmoveConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/bmoveConfig.cmake
  ${PROJECT_BINARY_DIR}/bmoveConfigVersion.cmake
  DESTINATION ${BMOVE_CMAKE_DIR} COMPONENT dev)

# Whether programs will find the shared library where it went, said once
# the files are in place (not for a staged install into DESTDIR).
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(bmove_libdir_in_script "${CMAKE_INSTALL_LIBDIR}")
else()
  set(bmove_libdir_in_script "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}")
endif()
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/loader_note.cmake\")
    bmove_loader_note(\"${bmove_libdir_in_script}\" \"${CMAKE_LIBRARY_ARCHITECTURE}\")
  endif()" COMPONENT runtime)

# Last, the record of what this install put in place.
install(CODE "bmove_install_end(\"${BMOVE_INSTALL_RECORD}\")" ALL_COMPONENTS)

# `make uninstall` (or the uninstall target): takes away what the install to
# the configured prefix (below DESTDIR, when given) put there.
if(PROJECT_IS_TOP_LEVEL)
  add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DRECORD=${BMOVE_INSTALL_RECORD} -DPREFIX=${CMAKE_INSTALL_PREFIX}
            -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
    VERBATIM
    COMMENT "Removing what the install to ${CMAKE_INSTALL_PREFIX} put there")
endif()
