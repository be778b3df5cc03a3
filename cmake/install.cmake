# What `make install` puts under the prefix, in three components, one for
# each Debian package: the shared library (runtime), what building against
# bmove takes (dev), and the program (demo).

install(TARGETS bmove_shared EXPORT bmoveTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(TARGETS bmove_static EXPORT bmoveTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES include/bmove.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(FILES docs/bmove.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT dev)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)

install(TARGETS bmove-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT demo)
install(FILES docs/bmove-demo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT demo)

# pkg-config: the prefix is found from where the .pc file lies, so the
# installed tree can move.
set(BMOVE_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH BMOVE_PC_PREFIX_FROM_PCDIR /prefix/${BMOVE_PKGCONFIG_DIR} /prefix)
string(REGEX REPLACE "/$" "" BMOVE_PC_PREFIX_FROM_PCDIR ${BMOVE_PC_PREFIX_FROM_PCDIR})
configure_file(cmake/bmove.pc.in bmove.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/bmove.pc DESTINATION ${BMOVE_PKGCONFIG_DIR} COMPONENT dev)

# The CMake package.
set(BMOVE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/bmove)
install(EXPORT bmoveTargets NAMESPACE bmove:: DESTINATION ${BMOVE_CMAKE_DIR} COMPONENT dev)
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
